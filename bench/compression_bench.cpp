// LZ4 block decoding: ours against the reference library's LZ4_decompress_safe on the same blocks
// of mixed data, and our compressor's two levels beside the reference's.

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lz4hc.h>

#include <string>

#include "compression/lz4.h"
#include "compression/lz4_encoder.h"
#include "compression/mixed_data.h"
#include "ratio_reporter.h"

namespace dustup {
namespace {

tBytes referenceCompress(const tBytes& src) {
  tBytes out(size_t(LZ4_compressBound(int(src.size()))));
  out.resize(size_t(LZ4_compress_HC(reinterpret_cast<const char*>(src.data()), reinterpret_cast<char*>(out.data()),
                                    int(src.size()), int(out.size()), LZ4HC_CLEVEL_DEFAULT)));
  return out;
}

struct tCase {
  std::string name;
  size_t size;
};
const tCase kCases[] = {{"64KiB", size_t(64) << 10}, {"4MiB", size_t(4) << 20}};

void registerAll() {
  for (const tCase& c : kCases) {
    tBytes src = mixedData(c.size, 42);
    tBytes block = referenceCompress(src);
    benchmark::RegisterBenchmark(("lz4_decode/ours/" + c.name).c_str(), [src, block](benchmark::State& state) {
      tBytes out(src.size());
      for (auto _ : state) {
        benchmark::DoNotOptimize(
            lz4DecodeBlock(block.data(), uint32_t(block.size()), out.data(), uint32_t(out.size()), true));
        benchmark::ClobberMemory();
      }
      if (out != src) state.SkipWithError("decoded bytes differ");
      state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
    });
    benchmark::RegisterBenchmark(("lz4_decode/reference/" + c.name).c_str(), [src, block](benchmark::State& state) {
      tBytes out(src.size());
      for (auto _ : state) {
        benchmark::DoNotOptimize(LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()),
                                                     reinterpret_cast<char*>(out.data()), int(block.size()),
                                                     int(out.size())));
        benchmark::ClobberMemory();
      }
      state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
    });
  }
  // Compression, with the compressed size as a counter.
  tBytes src = mixedData(size_t(1) << 20, 7);
  for (tLz4Level level : {lzFast, lzHigh}) {
    const std::string name = std::string("lz4_compress/ours_") + (level == lzFast ? "fast" : "high") + "/1MiB";
    benchmark::RegisterBenchmark(name.c_str(), [src, level](benchmark::State& state) {
      size_t n = 0;
      for (auto _ : state) n = lz4Compress(src, level).size();
      state.counters["bytes"] = double(n);
      state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
    });
  }
  for (bool high : {false, true}) {
    const std::string name = std::string("lz4_compress/reference_") + (high ? "hc" : "default") + "/1MiB";
    benchmark::RegisterBenchmark(name.c_str(), [src, high](benchmark::State& state) {
      tBytes out(size_t(LZ4_compressBound(int(src.size()))));
      int n = 0;
      for (auto _ : state) {
        const char* in = reinterpret_cast<const char*>(src.data());
        char* o = reinterpret_cast<char*>(out.data());
        n = high ? LZ4_compress_HC(in, o, int(src.size()), int(out.size()), LZ4HC_CLEVEL_DEFAULT)
                 : LZ4_compress_default(in, o, int(src.size()), int(out.size()));
      }
      state.counters["bytes"] = double(n);
      state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
    });
  }
}

}  // namespace
}  // namespace dustup

int main(int argc, char** argv) {
  dustup::registerAll();
  return dustup::runWithRatios(argc, argv,
                               {{"lz4_decode/ours/64KiB", "lz4_decode/reference/64KiB"},
                                {"lz4_decode/ours/4MiB", "lz4_decode/reference/4MiB"},
                                {"lz4_compress/ours_fast/1MiB", "lz4_compress/reference_default/1MiB"},
                                {"lz4_compress/ours_high/1MiB", "lz4_compress/reference_hc/1MiB"}});
}
