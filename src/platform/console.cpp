/*
 * Writes text either to a sink or to standard output, adding colour escapes when output goes to a
 * terminal. Setting an attribute sends nothing; it clears attributeSent when the value changes,
 * and the next write emits the escape. Consecutive writes in one colour thus share a single
 * escape.
 */
#include "platform/console.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace dustup::platform {

namespace {

uint8_t currentAttribute = 7;
bool attributeSent = false;  // whether the terminal shows currentAttribute already
tConsoleSink sink;

bool colourOutput() {
  static const bool isTerminal = isatty(STDOUT_FILENO) == 1;
  return !sink && isTerminal;
}

// PC colour order (blue = 1, red = 4) to ANSI order (red = 1, blue = 4).
constexpr int kAnsiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void emit(std::string_view text) {
  if (sink) {
    sink(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void sendAttribute() {
  if (!colourOutput() || attributeSent) return;
  const int fg = currentAttribute & 15, bg = (currentAttribute >> 4) & 15;
  // Attribute 0x1E has foreground 14, giving 90 + 3 = 93, and background 1, giving 40 + 4 = 44;
  // bit 3 picks the bright range.
  const int fgCode = (fg & 8 ? 90 : 30) + kAnsiOrder[fg & 7];
  const int bgCode = (bg & 8 ? 100 : 40) + kAnsiOrder[bg & 7];
  emit("\x1b[0;" + std::to_string(fgCode) + ";" + std::to_string(bgCode) + "m");
  attributeSent = true;
}

}  // namespace

void consoleSetAttribute(uint8_t attribute) {
  if (attribute != currentAttribute) attributeSent = false;
  currentAttribute = attribute;
}

uint8_t consoleAttribute() { return currentAttribute; }

void consoleSetForeground(uint8_t colour) {
  consoleSetAttribute(uint8_t((currentAttribute & 0xF0) | (colour & 15)));
}

void consoleWrite(std::string_view text) {
  sendAttribute();
  emit(text);
}

void consoleWriteLine(std::string_view text) {
  // An empty line shows no glyphs, so it needs no colour.
  if (!text.empty()) sendAttribute();
  emit(text);
  // Reset before the line break so a coloured background does not paint the next line.
  if (colourOutput()) {
    emit("\x1b[0m");
    attributeSent = false;
  }
  emit("\n");
  if (!sink) std::fflush(stdout);
}

void consoleClear() {
  if (!colourOutput()) return;
  sendAttribute();
  emit("\x1b[2J\x1b[H");
  std::fflush(stdout);
}

void setConsoleSink(tConsoleSink newSink) {
  sink = std::move(newSink);
  // The terminal's colour is not tracked across a switch, so the next write sends it again.
  attributeSent = false;
}

}  // namespace dustup::platform
