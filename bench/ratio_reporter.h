#pragma once
// Console output plus, at the end, each of our benchmarks as a speed ratio against its reference
// from the same run (reference CPU time / our CPU time: above 1 means ours is faster; CPU time
// rather than wall time, so other work on the machine disturbs the figures less).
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
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-40s %-40s %8s\n", "ours", "reference", "speed");
    for (const auto& [ours, reference] : pairs) {
      auto a = times.find(ours), b = times.find(reference);
      if (a == times.end() || b == times.end() || a->second <= 0) continue;
      std::printf("%-40s %-40s %7.2fx\n", ours.c_str(), reference.c_str(), b->second / a->second);
    }
  }

 private:
  std::vector<std::pair<std::string, std::string>> pairs;
  std::map<std::string, double> times;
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
