/*
 * Fills one callback's buffer in two passes. Finished music frames are first copied from the ring
 * as 16-bit samples, with silence for any shortfall. If a channel plays or a limiter is given, the
 * buffer is then read back piece by piece into a float accumulator, where effects are added and
 * the limiter runs before rounding. Channel positions and the limiter's state carry over between
 * pieces and calls.
 */
#include "audio/output_stage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace dustup {

namespace {

// Effects are mixed in pieces so the accumulator stays on the stack.
constexpr uint32_t kPiece = 256;

// Adds up to `frames` output frames of one channel into acc; resets the channel when its
// sound or its requested duration ends.
void mixChannel(tSoundChannel& c, float* acc, uint32_t frames) {
  const tSound& s = *c.sound;
  const int32_t length = s.length;
  // A looping sound of length zero would otherwise reach fmod with a zero divisor.
  if (length <= 0 || bytesPerFrame(s.format) == 0) {
    c.reset();
    return;
  }
  const float flen = float(length);
  for (uint32_t i = 0; i < frames; i++) {
    // A duration of zero or less sets no limit: the sound plays to its end, or on and on when
    // looping.
    if (c.durationFrames > 0 && c.framesPlayed >= c.durationFrames) {
      c.reset();
      return;
    }
    float pos = c.position;
    // The negated tests also catch NaN, which ends even a looping channel, as a negative position
    // does.
    if (!(pos < flen) || pos < 0.0f) {
      if (!c.looping || !(pos >= 0.0f)) {
        c.reset();
        return;
      }
      // Keeps the fraction, so the loop has no jump in pitch: at length 100, position 100.5 goes
      // on at 0.5.
      pos = std::fmod(pos, flen);
      c.position = pos;
    }
    int32_t index = int32_t(pos);
    float left, right;
    soundFrame(s, index, left, right);
    if (c.rate != 1.0f) {
      // Linear interpolation towards the next frame (the first one again for a looping sound).
      float frac = pos - float(index);
      if (frac > 0.0f) {
        int32_t next = index + 1;
        if (next >= length) next = c.looping ? 0 : index;
        float l2, r2;
        soundFrame(s, next, l2, r2);
        left += (l2 - left) * frac;
        right += (r2 - right) * frac;
      }
    }
    acc[2 * i] += left * c.volume;
    acc[2 * i + 1] += right * c.volume;
    c.position = pos + c.rate;
    if (c.framesPlayed < std::numeric_limits<int32_t>::max()) c.framesPlayed++;
  }
}

inline int16_t saturate(float v) {
  if (!(v > -32768.0f)) return -32768;  // also NaN
  if (v >= 32767.0f) return 32767;
  return int16_t(std::lrint(v));
}

}  // namespace

void renderOutput(tMusicRing& ring, tSoundMixer* mixer, tStageReport& report, int16_t* out,
                  uint32_t frames, tLimiter* limiter) {
  report.activity++;
  ring.outputLevel.store(std::min(frames, kRingFrames), std::memory_order_relaxed);

  // Music: whatever the decoder has finished, silence for the rest.
  uint32_t readPos = ring.readPos.load(std::memory_order_relaxed);
  uint32_t writePos = ring.writePos.load(std::memory_order_acquire);
  // The signed difference survives wraparound of the counters: writePos 5 and readPos 4294967290
  // give 11.
  int32_t ahead = int32_t(writePos - readPos);
  uint32_t avail = ahead > 0 ? std::min(uint32_t(ahead), frames) : 0;
  for (uint32_t i = 0; i < avail; i++) {
    const tStereoFrame& f = ring.frames[(readPos + i) & kRingMask];
    out[2 * i] = f.left;
    out[2 * i + 1] = f.right;
  }
  std::memset(out + 2 * avail, 0, size_t(frames - avail) * 2 * sizeof(int16_t));
  // Moves on only by what was played, so late music is delayed, not skipped.
  ring.readPos.store(readPos + avail, std::memory_order_release);
  if (avail < frames && ring.musicOn) {
    report.warnings++;
    std::snprintf(report.lastWarning, sizeof report.lastWarning,
                  "Output underflow: %u of %u frames ready at block %u", unsigned(avail),
                  unsigned(frames), unsigned(readPos / kMusicBlock));
  }

  bool any = false;
  if (mixer)
    for (auto& c : mixer->channels) any = any || c->isPlaying();
  // A limiter must run even without effects, since its delay line still holds earlier frames.
  if (!any && !limiter) return;

  float acc[2 * kPiece];
  for (uint32_t done = 0; done < frames; done += kPiece) {
    uint32_t n = std::min(kPiece, frames - done);
    int16_t* o = out + 2 * done;
    for (uint32_t i = 0; i < 2 * n; i++) acc[i] = float(o[i]);
    if (any)
      for (auto& c : mixer->channels) {
        // Asked again for each piece, because a channel may have ended in the one before.
        if (c->isPlaying()) mixChannel(*c, acc, n);
      }
    if (limiter) limiter->process(acc, n);
    for (uint32_t i = 0; i < 2 * n; i++) o[i] = saturate(acc[i]);
  }
}

}  // namespace dustup
