// LZ4 block decoding: ours against the reference library's LZ4_decompress_safe on the same blocks
// of 64 KB and 4 MB (made by the reference at its level 1 and HC 9, and by our high level) of
// prose, a word list, source code, log lines, an executable-like mix, a documentation archive,
// an archive-like mix and the older mixed set, and beside a plain copy; and our compressor's
// three levels beside the reference's default and HC 9, speed and size, on blocks of 4 KB to
// 256 KB.

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lz4hc.h>

#include <cstring>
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

// Registers benchmarks at run time, one of ours and one of the reference library's for each
// combination of sample and level, and records both names in pairs for the ratio report.
// registerAll() makes the data and the compressed blocks, and registerDecode() adds the decoding
// runs for one block. The registered functions run only later, from main()'s call to
// runWithRatios(), so they hold their own copies of the buffers. Our results are compared with the
// source after the timed loops, so the checks cost no measured time.
enum tReferenceLevel { rlFast, rlHc9 };

tBytes referenceCompress(const tBytes& src, tReferenceLevel level) {
  // The buffer starts at the worst-case size, since data that can't be compressed comes out longer
  // than it went in. The resize below then cuts it to the length the library returns. Sizes pass
  // through int, which limits the input.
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
std::vector<tSample> samples(size_t size) {
  return {{"text", bench::proseText(size, 11)},
          {"words", bench::wordList(size, 14)},
          {"source", bench::sourceCode(size, 15)},
          {"log", bench::logLines(size, 16)},
          {"executable", bench::executableMix(size, 12)},
          {"doc_archive", bench::documentationArchive(size, 17)},
          {"archive", bench::archiveMix(size, 13)},
          {"mixed", mixedData(size, 42)}};
}

std::string sizeName(size_t size) { return size >= (size_t(1) << 20) ? std::to_string(size >> 20) + "M" : std::to_string(size >> 10) + "K"; }

// Filled during registration and read by main() afterwards, with our name first and the
// reference's second.
std::vector<std::pair<std::string, std::string>> pairs;

void registerDecode(const std::string& name, const tBytes& src, const tBytes& block) {
  const std::string ours = "lz4_decode/ours/" + name, reference = "lz4_decode/reference/" + name;
  // Captures by value, because the caller's sample and block are gone by the time the benchmark
  // runs.
  benchmark::RegisterBenchmark(ours.c_str(), [src, block](benchmark::State& state) {
    tBytes out(src.size());
    for (auto _ : state) {
      benchmark::DoNotOptimize(
          lz4DecodeBlock(block.data(), uint32_t(block.size()), out.data(), uint32_t(out.size()), true));
      benchmark::ClobberMemory();
    }
    // Tests the output of the last pass. A failed or incomplete decode leaves bytes that differ
    // from the source and marks the run as an error instead of giving a speed.
    if (out != src) state.SkipWithError("decoded bytes differ");
    // Counts decoded bytes rather than compressed ones, so speeds stay comparable between blocks
    // of different sizes.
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

// A plain copy of the decoded bytes: how near decoding comes to the memory's own speed.
void registerCopy(const std::string& name, const tBytes& src) {
  benchmark::RegisterBenchmark(name.c_str(), [src](benchmark::State& state) {
    tBytes out(src.size());
    for (auto _ : state) {
      std::memcpy(out.data(), src.data(), src.size());
      benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
  });
}

void registerAll() {
  // Decoding: blocks of 64 KB and of 4 MB (the largest there is), made by the reference at
  // level 1 and HC 9, and, for the smaller size, by our high level.
  for (size_t size : {size_t(64) << 10, size_t(4) << 20}) {
    for (const tSample& s : samples(size)) {
      const std::string name = s.name + "/" + sizeName(size);
      registerDecode(name + "/lz4_1", s.data, referenceCompress(s.data, rlFast));
      registerDecode(name + "/hc9", s.data, referenceCompress(s.data, rlHc9));
      if (size < (size_t(1) << 20)) registerDecode(name + "/ours_high", s.data, lz4Compress(s.data, lzHigh));
      if (s.name == "doc_archive") {
        registerCopy("memcpy/" + name, s.data);
        pairs.emplace_back("lz4_decode/ours/" + name + "/lz4_1", "memcpy/" + name);
      }
    }
  }
  // Compression, with the compressed size as the "bytes" counter: blocks of 256 KB, and the short
  // blocks resources and game files are made of.
  for (size_t size : {size_t(4) << 10, size_t(8) << 10, size_t(16) << 10, size_t(64) << 10, size_t(256) << 10}) {
    for (const tSample& s : samples(size)) {
      const tBytes src = s.data;
      const std::string name = s.name + "/" + sizeName(size);
      // The maximum level is compared with HC 9 too; that reference is registered once.
      for (tLz4Level level : {lzFast, lzHigh, lzMax}) {
        static const char* const kOurs[] = {"fast/", "high/", "max/"};
        const std::string ours = "lz4_compress/ours_" + std::string(kOurs[level]) + name;
        const std::string reference = "lz4_compress/reference_" + std::string(level == lzFast ? "default/" : "hc9/") + name;
        pairs.emplace_back(ours, reference);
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
        if (level == lzMax) continue;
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
      }
    }
  }
}

}  // namespace
}  // namespace dustup

int main(int argc, char** argv) {
  // Has to come before the run, which would otherwise find no benchmarks and an empty list of
  // pairs.
  dustup::registerAll();
  return dustup::runWithRatios(argc, argv, dustup::pairs);
}
