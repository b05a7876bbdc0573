#pragma once
// Benchmark inputs that look like what users have, made at run time from a seed: prose from a
// generated vocabulary (short matches), a sorted word list one word a line, source-code-like
// text, log lines, an executable-like byte mix, archive-like mixes of members (documentation;
// text, samples and compressed payloads), a photo-like picture (smooth noise with fine detail)
// and a flat interface-like one.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "foundation/types.h"
#include "graphics/graph32.h"

namespace dustup::bench {

// A vocabulary of pronounceable words drawn with a Zipf-like law, in sentences with
// punctuation, capitals, numbers and line breaks: matches are mostly a word or two long.
inline tBytes proseText(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  const char* onsets[] = {"b", "c", "d", "f", "g", "h", "l", "m", "n", "p", "r", "s", "t", "v", "w",
                          "st", "tr", "pl", "ch", "sh", "th", "gr", "br", ""};
  const char* vowels[] = {"a", "e", "i", "o", "u", "ea", "ou", "ai", "y"};
  const char* codas[] = {"", "", "n", "r", "s", "t", "l", "nd", "st", "ng", "ck", "m"};
  std::vector<std::string> words(6000);
  for (std::string& w : words) {
    int syllables = 1 + int(rng() % 3);
    for (int s = 0; s < syllables; s++) {
      w += onsets[rng() % std::size(onsets)];
      w += vowels[rng() % std::size(vowels)];
      w += codas[rng() % std::size(codas)];
    }
  }
  // Zipf: the k-th word has weight 1 / (k + 1).
  std::vector<double> weights(words.size());
  for (size_t k = 0; k < weights.size(); k++) weights[k] = 1.0 / double(k + 1);
  std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
  tBytes out;
  out.reserve(n + 64);
  bool capital = true;
  int line = 0;
  while (out.size() < n) {
    std::string w = rng() % 40 == 0 ? std::to_string(rng() % 2000) : words[pick(rng)];
    if (capital) w[0] = char(std::toupper(static_cast<unsigned char>(w[0])));
    capital = false;
    out.insert(out.end(), w.begin(), w.end());
    line += int(w.size()) + 1;
    uint32_t r = rng() % 100;
    if (r < 7) {
      out.push_back('.');
      capital = true;
    } else if (r < 13) {
      out.push_back(',');
    }
    if (line > 72) {
      out.push_back('\n');
      line = 0;
      if (rng() % 6 == 0) out.push_back('\n');
    } else {
      out.push_back(' ');
    }
  }
  out.resize(n);
  return out;
}

// A pronounceable word of one to `maxSyllables` syllables.
inline std::string madeUpWord(std::mt19937& rng, int maxSyllables) {
  static const char* const onsets[] = {"b", "c", "d", "f", "g", "h", "l", "m", "n", "p", "r", "s", "t", "v",
                                       "w", "st", "tr", "pl", "ch", "sh", "th", "gr", "br", "k", "j", ""};
  static const char* const vowels[] = {"a", "e", "i", "o", "u", "ea", "ou", "ai", "y", "io"};
  static const char* const codas[] = {"", "", "n", "r", "s", "t", "l", "nd", "st", "ng", "ck", "m", "x"};
  std::string w;
  const int syllables = 1 + int(rng() % uint32_t(maxSyllables));
  for (int s = 0; s < syllables; s++) {
    w += onsets[rng() % std::size(onsets)];
    w += vowels[rng() % std::size(vowels)];
    w += codas[rng() % std::size(codas)];
  }
  return w;
}

// A word list: many distinct words, one per line, sorted, some with their inflected forms after
// them, as a spelling dictionary has them. Matches are short and mostly a shared prefix with the
// line before.
inline tBytes wordList(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::set<std::string> words;
  static const char* const endings[] = {"s", "ed", "ing", "er", "ly", "ness", "'s"};
  size_t bytes = 0;
  while (bytes < n) {
    std::string w = madeUpWord(rng, 4);
    if (rng() % 8 == 0) w[0] = char(std::toupper(static_cast<unsigned char>(w[0])));
    if (words.insert(w).second) bytes += w.size() + 1;
    for (const char* e : endings) {
      if (rng() % 4 != 0) continue;
      if (words.insert(w + e).second) bytes += w.size() + std::strlen(e) + 1;
    }
  }
  tBytes out;
  out.reserve(bytes);
  for (const std::string& w : words) {
    out.insert(out.end(), w.begin(), w.end());
    out.push_back('\n');
  }
  out.resize(n);
  return out;
}

// Source-code-like text: functions of indented statements over a vocabulary of identifiers,
// keywords, operators, numbers, calls and comments.
inline tBytes sourceCode(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> names(900);
  for (std::string& name : names) {
    name = madeUpWord(rng, 2);
    if (rng() % 2) {
      std::string part = madeUpWord(rng, 2);
      part[0] = char(std::toupper(static_cast<unsigned char>(part[0])));
      name += part;
    }
  }
  static const char* const types[] = {"int", "uint32_t", "size_t", "const char*", "bool", "double", "auto"};
  static const char* const ops[] = {" + ", " - ", " * ", " / ", " & ", " | ", " << ", " >> ", " == ", " < "};
  auto name = [&]() -> const std::string& { return names[std::min(uint32_t(rng() % 1200), uint32_t(names.size() - 1))]; };
  std::string out;
  out.reserve(n + 256);
  while (out.size() < n) {
    out += "// " + name() + " " + name() + " the " + name() + ".\n";
    out += std::string(types[rng() % 7]) + " " + name() + "(" + types[rng() % 7] + " " + name() + ", " +
           types[rng() % 7] + " " + name() + ") {\n";
    const int statements = 3 + int(rng() % 18);
    int depth = 1;
    for (int i = 0; i < statements; i++) {
      const std::string indent(size_t(2 * depth), ' ');
      switch (rng() % 6) {
        case 0:
          out += indent + "if (" + name() + ops[rng() % 10] + std::to_string(rng() % 64) + ") {\n";
          if (depth < 4) depth++;
          break;
        case 1:
          out += indent + "for (size_t i = 0; i < " + name() + ".size(); i++) " + name() + "[i] = " + name() + ";\n";
          break;
        case 2:
          out += indent + name() + "(" + name() + ", " + name() + ");\n";
          break;
        case 3:
          if (depth > 1) {
            depth--;
            out += std::string(size_t(2 * depth), ' ') + "}\n";
            break;
          }
          [[fallthrough]];
        default:
          out += indent + types[rng() % 7] + " " + name() + " = " + name() + ops[rng() % 10] + name() + ";\n";
      }
    }
    while (depth > 1) out += std::string(size_t(2 * --depth), ' ') + "}\n";
    out += "  return " + name() + ";\n}\n\n";
  }
  out.resize(n);
  return tBytes(out.begin(), out.end());
}

// Log lines: a timestamp that moves on, a level, a module, a message from a few dozen templates
// with numbers, names and addresses filled in.
inline tBytes logLines(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  static const char* const levels[] = {"INFO", "INFO", "INFO", "DEBUG", "DEBUG", "WARN", "ERROR"};
  std::vector<std::string> modules(40), templates(60);
  for (std::string& m : modules) m = madeUpWord(rng, 3);
  for (std::string& t : templates) {
    const int words = 3 + int(rng() % 7);
    for (int i = 0; i < words; i++) t += (i ? " " : "") + (rng() % 4 == 0 ? std::string("%") : madeUpWord(rng, 2));
  }
  uint64_t ms = 1700000000000ull;
  std::string out;
  out.reserve(n + 256);
  char stamp[64];
  while (out.size() < n) {
    ms += rng() % 900;
    const uint64_t s = ms / 1000;
    std::snprintf(stamp, sizeof stamp, "2026-%02u-%02u %02u:%02u:%02u.%03u ", unsigned(1 + s / 2592000 % 12),
                  unsigned(1 + s / 86400 % 28), unsigned(s / 3600 % 24), unsigned(s / 60 % 60), unsigned(s % 60),
                  unsigned(ms % 1000));
    out += stamp;
    out += levels[rng() % 7];
    out += " [" + modules[rng() % modules.size()] + "] ";
    for (char c : templates[std::min(uint32_t(rng() % 80), uint32_t(templates.size() - 1))]) {
      if (c != '%') {
        out += c;
        continue;
      }
      switch (rng() % 3) {
        case 0: out += std::to_string(rng() % 100000); break;
        case 1: out += "10.0." + std::to_string(rng() % 4) + "." + std::to_string(rng() % 256); break;
        default: out += modules[rng() % modules.size()];
      }
    }
    out += '\n';
  }
  out.resize(n);
  return tBytes(out.begin(), out.end());
}

// Machine-code-like bytes: instructions from a skewed opcode set with register bytes, small
// displacements, 32-bit immediates and relative calls to a few hundred targets; between
// functions alignment padding; at the end a string table and a relocation-like table.
inline tBytes executableMix(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  const uint8_t common[] = {0x8B, 0x89, 0x83, 0x48, 0x0F, 0x85, 0x74, 0x75, 0xE8, 0xC3, 0x55, 0x5D, 0x50,
                            0x51, 0x31, 0x01, 0x29, 0x39, 0x3B, 0x8D, 0xFF, 0xC7, 0x66, 0xEB, 0x90};
  std::vector<uint32_t> targets(300);
  for (uint32_t& t : targets) t = rng() % uint32_t(n);
  std::vector<uint32_t> constants(64);
  for (uint32_t& c : constants) c = rng() % 5 == 0 ? rng() : rng() % 4096;
  tBytes out;
  out.reserve(n + 64);
  const size_t codeEnd = n * 3 / 4;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
  };
  while (out.size() < codeEnd) {
    // One function: a prologue, a body, an epilogue, padding to 16.
    out.insert(out.end(), {0x55, 0x48, 0x89, 0xE5});
    int instructions = 5 + int(rng() % 60);
    for (int i = 0; i < instructions; i++) {
      uint8_t op = common[std::min<size_t>(rng() % 40, std::size(common) - 1)];
      out.push_back(op);
      switch (op) {
        case 0xE8: put32(targets[rng() % targets.size()] - uint32_t(out.size())); break;
        case 0x74: case 0x75: case 0xEB: out.push_back(uint8_t(rng() % 64)); break;
        case 0xC7: out.push_back(uint8_t(0x45 + 8 * (rng() % 3))); out.push_back(uint8_t(-4 * int(rng() % 8)));
                   put32(constants[rng() % constants.size()]); break;
        case 0x0F: out.push_back(uint8_t(0x84 + rng() % 2)); put32(rng() % 512); break;
        default: out.push_back(uint8_t(0xC0 + rng() % 64)); if (rng() % 3 == 0) out.push_back(uint8_t(-8 * int(rng() % 6)));
      }
    }
    out.insert(out.end(), {0x5D, 0xC3});
    while (out.size() % 16 != 0) out.push_back(rng() % 2 ? 0x90 : 0xCC);
  }
  const char* names[] = {"init", "update", "draw", "free", "alloc", "read", "write", "open", "close", "error"};
  const char* parts[] = {"Tank", "Sound", "Frame", "Page", "Stream", "Terrain", "Sprite", "Timer"};
  while (out.size() < n * 7 / 8) {
    std::string s = std::string(names[rng() % 10]) + parts[rng() % 8] + (rng() % 2 ? "Ex" : "");
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
  }
  uint32_t address = 0x1000;
  while (out.size() < n) {
    address += 4 * (1 + rng() % 8);
    put32(address);
    put32(uint32_t(3 + rng() % 2));
  }
  out.resize(n);
  return out;
}

// A tar-like archive of n bytes: members of minSize to minSize + spread bytes, each after a
// 512-byte header and padded to 512 bytes. member(rng, index, size, body) fills the body and
// returns the member's name.
template <class tMember>
inline tBytes archiveOf(size_t n, uint32_t seed, size_t minSize, uint32_t spread, tMember member) {
  std::mt19937 rng(seed);
  tBytes out;
  out.reserve(n + 1024);
  for (int index = 0; out.size() < n; index++) {
    const size_t size = minSize + rng() % spread;
    tBytes body;
    const std::string name = member(rng, index, size, body);
    body.resize(size);
    tBytes header(512, 0);
    std::copy(name.begin(), name.end(), header.begin());
    std::string fields = "0000644 0001750 0001750 " + std::to_string(size) + " 14512341234 ustar  user";
    std::copy(fields.begin(), fields.end(), header.begin() + 100);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), body.begin(), body.end());
    while (out.size() % 512 != 0) out.push_back(0);
  }
  out.resize(n);
  return out;
}

// An archive of documentation: members of prose, source code, logs and word lists.
inline tBytes documentationArchive(size_t n, uint32_t seed) {
  return archiveOf(n, seed, 1000, 60000, [](std::mt19937& rng, int index, size_t size, tBytes& body) {
    static const char* const suffixes[] = {".txt", ".html", ".c", ".log", ".dic"};
    const uint32_t kind = rng() % 5;
    body = kind < 2 ? proseText(size, rng()) : kind == 2 ? sourceCode(size, rng())
                                             : kind == 3 ? logLines(size, rng()) : wordList(size, rng());
    return "usr/share/doc/part" + std::to_string(index) + suffixes[kind];
  });
}

// An archive of prose, already-compressed (random) payloads, 16-bit sample-like tables and
// small records.
inline tBytes archiveMix(size_t n, uint32_t seed) {
  return archiveOf(n, seed, 2000, 30000, [](std::mt19937& rng, int index, size_t size, tBytes& body) {
    const std::string name = "data/member" + std::to_string(index) + (rng() % 2 ? ".txt" : ".bin");
    switch (rng() % 4) {
      case 0: body = proseText(size, rng()); break;
      case 1: for (size_t i = 0; i < size; i++) body.push_back(uint8_t(rng())); break;
      case 2: {
        double phase = 0;
        for (size_t i = 0; i + 1 < size; i += 2) {
          phase += 0.01 + 0.002 * double(rng() % 10);
          int16_t v = int16_t(8000 * std::sin(phase) + double(int(rng() % 200) - 100));
          body.push_back(uint8_t(v));
          body.push_back(uint8_t(uint16_t(v) >> 8));
        }
        break;
      }
      default:
        for (size_t i = 0; i < size; i += 16) {
          uint32_t id = uint32_t(i / 16), value = rng() % 1000;
          for (uint32_t v : {id, value, 0u, uint32_t(rng() % 4)})
            for (int k = 0; k < 4; k++) body.push_back(uint8_t(v >> (8 * k)));
        }
    }
    return name;
  });
}

// Value noise over a grid of `cell` pixels, smoothly interpolated.
class tValueNoise {
 public:
  tValueNoise(int w, int h, int cell, uint32_t seed) : cell(cell), cols(w / cell + 2) {
    std::mt19937 rng(seed);
    values.resize(size_t(cols) * size_t(h / cell + 2));
    for (float& v : values) v = float(rng() % 1000) / 1000.0f;
  }
  float at(int x, int y) const {
    const int cx = x / cell, cy = y / cell;
    const float fx = smooth(float(x % cell) / float(cell)), fy = smooth(float(y % cell) / float(cell));
    auto v = [&](int i, int j) { return values[size_t(j) * size_t(cols) + size_t(i)]; };
    const float top = v(cx, cy) + (v(cx + 1, cy) - v(cx, cy)) * fx;
    const float bottom = v(cx, cy + 1) + (v(cx + 1, cy + 1) - v(cx, cy + 1)) * fx;
    return top + (bottom - top) * fy;
  }

 private:
  static float smooth(float t) { return t * t * (3 - 2 * t); }
  int cell, cols;
  std::vector<float> values;
};

// Photo-like: broad shapes of light and colour from several octaves of noise, a soft shading
// gradient and per-pixel grain (the fine detail a camera leaves), opaque.
inline std::unique_ptr<tPage> photoPicture(int w, int h, uint32_t seed) {
  auto page = std::make_unique<tPage>(w, h, true);
  tValueNoise broad(w, h, 97, seed), mid(w, h, 23, seed + 1), fine(w, h, 5, seed + 2), hue(w, h, 151, seed + 3);
  std::mt19937 rng(seed + 4);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      const float l = 0.55f * broad.at(x, y) + 0.3f * mid.at(x, y) + 0.15f * fine.at(x, y);
      const float t = hue.at(x, y);
      const float shade = 0.7f + 0.3f * float(y) / float(h);
      auto channel = [&](float tint) {
        const int grain = int(rng() % 9) - 4;
        return uint8_t(std::clamp(int(255.0f * l * shade * tint) + grain, 0, 255));
      };
      page->pixels[size_t(y) * size_t(w) + size_t(x)] =
          tColor{channel(0.6f + 0.5f * t), channel(0.85f), channel(1.1f - 0.5f * t), 255};
    }
  }
  return page;
}

// Interface-like: a flat desktop colour, windows with title bars and borders, buttons with a
// one-pixel bevel and text-like glyph rows in a handful of colours.
inline std::unique_ptr<tPage> interfacePicture(int w, int h, uint32_t seed) {
  auto page = std::make_unique<tPage>(w, h, true);
  std::mt19937 rng(seed);
  auto fill = [&](int x0, int y0, int fw, int fh, tColor c) {
    for (int y = std::max(0, y0); y < std::min(h, y0 + fh); y++)
      for (int x = std::max(0, x0); x < std::min(w, x0 + fw); x++) page->pixels[size_t(y) * size_t(w) + size_t(x)] = c;
  };
  const tColor desk{112, 96, 64, 255}, face{212, 208, 200, 255}, title{128, 40, 10, 255}, text{0, 0, 0, 255},
      light{255, 255, 255, 255}, dark{128, 128, 128, 255};
  fill(0, 0, w, h, desk);
  for (int win = 0; win < 14; win++) {
    const int ww = 120 + int(rng() % 300), wh = 90 + int(rng() % 240);
    const int wx = int(rng() % uint32_t(std::max(1, w - ww))), wy = int(rng() % uint32_t(std::max(1, h - wh)));
    fill(wx, wy, ww, wh, dark);
    fill(wx, wy, ww - 1, wh - 1, light);
    fill(wx + 1, wy + 1, ww - 2, wh - 2, face);
    fill(wx + 3, wy + 3, ww - 6, 18, title);
    for (int ty = wy + 28; ty + 10 < wy + wh - 30; ty += 14) {
      // A row of glyph-like marks: short vertical and horizontal strokes.
      for (int tx = wx + 8; tx + 6 < wx + ww - 8; tx += 7) {
        if (rng() % 6 == 0) continue;
        const uint32_t g = rng();
        for (int k = 0; k < 9; k++)
          if (g >> k & 1) fill(tx + int(k % 3) * 2, ty + int(k / 3) * 3, 2, 3, text);
      }
    }
    const int bx = wx + ww - 80, by = wy + wh - 26;
    fill(bx, by, 70, 20, dark);
    fill(bx, by, 69, 19, light);
    fill(bx + 1, by + 1, 68, 18, face);
  }
  return page;
}

}  // namespace dustup::bench
