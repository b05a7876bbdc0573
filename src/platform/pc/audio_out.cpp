#include "platform/pc/audio_out.h"

#include <atomic>
#include <cstring>

#include "platform/lock.h"

namespace dustup::platform {

namespace {
tAudioRender gRender = nullptr;
void* gUser = nullptr;
std::atomic<bool> gDeviceOpen{false};
}  // namespace

void setAudioRender(tAudioRender render, void* user) {
  // Taking the lock waits for a render call in progress to finish.
  tLockGuard guard;
  gRender = render;
  gUser = user;
}

bool audioDeviceOpen() { return gDeviceOpen.load(); }

void setAudioDeviceOpen(bool open) { gDeviceOpen.store(open); }

void renderAudio(int16_t* interleavedStereo, uint32_t frames) {
  tLockGuard guard;
  if (gRender) {
    gRender(interleavedStereo, frames, gUser);
  } else {
    std::memset(interleavedStereo, 0, size_t(frames) * kAudioChannels * sizeof(int16_t));
  }
}

}  // namespace dustup::platform
