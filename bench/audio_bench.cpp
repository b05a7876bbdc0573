// Audio speed: A96 decoding and encoding in times real time, and the output stage's cost per
// second of audio with 16 active effect channels. Each figure is a ratio to real time (the
// "x_realtime" counter); BM_CopyPcm moves the same PCM with memcpy as a floor in the same run.
// Transform mode is held against Vorbis on the same 20 s of the game's music: decoding against
// libvorbisfile on the q4 file, encoding at the default quality against libvorbisenc at q4; the
// table at the end gives ours as a speed ratio to each.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "audio/a96.h"
#include "audio/a96_encode.h"
#include "audio/output_stage.h"
#include "audio/test_signals.h"  // tests/audio
#include "music.h"               // tools/mkres
#include "ratio_reporter.h"
#include "vorbis_reference.h"

namespace dustup {
namespace {

constexpr int32_t kSeconds = 10;
constexpr int32_t kFrames = 44100 * kSeconds;

const tSound& music() {
  static std::unique_ptr<tSound> s = test::musicSignal(kFrames);
  return *s;
}

const tMemoryStream& encoded(tA96CodingMode mode) {
  static std::unique_ptr<tMemoryStream> streams[2];
  auto& s = streams[mode == cmDelta ? 0 : 1];
  if (!s) {
    s = std::make_unique<tMemoryStream>();
    tA96EncodeOptions o;
    o.mode = mode;
    encodeA96(music(), *s, o);
  }
  return *s;
}

void setRealtime(benchmark::State& state, double audioSecondsPerIteration) {
  state.counters["x_realtime"] = benchmark::Counter(audioSecondsPerIteration * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

// The first 20 s of the game's own music.
constexpr int32_t kGameSeconds = 20;
const tSound& gameMusic() {
  static std::unique_ptr<tSound> s = [] {
    std::vector<int16_t> m = mkres::buildMusic();
    auto sound = std::make_unique<tSound>(sf16Stereo, "dance", 44100 * kGameSeconds);
    std::memcpy(sound->data, m.data(), sound->byteSize());
    return sound;
  }();
  return *s;
}

const tMemoryStream& transformStream() {
  static std::unique_ptr<tMemoryStream> s = [] {
    auto stream = std::make_unique<tMemoryStream>();
    tA96EncodeOptions o;
    o.mode = cmTransform;
    encodeA96(gameMusic(), *stream, o);
    return stream;
  }();
  return *s;
}

const std::vector<uint8_t>& vorbisStream() {
  static const std::vector<uint8_t> s = bench::vorbisEncode(reinterpret_cast<const int16_t*>(gameMusic().data),
                                                            gameMusic().length, 0.4f);
  return s;
}

void BM_CopyPcm(benchmark::State& state) {
  std::vector<tStereoFrame> out(static_cast<size_t>(kFrames));
  for (auto _ : state) {
    std::memcpy(out.data(), music().data, music().byteSize());
    benchmark::ClobberMemory();
  }
  setRealtime(state, kSeconds);
}
BENCHMARK(BM_CopyPcm)->Unit(benchmark::kMillisecond);

void decodeBench(benchmark::State& state, tA96CodingMode mode) {
  const tMemoryStream& source = encoded(mode);
  tMemoryStream input;
  input.writeBlock(source.data, source.size);
  std::vector<tStereoFrame> frame(kA96FrameSize);
  for (auto _ : state) {
    input.seek(0);
    tLA96Reader reader;
    reader.attach(input);
    for (int32_t f = 0; f < reader.header.frameCount; f++) reader.readFrame(frame.data());
    benchmark::DoNotOptimize(frame.data());
  }
  state.counters["bits_per_sample"] = 8.0 * double(source.size) / (2.0 * kFrames);
  setRealtime(state, kSeconds);
}
void BM_DecodePredictive(benchmark::State& state) { decodeBench(state, cmPredictive); }
void BM_DecodeDelta(benchmark::State& state) { decodeBench(state, cmDelta); }
BENCHMARK(BM_DecodePredictive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDelta)->Unit(benchmark::kMillisecond);

void BM_DecodeTransform(benchmark::State& state) {
  const tMemoryStream& source = transformStream();
  tMemoryStream input;
  input.writeBlock(source.data, source.size);
  std::vector<tStereoFrame> frame(kA96FrameSize);
  for (auto _ : state) {
    input.seek(0);
    tLA96Reader reader;
    reader.attach(input);
    const int32_t frames = (reader.header.sampleCount + kA96FrameSize - 1) / kA96FrameSize;
    for (int32_t f = 0; f < frames; f++) reader.readFrame(frame.data());
    benchmark::DoNotOptimize(frame.data());
  }
  state.counters["bits_per_sample"] = 8.0 * double(source.size) / (2.0 * gameMusic().length);
  setRealtime(state, kGameSeconds);
}
BENCHMARK(BM_DecodeTransform)->Unit(benchmark::kMillisecond);

void BM_DecodeVorbisQ4(benchmark::State& state) {
  bench::tVorbisMemoryDecoder decoder(vorbisStream());
  for (auto _ : state) {
    std::vector<int16_t> pcm = decoder.decode();
    benchmark::DoNotOptimize(pcm.data());
  }
  state.counters["bits_per_sample"] = 8.0 * double(vorbisStream().size()) / (2.0 * gameMusic().length);
  setRealtime(state, kGameSeconds);
}
BENCHMARK(BM_DecodeVorbisQ4)->Unit(benchmark::kMillisecond);

void BM_EncodeTransform(benchmark::State& state) {
  tA96EncodeOptions o;
  o.mode = cmTransform;
  for (auto _ : state) {
    tMemoryStream out;
    encodeA96(gameMusic(), out, o);
    benchmark::DoNotOptimize(out.data);
  }
  setRealtime(state, kGameSeconds);
}
BENCHMARK(BM_EncodeTransform)->Unit(benchmark::kMillisecond);

void BM_EncodeVorbisQ4(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<uint8_t> ogg = bench::vorbisEncode(reinterpret_cast<const int16_t*>(gameMusic().data),
                                                   gameMusic().length, 0.4f);
    benchmark::DoNotOptimize(ogg.data());
  }
  setRealtime(state, kGameSeconds);
}
BENCHMARK(BM_EncodeVorbisQ4)->Unit(benchmark::kMillisecond);

void encodeBench(benchmark::State& state, tA96CodingMode mode) {
  tA96EncodeOptions o;
  o.mode = mode;
  for (auto _ : state) {
    tMemoryStream out;
    encodeA96(music(), out, o);
    benchmark::DoNotOptimize(out.data);
  }
  setRealtime(state, kSeconds);
}
void BM_EncodePredictive(benchmark::State& state) { encodeBench(state, cmPredictive); }
void BM_EncodeDelta(benchmark::State& state) { encodeBench(state, cmDelta); }
BENCHMARK(BM_EncodePredictive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeDelta)->Unit(benchmark::kMillisecond);

// One second of output in device-sized callbacks, with the ring full of music and all 16
// channels playing looping effects at assorted rates and volumes.
void BM_OutputStage16Channels(benchmark::State& state) {
  std::vector<tStereoFrame> ringFrames(kRingFrames);
  std::memcpy(ringFrames.data(), music().data, sizeof(tStereoFrame) * kRingFrames);
  tMusicRing ring;
  ring.frames = ringFrames.data();
  tSoundMixer mixer;
  tStageReport report;
  auto effect = test::speechSignal(30000);
  for (int i = 1; i <= kChannelCount; i++) {
    float rate = (i % 4 == 0) ? 1.0f : 0.5f + 0.1f * float(i % 4);
    mixer.channel(i).start(effect.get(), true, true, 0, rate, 0.1f * float(1 + i % 8));
  }
  std::vector<int16_t> out(2 * 1024);
  for (auto _ : state) {
    for (int block = 0; block < 44100 / 1024 + 1; block++) {
      ring.writePos.store(ring.readPos.load() + 1024);
      renderOutput(ring, &mixer, report, out.data(), 1024);
    }
    benchmark::DoNotOptimize(out.data());
  }
  setRealtime(state, (44100 / 1024 + 1) * 1024 / 44100.0);
}
BENCHMARK(BM_OutputStage16Channels)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dustup

int main(int argc, char** argv) {
  return dustup::runWithRatios(argc, argv, {{"BM_DecodeTransform", "BM_DecodeVorbisQ4"},
                                            {"BM_EncodeTransform", "BM_EncodeVorbisQ4"}});
}
