// Audio speed: A96 decoding and encoding in times real time, and the output stage's cost per
// second of audio with 16 active effect channels. Each figure is a ratio to real time (the
// "x_realtime" counter); BM_CopyPcm moves the same PCM with memcpy as a floor in the same run.
// The predictive and delta decoders are measured beside libsndfile's IMA ADPCM decoding of the
// same music (a generated piece and the game's own), in 1024-frame pieces as the mixer reads.
// Transform mode is held against Vorbis on the game's music: decoding at the default quality
// against libvorbisfile on the q4 file, encoding against libvorbisenc at q4.

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <memory>
#include <vector>

#include "audio/a96.h"
#include "audio_encode/a96_encode.h"
#include "audio/output_stage.h"
#include "audio/test_signals.h"  // tests/audio
#include "ratio_reporter.h"
#include "vorbis_reference.h"

namespace dustup {
namespace {

constexpr int32_t kSeconds = 10;
// 441,000 frames. Benchmarks on the generated music report kSeconds as its duration, so the two
// constants must stay tied.
constexpr int32_t kFrames = 44100 * kSeconds;

// Built on the first call and kept until the program ends, so the benchmarks share one piece and
// may hold the reference.
const tSound& music() {
  static std::unique_ptr<tSound> s = test::musicSignal(kFrames);
  return *s;
}

// The game's music as the resource maker wrote it, decoded to PCM once.
const tSound* gameMusic() {
  // A file that is absent or empty leaves the pointer null, and that result is kept too. Callers
  // must test for null before they use the music.
  static std::unique_ptr<tSound> s = [] {
    std::unique_ptr<tSound> sound;
    std::ifstream in(std::string(DUSTUP_BINARY_DIR) + "/res/dance1.a96", std::ios::binary);
    tBytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return sound;
    tMemoryStream stream(bytes);
    tLA96Reader reader;
    reader.attach(stream);
    sound = reader.decodeAll();
    return sound;
  }();
  return s.get();
}

// Selector 0 is the generated piece and is never null; 1 is the game's music and may be.
const tSound* source(int which) { return which == 0 ? &music() : gameMusic(); }

// Caches one stream per mode and source, so encoding happens once. Every mode other than cmDelta
// shares the second row: a third mode passed here would get or fill the predictive stream.
// source(which) must not be null, since it is dereferenced.
const tMemoryStream& encoded(tA96CodingMode mode, int which) {
  static std::unique_ptr<tMemoryStream> streams[2][2];
  auto& s = streams[mode == cmDelta ? 0 : 1][which];
  if (!s) {
    s = std::make_unique<tMemoryStream>();
    tA96EncodeOptions o;
    o.mode = mode;
    encodeA96(*source(which), *s, o);
  }
  return *s;
}

void setRealtime(benchmark::State& state, double audioSecondsPerIteration) {
  // kIsRate divides the total by the measured time. Fifty iterations over 10 s of audio are 500 s;
  // done in 2 s, they show as 250 times real time.
  state.counters["x_realtime"] = benchmark::Counter(audioSecondsPerIteration * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

double secondsOf(const tSound& s) { return double(s.length) / 44100.0; }

void BM_CopyPcm(benchmark::State& state) {
  std::vector<tStereoFrame> out(static_cast<size_t>(kFrames));
  for (auto _ : state) {
    std::memcpy(out.data(), music().data, music().byteSize());
    // Makes the compiler assume the copied memory is observed, so it cannot drop the memcpy as
    // unused work.
    benchmark::ClobberMemory();
  }
  setRealtime(state, kSeconds);
}
BENCHMARK(BM_CopyPcm)->Unit(benchmark::kMillisecond);

void decodeBench(benchmark::State& state, tA96CodingMode mode) {
  const int which = int(state.range(0));
  // This test must come before encoded(), which dereferences the source.
  if (!source(which)) {
    state.SkipWithError("no res/dance1.a96 in the build folder");
    return;
  }
  // Fetched before the timed loop, so a first-time encode is not measured.
  const tMemoryStream& encodedStream = encoded(mode, which);
  tMemoryStream input;
  // Reading moves a stream's position and the cached stream is const, so the benchmark reads from
  // a copy of its own.
  input.writeBlock(encodedStream.data, encodedStream.size);
  std::vector<tStereoFrame> frame(kA96FrameSize);
  for (auto _ : state) {
    input.seek(0);
    // A new reader for each pass, so attaching and reading the header are part of the measured
    // time, as opening the file is in BM_DecodeImaAdpcm.
    tLA96Reader reader;
    reader.attach(input);
    // Every frame is decoded into the same one-frame buffer; nothing of the whole piece is kept.
    for (int32_t f = 0; f < reader.header.frameCount; f++) reader.readFrame(frame.data());
    benchmark::DoNotOptimize(frame.data());
  }
  state.counters["bits_per_sample"] = 8.0 * double(encodedStream.size) / (2.0 * source(which)->length);
  setRealtime(state, secondsOf(*source(which)));
}
void BM_DecodePredictive(benchmark::State& state) { decodeBench(state, cmPredictive); }
void BM_DecodeDelta(benchmark::State& state) { decodeBench(state, cmDelta); }
// The argument and its name produce benchmark names such as "BM_DecodePredictive/game_music:0".
// main() lists these strings for the ratios, so a rename has to be made there too.
BENCHMARK(BM_DecodePredictive)->Arg(0)->Arg(1)->ArgNames({"game_music"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDelta)->Arg(0)->Arg(1)->ArgNames({"game_music"})->Unit(benchmark::kMillisecond);

// A growable file in memory for libsndfile's virtual I/O.
struct tMemoryFile {
  tBytes bytes;
  // Shared by reading, writing and seeking, like the position of an ordinary file. It may lie past
  // the end of bytes.
  sf_count_t position = 0;
};
sf_count_t vfLength(void* user) { return sf_count_t(static_cast<tMemoryFile*>(user)->bytes.size()); }
// Any whence other than SEEK_SET and SEEK_CUR counts from the end: in a file of 1000 bytes, an
// offset of -100 from there gives 900. The size is not changed here; only vfWrite() grows the
// file.
sf_count_t vfSeek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<tMemoryFile*>(user);
  const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->position : sf_count_t(f->bytes.size());
  f->position = base + offset;
  return f->position;
}
sf_count_t vfRead(void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<tMemoryFile*>(user);
  // Cuts the request to what is left: at position 900 of 1000 bytes, a request for 200 returns
  // 100. At or past the end the outer max turns a negative remainder into 0, which means end of
  // file.
  const sf_count_t n = std::max<sf_count_t>(0, std::min<sf_count_t>(count, sf_count_t(f->bytes.size()) - f->position));
  if (n > 0) std::memcpy(ptr, f->bytes.data() + f->position, size_t(n));
  f->position += n;
  return n;
}
sf_count_t vfWrite(const void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<tMemoryFile*>(user);
  // Grows but never shrinks, so libsndfile can seek back and rewrite the header without losing the
  // audio after it. The resize comes before the memcpy because it may move the buffer.
  if (size_t(f->position + count) > f->bytes.size()) f->bytes.resize(size_t(f->position + count));
  std::memcpy(f->bytes.data() + f->position, ptr, size_t(count));
  f->position += count;
  return count;
}
sf_count_t vfTell(void* user) { return static_cast<tMemoryFile*>(user)->position; }
// The callbacks must stand in the order of libsndfile's struct: length, seek, read, write, tell.
// It is not const because sf_open_virtual takes a plain pointer.
SF_VIRTUAL_IO memoryIo{vfLength, vfSeek, vfRead, vfWrite, vfTell};

// The same music as an IMA ADPCM WAVE file (4 bits per sample), made once.
const tBytes& imaFile(int which) {
  static tBytes files[2];
  // An empty entry means not made yet. If libsndfile cannot open the output the entry stays empty,
  // and the next call tries again.
  if (files[which].empty()) {
    const tSound& s = *source(which);
    tMemoryFile file;
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM;
    SNDFILE* out = sf_open_virtual(&memoryIo, SFM_WRITE, &info, &file);
    if (out) {
      // This call counts frames, not single samples, so the stereo length is passed without
      // doubling.
      sf_writef_short(out, reinterpret_cast<const short*>(s.data), s.length);
      // Closing completes the file through the callbacks, so it has to happen before the bytes are
      // moved out.
      sf_close(out);
    }
    files[which] = std::move(file.bytes);
  }
  return files[which];
}

void BM_DecodeImaAdpcm(benchmark::State& state) {
  const int which = int(state.range(0));
  if (!source(which)) {
    state.SkipWithError("no res/dance1.a96 in the build folder");
    return;
  }
  const tBytes& bytes = imaFile(which);
  // Two shorts per stereo frame, since sf_readf_short() below is asked for kA96FrameSize frames.
  std::vector<short> frame(2 * kA96FrameSize);
  for (auto _ : state) {
    // Each pass starts with its own copy of the file at position 0. The copy and the opening lie
    // inside the timed loop.
    tMemoryFile file{bytes, 0};
    // libsndfile expects the format field to be zero when it opens a file for reading, so the
    // struct is cleared each time.
    SF_INFO info{};
    SNDFILE* in = sf_open_virtual(&memoryIo, SFM_READ, &info, &file);
    if (!in) {
      state.SkipWithError("libsndfile did not open its own file");
      return;
    }
    while (sf_readf_short(in, frame.data(), kA96FrameSize) > 0) benchmark::DoNotOptimize(frame.data());
    sf_close(in);
  }
  // Two channels per frame: 441,000 frames are 882,000 samples, so a file of 441,000 bytes would
  // show exactly 4 bits. The WAVE header and block headers count as well.
  state.counters["bits_per_sample"] = 8.0 * double(bytes.size()) / (2.0 * source(which)->length);
  setRealtime(state, secondsOf(*source(which)));
}
BENCHMARK(BM_DecodeImaAdpcm)->Arg(0)->Arg(1)->ArgNames({"game_music"})->Unit(benchmark::kMillisecond);

// The game's music in transform mode at the default quality, and as Vorbis q4.
const tMemoryStream& transformStream() {
  // Dereferences gameMusic() without a test, as vorbisStream() does, so a benchmark must check for
  // null before it calls either.
  static std::unique_ptr<tMemoryStream> s = [] {
    auto stream = std::make_unique<tMemoryStream>();
    tA96EncodeOptions o;
    o.mode = cmTransform;
    encodeA96(*gameMusic(), *stream, o);
    return stream;
  }();
  return *s;
}
const std::vector<uint8_t>& vorbisStream() {
  static const std::vector<uint8_t> s =
      bench::vorbisEncode(reinterpret_cast<const int16_t*>(gameMusic()->data), gameMusic()->length, 0.4f);
  return s;
}

void BM_DecodeTransform(benchmark::State& state) {
  if (!gameMusic()) {
    state.SkipWithError("no res/dance1.a96 in the build folder");
    return;
  }
  // This local hides the function source(), which is why the rest of the benchmark asks
  // gameMusic() directly.
  const tMemoryStream& source = transformStream();
  tMemoryStream input;
  input.writeBlock(source.data, source.size);
  std::vector<tStereoFrame> frame(kA96FrameSize);
  for (auto _ : state) {
    input.seek(0);
    tLA96Reader reader;
    reader.attach(input);
    // Rounds up so that a partly filled last frame is decoded too: with frames of 1024, 2500
    // samples need (2500 + 1023) / 1024 = 3.
    const int32_t frames = (reader.header.sampleCount + kA96FrameSize - 1) / kA96FrameSize;
    for (int32_t f = 0; f < frames; f++) reader.readFrame(frame.data());
    benchmark::DoNotOptimize(frame.data());
  }
  state.counters["bits_per_sample"] = 8.0 * double(source.size) / (2.0 * gameMusic()->length);
  setRealtime(state, secondsOf(*gameMusic()));
}
BENCHMARK(BM_DecodeTransform)->Unit(benchmark::kMillisecond);

void BM_DecodeVorbisQ4(benchmark::State& state) {
  if (!gameMusic()) {
    state.SkipWithError("no res/dance1.a96 in the build folder");
    return;
  }
  // One decoder serves all iterations, so the figure relies on each decode() call starting again
  // at the beginning of the file.
  bench::tVorbisMemoryDecoder decoder(vorbisStream());
  for (auto _ : state) {
    std::vector<int16_t> pcm = decoder.decode();
    benchmark::DoNotOptimize(pcm.data());
  }
  state.counters["bits_per_sample"] = 8.0 * double(vorbisStream().size()) / (2.0 * gameMusic()->length);
  setRealtime(state, secondsOf(*gameMusic()));
}
BENCHMARK(BM_DecodeVorbisQ4)->Unit(benchmark::kMillisecond);

void BM_EncodeTransform(benchmark::State& state) {
  if (!gameMusic()) {
    state.SkipWithError("no res/dance1.a96 in the build folder");
    return;
  }
  tA96EncodeOptions o;
  o.mode = cmTransform;
  for (auto _ : state) {
    // A new stream for each pass, so the time includes growing the output from empty.
    tMemoryStream out;
    encodeA96(*gameMusic(), out, o);
    benchmark::DoNotOptimize(out.data);
  }
  setRealtime(state, secondsOf(*gameMusic()));
}
BENCHMARK(BM_EncodeTransform)->Unit(benchmark::kMillisecond);

void BM_EncodeVorbisQ4(benchmark::State& state) {
  if (!gameMusic()) {
    state.SkipWithError("no res/dance1.a96 in the build folder");
    return;
  }
  for (auto _ : state) {
    // Calls the encoder itself, because vorbisStream() would return its cached result and leave
    // nothing to measure.
    std::vector<uint8_t> ogg =
        bench::vorbisEncode(reinterpret_cast<const int16_t*>(gameMusic()->data), gameMusic()->length, 0.4f);
    benchmark::DoNotOptimize(ogg.data());
  }
  setRealtime(state, secondsOf(*gameMusic()));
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
  // Takes the ring's contents from the start of the generated music, which must therefore hold at
  // least kRingFrames frames.
  std::memcpy(ringFrames.data(), music().data, sizeof(tStereoFrame) * kRingFrames);
  tMusicRing ring;
  // The ring borrows this buffer, so ringFrames has to outlive every renderOutput() call.
  ring.frames = ringFrames.data();
  tSoundMixer mixer;
  tStageReport report;
  auto effect = test::speechSignal(30000);
  for (int i = 1; i <= kChannelCount; i++) {
    // Channels are numbered from 1. The rates cycle through 0.6, 0.7, 0.8 and 1.0, and the last
    // argument runs from 0.1 (channels 8 and 16) to 0.8 (channels 7 and 15).
    float rate = (i % 4 == 0) ? 1.0f : 0.5f + 0.1f * float(i % 4);
    mixer.channel(i).start(effect.get(), true, true, 0, rate, 0.1f * float(1 + i % 8));
  }
  std::vector<int16_t> out(2 * 1024);
  for (auto _ : state) {
    for (int block = 0; block < 44100 / 1024 + 1; block++) {
      // Puts the write position 1024 frames ahead of the read position before each block, so there
      // is always one full block to play without a thread to fill the ring.
      ring.writePos.store(ring.readPos.load() + 1024);
      renderOutput(ring, &mixer, report, out.data(), 1024);
    }
    benchmark::DoNotOptimize(out.data());
  }
  // The loop renders 43 + 1 blocks, or 45,056 frames, which is about 1.022 s. The product stays in
  // integers until the last division, so it matches the loop count exactly.
  setRealtime(state, (44100 / 1024 + 1) * 1024 / 44100.0);
}
BENCHMARK(BM_OutputStage16Channels)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dustup

int main(int argc, char** argv) {
  // Each pair names one of our benchmarks and the library benchmark it is held against. The
  // strings must equal the registered names, arguments included. The copy, the output stage and
  // the predictive and delta encoders have no counterpart here.
  return dustup::runWithRatios(argc, argv,
                               {{"BM_DecodePredictive/game_music:0", "BM_DecodeImaAdpcm/game_music:0"},
                                {"BM_DecodeDelta/game_music:0", "BM_DecodeImaAdpcm/game_music:0"},
                                {"BM_DecodePredictive/game_music:1", "BM_DecodeImaAdpcm/game_music:1"},
                                {"BM_DecodeDelta/game_music:1", "BM_DecodeImaAdpcm/game_music:1"},
                                {"BM_DecodeTransform", "BM_DecodeVorbisQ4"},
                                {"BM_EncodeTransform", "BM_EncodeVorbisQ4"}});
}
