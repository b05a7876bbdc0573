#pragma once
// The text console: lines in one of the 16 text colours. An attribute holds the foreground in its
// low four bits and the background in its high four bits, as on the PC text screen. On a terminal
// the colours become ANSI escapes; when the output is not a terminal the text goes out plain.
#include <cstdint>
#include <functional>
#include <string_view>

namespace dustup::platform {

void consoleSetAttribute(uint8_t attribute);
uint8_t consoleAttribute();
// Keeps the background, sets the foreground (0..15).
void consoleSetForeground(uint8_t colour);
void consoleWrite(std::string_view text);
void consoleWriteLine(std::string_view text);
void consoleClear();

// Redirects console text (plain, without colour escapes) to `sink`; an empty sink restores the
// standard output. Tests capture what the program shows with it.
using tConsoleSink = std::function<void(std::string_view)>;
void setConsoleSink(tConsoleSink sink);

}  // namespace dustup::platform
