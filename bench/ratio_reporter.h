#pragma once
// Console output plus, at the end, each of our benchmarks as a speed ratio against its reference
// from the same run (reference CPU time / our CPU time: above 1 means ours is faster; CPU time
// rather than wall time, so other work on the machine disturbs the figures less). Benchmarks that
// set a "bytes" counter (an output size) have both sizes and their ratio printed beside.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace dustup {

class tRatioReporter : public benchmark::ConsoleReporter {
 public:
  // Pairs of (ours, reference) benchmark names.
  explicit tRatioReporter(std::vector<std::pair<std::string, std::string>> pairs) : pairs(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With --benchmark_repetitions the median stands for the benchmark, else its one run.
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const std::string name = r.run_name.str();
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        times[name] = r.GetAdjustedCPUTime();
        medians.insert(name);
      } else if (r.run_type == Run::RT_Iteration && medians.count(name) == 0) {
        times[name] = r.GetAdjustedCPUTime();
      }
      // Sizes from the runs themselves (an aggregate such as the spread would be 0).
      if (auto c = r.counters.find("bytes"); c != r.counters.end() && r.run_type == Run::RT_Iteration)
        sizes[name] = c->second.value;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-44s %-44s %8s %10s %10s %7s\n", "ours", "reference", "speed", "bytes", "ref bytes", "size");
    for (const auto& [ours, reference] : pairs) {
      auto a = times.find(ours), b = times.find(reference);
      if (a == times.end() || b == times.end() || a->second <= 0) continue;
      std::printf("%-44s %-44s %7.2fx", ours.c_str(), reference.c_str(), b->second / a->second);
      auto sa = sizes.find(ours), sb = sizes.find(reference);
      if (sa != sizes.end() && sb != sizes.end() && sb->second > 0)
        std::printf(" %10.0f %10.0f %6.3fx", sa->second, sb->second, sa->second / sb->second);
      std::printf("\n");
    }
  }

 private:
  std::vector<std::pair<std::string, std::string>> pairs;
  std::map<std::string, double> times;
  std::map<std::string, double> sizes;
  std::set<std::string> medians;
};

// Runs the registered benchmarks with the ratio table at the end.
inline int runWithRatios(int argc, char** argv, std::vector<std::pair<std::string, std::string>> pairs) {
  benchmark::Initialize(&argc, argv);
  tRatioReporter reporter(std::move(pairs));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace dustup
