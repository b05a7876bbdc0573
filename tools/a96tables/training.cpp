#include "training.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>

#include "audio_encode/a96_entropy_encode.h"
#include "audio_encode/a96_transform_encode.h"
#include "audio/test_signals.h"
#include "music.h"

namespace dustup::a96tables {

namespace {

// Qualities each profile is trained at: the ends and middle of the range that uses it.
const std::vector<double> kQualities[kA96Profiles] = {{1.0, 2.5}, {4.0, 5.5}, {7.5, 9.5}};

// Symbol statistics of one coding context.
struct tContextStats {
  double total = 0;
  // Normal contexts: magnitudes 0..14, the count of larger ones and their exp-Golomb bits for
  // every escape base 1..15. Run contexts: run-length ids and escapes with their bits.
  std::array<double, 15> magnitude{};
  double large = 0;
  std::array<double, 16> largeBits{};
  std::array<double, kA96RunSymbols> run{};
  double runEscapes = 0, runEscapeBits = 0;
};

int golombBits(int magnitude, int base) {
  int v = magnitude - base + 1, k = 0;
  while ((v >> (k + 1)) != 0) k++;
  return 2 * k + 1;
}

struct tSection {
  std::vector<int16_t> coefficients;
  int blocks;
};

// The material's coefficient sections at the profile's qualities, in frames of 64 blocks.
std::vector<tSection> sectionsOf(int profile, const std::vector<tA96TransformAnalysis>& material) {
  std::vector<tSection> out;
  for (const tA96TransformAnalysis& analysis : material) {
    for (double quality : kQualities[profile]) {
      std::vector<tA96TransformBlock> blocks = analysis.quantise(quality);
      for (size_t first = 0; first < blocks.size(); first += kA96TransformBlocksPerFrame) {
        const int n = int(std::min<size_t>(kA96TransformBlocksPerFrame, blocks.size() - first));
        for (int c = 0; c < 2; c++) {
          tSection s;
          s.blocks = n;
          s.coefficients.resize(size_t(n) * kA96Coefficients);
          for (int b = 0; b < n; b++) {
            std::memcpy(&s.coefficients[size_t(b) * kA96Coefficients], blocks[first + size_t(b)].q[c],
                        sizeof blocks[0].q[c]);
          }
          out.push_back(std::move(s));
        }
      }
    }
  }
  return out;
}

// Which contexts use the run table: those whose four previous magnitudes sum to at most
// maxSum, whose previous-block context is at most maxPrevious, in bands from firstBand on.
struct tRunRule {
  int maxSum = -1, maxPrevious = -1, firstBand = kA96Bands;
  bool uses(int band, int sum, int previous) const {
    return sum <= maxSum && previous <= maxPrevious && band >= firstBand;
  }
};

std::vector<tContextStats> gather(int profile, const std::vector<tSection>& sections, const tRunRule& rule) {
  tProfileDesign d;
  for (int band = 0; band < kA96Bands; band++) {
    for (int sum = 0; sum < kA96SumContexts; sum++) {
      for (int prev = 0; prev < kA96PreviousContexts; prev++) {
        d.selection[size_t(a96ContextIndex(band, sum, prev))] = rule.uses(band, sum, prev) ? kA96RunTable : 0;
      }
    }
  }
  for (int t = 0; t < kA96Tables; t++) d.counts[size_t(t)].assign(size_t(tableSymbols(profile, t)), 1.0);
  std::vector<uint8_t> bytes(kA96ProfileBytes);
  writeProfile(profile, d, bytes.data());
  // Table 0 stands for every normal table: let it escape nothing below 15 so that the raw
  // magnitudes come through.
  bytes[kA96EscapeBaseAt] = 15;
  std::vector<tContextStats> stats(kA96Contexts);
  std::vector<tA96Symbol> symbols;
  for (const tSection& s : sections) {
    symbols.clear();
    a96SectionSymbols(bytes.data(), s.coefficients.data(), s.blocks, symbols);
    for (const tA96Symbol& sym : symbols) {
      tContextStats& c = stats[sym.context];
      c.total += 1;
      if (sym.table == kA96RunTable) {
        if (sym.id < kA96RunSymbols) {
          c.run[sym.id] += 1;
        } else {
          c.runEscapes += 1;
          c.runEscapeBits += golombBits(sym.value, 1);
        }
      } else if (sym.value < 15) {
        c.magnitude[sym.value] += 1;
      } else {
        c.large += 1;
        for (int base = 1; base <= 15; base++) c.largeBits[size_t(base)] += golombBits(sym.value, base);
      }
    }
  }
  return stats;
}

// Counts of a normal table's symbol ids from one context.
void addNormal(int base, const tContextStats& c, std::vector<double>& counts) {
  for (int m = 0; m < 15; m++) counts[size_t(std::min(m, base))] += c.magnitude[size_t(m)];
  counts[size_t(base)] += c.large;
}

// Bits a context codes in with the given normalised frequencies (sign bits left out: every
// nonzero value carries one whichever table codes it).
double normalCost(int base, const tContextStats& c, const std::vector<int>& freq) {
  double bits = c.largeBits[size_t(base)] + c.large * std::log2(256.0 / freq[size_t(base)]);
  for (int m = 0; m < 15; m++) {
    if (c.magnitude[size_t(m)] == 0) continue;
    const int id = std::min(m, base);
    bits += c.magnitude[size_t(m)] * (std::log2(256.0 / freq[size_t(id)]) + (m >= base ? golombBits(m, base) : 0));
  }
  return bits;
}

struct tDesignResult {
  tProfileDesign design;
  double bits = 0;
};

tDesignResult designWith(int profile, const std::vector<tContextStats>& stats, const tRunRule& rule) {
  tDesignResult r;
  const uint8_t* bases = kEscapeBases[profile];
  // Normal tables from the smallest escape base to the largest.
  std::vector<int> order(kA96RunTable);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return bases[a] < bases[b]; });
  std::vector<int> normal, assignment(kA96Contexts, -1);
  for (int c = 0; c < kA96Contexts; c++) {
    const int prev = c % kA96PreviousContexts, sum = (c / kA96PreviousContexts) % kA96SumContexts;
    const int band = c / (kA96PreviousContexts * kA96SumContexts);
    if (rule.uses(band, sum, prev)) assignment[size_t(c)] = kA96RunTable;
    else if (stats[size_t(c)].total > 0) normal.push_back(c);
  }
  // Start: contexts ranked by mean magnitude, cut into seven groups, either of equal symbol
  // counts or of equal numbers of contexts; then alternate between fitting each table to its
  // contexts and moving each context to the table that codes it in the fewest bits. The start
  // that ends in fewer bits is kept.
  auto mean = [&](int c) {
    const tContextStats& s = stats[size_t(c)];
    double sum = 20 * s.large;
    for (int m = 0; m < 15; m++) sum += m * s.magnitude[size_t(m)];
    return sum / s.total;
  };
  std::vector<int> ranked = normal;
  std::stable_sort(ranked.begin(), ranked.end(), [&](int a, int b) { return mean(a) < mean(b); });
  std::vector<std::vector<int>> freq(kA96RunTable);
  std::vector<int> bestAssignment;
  std::vector<std::vector<int>> bestFreq;
  double bestTotal = INFINITY;
  for (int start = 0; start < 2; start++) {
    std::vector<int> a = assignment;
    double all = 0, seen = 0;
    for (int c : ranked) all += start == 0 ? stats[size_t(c)].total : 1.0;
    for (int c : ranked) {
      a[size_t(c)] = order[size_t(std::min(kA96RunTable - 1, int(kA96RunTable * seen / all)))];
      seen += start == 0 ? stats[size_t(c)].total : 1.0;
    }
    double total = 0;
    for (int round = 0; round < 16; round++) {
      for (int t = 0; t < kA96RunTable; t++) {
        std::vector<double> counts(size_t(bases[t] + 1), 0.0);
        for (int c : normal) {
          if (a[size_t(c)] == t) addNormal(bases[t], stats[size_t(c)], counts);
        }
        freq[size_t(t)] = normaliseCounts(counts);
      }
      bool moved = false;
      total = 0;
      for (int c : normal) {
        int best = a[size_t(c)];
        double bestBits = normalCost(bases[best], stats[size_t(c)], freq[size_t(best)]);
        for (int t = 0; t < kA96RunTable; t++) {
          double bits = normalCost(bases[t], stats[size_t(c)], freq[size_t(t)]);
          if (bits < bestBits - 1e-9) {
            best = t;
            bestBits = bits;
          }
        }
        moved |= best != a[size_t(c)];
        a[size_t(c)] = best;
        total += bestBits;
      }
      if (!moved) break;
    }
    if (total < bestTotal) {
      bestTotal = total;
      bestAssignment = a;
      bestFreq = freq;
    }
  }
  assignment = bestAssignment;
  freq = bestFreq;
  // Contexts the material never reached take the table that suits the contexts of the same
  // sums in all bands together.
  for (int sp = 0; sp < kA96SumContexts * kA96PreviousContexts; sp++) {
    tContextStats pooled;
    for (int band = 0; band < kA96Bands; band++) {
      const tContextStats& s = stats[size_t(band * kA96SumContexts * kA96PreviousContexts + sp)];
      for (int m = 0; m < 15; m++) pooled.magnitude[size_t(m)] += s.magnitude[size_t(m)];
      pooled.large += s.large;
      for (int b = 0; b < 16; b++) pooled.largeBits[size_t(b)] += s.largeBits[size_t(b)];
    }
    int best = order[0];
    double bestBits = INFINITY;
    for (int t = 0; t < kA96RunTable; t++) {
      double bits = normalCost(bases[t], pooled, freq[size_t(t)]);
      if (bits < bestBits) {
        best = t;
        bestBits = bits;
      }
    }
    for (int band = 0; band < kA96Bands; band++) {
      const int c = band * kA96SumContexts * kA96PreviousContexts + sp;
      if (assignment[size_t(c)] < 0) assignment[size_t(c)] = best;
    }
  }
  // The run table from its contexts' runs and escapes.
  std::vector<double> runCounts(kA96RunSymbols + 1, 0.0);
  for (int c = 0; c < kA96Contexts; c++) {
    if (assignment[size_t(c)] != kA96RunTable) continue;
    for (int h = 0; h < kA96RunSymbols; h++) runCounts[size_t(h)] += stats[size_t(c)].run[size_t(h)];
    runCounts[kA96RunSymbols] += stats[size_t(c)].runEscapes;
  }
  const std::vector<int> runFreq = normaliseCounts(runCounts);
  for (int c = 0; c < kA96Contexts; c++) {
    const int t = assignment[size_t(c)];
    r.design.selection[size_t(c)] = uint8_t(t);
    const tContextStats& s = stats[size_t(c)];
    if (t != kA96RunTable) {
      r.bits += normalCost(bases[t], s, freq[size_t(t)]);
    } else {
      r.bits += s.runEscapeBits + s.runEscapes * std::log2(256.0 / runFreq[kA96RunSymbols]);
      for (int h = 0; h < kA96RunSymbols; h++) r.bits += s.run[size_t(h)] * std::log2(256.0 / runFreq[size_t(h)]);
    }
  }
  for (int t = 0; t < kA96RunTable; t++) {
    std::vector<double> counts(size_t(bases[t] + 1), 0.0);
    for (int c : normal) {
      if (assignment[size_t(c)] == t) addNormal(bases[t], stats[size_t(c)], counts);
    }
    r.design.counts[size_t(t)] = counts;
  }
  r.design.counts[kA96RunTable] = runCounts;
  return r;
}

// A dense mix, unlike the clean partials of the other material: detuned sawtooth voices of a
// slowly changing chord through a soft low-pass, a noise bed with a bright hiss, a simple
// feedback echo, changing loudness. Recorded music is denser than our own synthesis, and the
// tables must suit both.
tA96Input denseMix(int32_t frames, uint32_t seed) {
  tA96Input in;
  in.length = frames;
  in.stereo = true;
  in.left.resize(size_t(frames));
  in.right.resize(size_t(frames));
  test::tLcg random(seed);
  const double roots[6] = {110.0, 146.8, 130.8, 98.0, 164.8, 123.5};
  const double steps[4] = {1.0, 1.26, 1.5, 2.0};
  double phase[8] = {}, low[2] = {}, pinkL = 0, pinkR = 0, prevL = 0, prevR = 0;
  std::vector<double> echo(size_t(2 * 13230), 0.0);
  for (int32_t i = 0; i < frames; i++) {
    const double t = i / 44100.0;
    const int chord = int(t / 1.7) % 6;
    const double loud = 0.55 + 0.45 * std::sin(2 * 3.141592653589793 * t / 7.3);
    double l = 0, r = 0;
    for (int v = 0; v < 8; v++) {
      const double f = roots[chord] * steps[v % 4] * (v >= 4 ? 2.003 : 1.0);
      phase[v] += f / 44100.0;
      phase[v] -= std::floor(phase[v]);
      const double saw = 2 * phase[v] - 1;
      (v % 2 ? r : l) += saw;
      (v % 2 ? l : r) += 0.4 * saw;
    }
    low[0] += 0.18 * (l - low[0]);
    low[1] += 0.18 * (r - low[1]);
    pinkL = 0.97 * pinkL + 0.03 * random.next();
    pinkR = 0.97 * pinkR + 0.03 * random.next();
    const double hissL = random.next(), hissR = random.next();
    double outL = 2600 * loud * low[0] + 9000 * pinkL + 600 * (hissL - prevL);
    double outR = 2600 * loud * low[1] + 9000 * pinkR + 600 * (hissR - prevR);
    prevL = hissL;
    prevR = hissR;
    const size_t e = size_t(i % 13230) * 2;
    outL += 0.35 * echo[e + 1];
    outR += 0.35 * echo[e];
    echo[e] = outL;
    echo[e + 1] = outR;
    in.left[size_t(i)] = float(std::clamp(outL, -32768.0, 32767.0));
    in.right[size_t(i)] = float(std::clamp(outR, -32768.0, 32767.0));
  }
  return in;
}

}  // namespace

std::vector<tA96TransformAnalysis> trainingMaterial() {
  std::vector<tA96TransformAnalysis> m;
  {
    // The first half of the game's track.
    std::vector<int16_t> music = mkres::buildMusic();
    const int32_t frames = int32_t(music.size() / 4);
    tSound s(sf16Stereo, "dance", frames);
    std::memcpy(s.data, music.data(), s.byteSize());
    m.emplace_back(a96ReadInput(s));
  }
  m.emplace_back(a96ReadInput(*test::musicSignal(44100 * 8)));
  m.emplace_back(a96ReadInput(*test::speechSignal(44100 * 6)));
  m.emplace_back(a96ReadInput(*test::transientSignal(44100 * 6)));
  m.emplace_back(denseMix(44100 * 12, 5));
  return m;
}

tProfileDesign designProfile(int profile, const std::vector<tA96TransformAnalysis>& material, std::FILE* log) {
  const std::vector<tSection> sections = sectionsOf(profile, material);
  double coefficients = 0;
  for (const tSection& s : sections) coefficients += double(s.blocks) * kA96Coefficients;
  // The run rule is chosen by the coded size it gives, from no run table at all to runs in
  // runs in the silent contexts of most bands (runs in contexts after nonzero values
  // measured worse still).
  std::vector<tRunRule> rules = {tRunRule{}};
  for (int firstBand : {12, 18, 21, 22, 23}) rules.push_back({0, 0, firstBand});
  rules.push_back({0, 1, 22});
  tDesignResult best, bestWithRuns;
  tRunRule bestRule;
  best.bits = bestWithRuns.bits = INFINITY;
  for (const tRunRule& rule : rules) {
    tDesignResult r = designWith(profile, gather(profile, sections, rule), rule);
    if (rule.maxSum >= 0 && r.bits < bestWithRuns.bits) bestWithRuns = r;
    if (r.bits < best.bits) {
      best = r;
      bestRule = rule;
    }
  }
  // When no context gains from runs, the run table still gets the statistics of the rule that
  // used it best, so it stays a fitting table for streams of other selections.
  if (bestRule.maxSum < 0) best.design.counts[kA96RunTable] = bestWithRuns.design.counts[kA96RunTable];
  if (log) {
    std::fprintf(log, "profile %d: %.0f coefficients, %.4f bits each (signs aside); ", profile, coefficients,
                 best.bits / coefficients);
    if (bestRule.maxSum < 0) std::fprintf(log, "no run table\n");
    else std::fprintf(log, "runs where sum <= %d, previous <= %d, band >= %d\n", bestRule.maxSum,
                      bestRule.maxPrevious, bestRule.firstBand);
    int uses[kA96Tables] = {};
    for (uint8_t t : best.design.selection) uses[t]++;
    std::fprintf(log, "  contexts per table:");
    for (int t = 0; t < kA96Tables; t++) std::fprintf(log, " %d", uses[t]);
    std::fprintf(log, "\n");
    for (int t = 0; t < kA96Tables; t++) {
      std::vector<int> f = normaliseCounts(best.design.counts[size_t(t)]);
      std::fprintf(log, "  table %d:", t);
      for (int v : f) std::fprintf(log, " %d", v);
      std::fprintf(log, "\n");
    }
  }
  return best.design;
}

}  // namespace dustup::a96tables
