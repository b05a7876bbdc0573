#pragma once
// Audio output registration: the seam between the mixer (the "interrupt-time output stage") and
// whatever sound device the backend opened.
//
// Contract:
// - The device, when there is one, plays 44,100 Hz stereo signed 16-bit samples, interleaved
//   left, right.
// - The mixer registers one render function with setAudioRender. The device thread calls it with
//   a buffer of `frames` sample frames (2 * frames int16 values) to fill completely, while holding
//   the platform lock (platform/lock.h) - the same lock the mixer takes around its
//   "interrupts disabled" sections. The function must not block and must not throw.
// - Registering nullptr removes the function; the device then plays silence. The call returns
//   only when no render call is running any more, so the caller may free `user` afterwards.
// - audioDeviceOpen() tells whether a device is playing at all. The headless backend never opens
//   one; with no device the program runs silent (the backend logs that once).

#include <cstdint>

namespace dustup::platform {

using tAudioRender = void (*)(int16_t* interleavedStereo, uint32_t frames, void* user);

constexpr uint32_t kAudioRate = 44100;
constexpr uint32_t kAudioChannels = 2;

void setAudioRender(tAudioRender render, void* user);
bool audioDeviceOpen();

// Device side, for backends: the device thread fills its buffer through renderAudio (silence
// when nothing is registered), and the backend reports whether its device is open.
void renderAudio(int16_t* interleavedStereo, uint32_t frames);
void setAudioDeviceOpen(bool open);

}  // namespace dustup::platform
