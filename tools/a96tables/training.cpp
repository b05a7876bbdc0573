#include "training.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace dustup::a96tables {

tProfileDesign designProfile(int profile, std::FILE* log) {
  tProfileDesign d;
  // Normal tables ranked by escape base: small bases for quiet contexts.
  std::vector<int> order(kA96RunTable);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return kEscapeBases[profile][a] < kEscapeBases[profile][b]; });
  for (int t = 0; t < kA96Tables; t++) {
    const int n = tableSymbols(profile, t);
    auto& c = d.counts[size_t(t)];
    c.assign(size_t(n), 0.0);
    if (t == kA96RunTable) {
      for (int h = 0; h < n - 1; h++) c[size_t(h)] = std::pow(0.85, kRunLengths[h]);
      c[size_t(n - 1)] = 0.3;
    } else {
      const int base = kEscapeBases[profile][t];
      const double rho = 1.0 - 1.5 / (base + 1);
      for (int m = 0; m < base; m++) c[size_t(m)] = std::pow(rho, m);
      c[size_t(base)] = std::pow(rho, base) / (1 - rho);
    }
  }
  for (int band = 0; band < kA96Bands; band++) {
    for (int sum = 0; sum < kA96SumContexts; sum++) {
      for (int prev = 0; prev < kA96PreviousContexts; prev++) {
        int table;
        if (sum == 0 && prev == 0 && band >= 12) {
          table = kA96RunTable;
        } else {
          table = order[size_t(std::min(6, (sum + 2 * prev) / 2))];
        }
        d.selection[size_t(a96ContextIndex(band, sum, prev))] = uint8_t(table);
      }
    }
  }
  if (log) std::fprintf(log, "profile %d: provisional model\n", profile);
  return d;
}

}  // namespace dustup::a96tables
