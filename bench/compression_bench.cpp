// LZ4 block decoding: ours against the reference library's LZ4_decompress_safe on the same blocks
// (made by the reference at its level 1 and HC 9, and by our high level) of prose, an
// executable-like mix, an archive-like mix and the older mixed set; and our compressor's two
// levels beside the reference's default and HC 9, speed and size.

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lz4hc.h>

#include <string>
#include <utility>
#include <vector>

#include "compression/lz4.h"
#include "compression_encode/lz4_encoder.h"
#include "compression/mixed_data.h"
#include "ratio_reporter.h"
#include "sample_data.h"

namespace dustup {
namespace {

enum tReferenceLevel { rlFast, rlHc9 };

tBytes referenceCompress(const tBytes& src, tReferenceLevel level) {
  tBytes out(size_t(LZ4_compressBound(int(src.size()))));
  const char* in = reinterpret_cast<const char*>(src.data());
  char* o = reinterpret_cast<char*>(out.data());
  out.resize(size_t(level == rlHc9 ? LZ4_compress_HC(in, o, int(src.size()), int(out.size()), 9)
                                   : LZ4_compress_default(in, o, int(src.size()), int(out.size()))));
  return out;
}

struct tSample {
  std::string name;
  tBytes data;
};

// Real-like data first; the mixed set (long runs and periods) stays for continuity.
std::vector<tSample> samples() {
  constexpr size_t kSize = size_t(256) << 10;
  return {{"text", bench::proseText(kSize, 11)},
          {"executable", bench::executableMix(kSize, 12)},
          {"archive", bench::archiveMix(kSize, 13)},
          {"mixed", mixedData(kSize, 42)}};
}

std::vector<std::pair<std::string, std::string>> pairs;

void registerDecode(const std::string& name, const tBytes& src, const tBytes& block) {
  const std::string ours = "lz4_decode/ours/" + name, reference = "lz4_decode/reference/" + name;
  benchmark::RegisterBenchmark(ours.c_str(), [src, block](benchmark::State& state) {
    tBytes out(src.size());
    for (auto _ : state) {
      benchmark::DoNotOptimize(
          lz4DecodeBlock(block.data(), uint32_t(block.size()), out.data(), uint32_t(out.size()), true));
      benchmark::ClobberMemory();
    }
    if (out != src) state.SkipWithError("decoded bytes differ");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
  });
  benchmark::RegisterBenchmark(reference.c_str(), [src, block](benchmark::State& state) {
    tBytes out(src.size());
    for (auto _ : state) {
      benchmark::DoNotOptimize(LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()),
                                                   reinterpret_cast<char*>(out.data()), int(block.size()),
                                                   int(out.size())));
      benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
  });
  pairs.emplace_back(ours, reference);
}

void registerAll() {
  for (const tSample& s : samples()) {
    registerDecode(s.name + "/lz4_1", s.data, referenceCompress(s.data, rlFast));
    registerDecode(s.name + "/hc9", s.data, referenceCompress(s.data, rlHc9));
    registerDecode(s.name + "/ours_high", s.data, lz4Compress(s.data, lzHigh));
  }
  // Compression, with the compressed size as the "bytes" counter.
  for (const tSample& s : samples()) {
    const tBytes src = s.data;
    for (tLz4Level level : {lzFast, lzHigh}) {
      const std::string ours = "lz4_compress/ours_" + std::string(level == lzFast ? "fast/" : "high/") + s.name;
      const std::string reference = "lz4_compress/reference_" + std::string(level == lzFast ? "default/" : "hc9/") + s.name;
      benchmark::RegisterBenchmark(ours.c_str(), [src, level](benchmark::State& state) {
        size_t n = 0;
        // The fast level writes into a buffer of the caller's, as the reference does.
        tBytes buffer(lz4CompressBound(uint32_t(src.size())));
        for (auto _ : state) {
          if (level == lzFast) {
            n = lz4CompressFastInto(src.data(), uint32_t(src.size()), buffer.data());
            benchmark::DoNotOptimize(buffer.data());
          } else {
            tBytes out = lz4Compress(src, level);
            n = out.size();
            benchmark::DoNotOptimize(out.data());
          }
        }
        tBytes back(src.size());
        tBytes block = lz4Compress(src, level);
        if (LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()), reinterpret_cast<char*>(back.data()),
                                int(block.size()), int(back.size())) != int(src.size()) ||
            back != src)
          state.SkipWithError("the reference did not decode our block");
        state.counters["bytes"] = double(n);
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
      });
      benchmark::RegisterBenchmark(reference.c_str(), [src, level](benchmark::State& state) {
        tBytes out(size_t(LZ4_compressBound(int(src.size()))));
        int n = 0;
        for (auto _ : state) {
          const char* in = reinterpret_cast<const char*>(src.data());
          char* o = reinterpret_cast<char*>(out.data());
          n = level == lzHigh ? LZ4_compress_HC(in, o, int(src.size()), int(out.size()), 9)
                              : LZ4_compress_default(in, o, int(src.size()), int(out.size()));
          benchmark::DoNotOptimize(out.data());
        }
        state.counters["bytes"] = double(n);
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
      });
      pairs.emplace_back(ours, reference);
    }
  }
}

}  // namespace
}  // namespace dustup

int main(int argc, char** argv) {
  dustup::registerAll();
  return dustup::runWithRatios(argc, argv, dustup::pairs);
}
