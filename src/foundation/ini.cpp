/*
 * Reads and writes key=value lines. The typed reads go through readValue, which pulls lines by way
 * of nextKeyLine, nextContentLine and readLine and so moves the shared lineIndex forward; keys
 * must be asked for in the order they stand in the text. The peek methods look at the current line
 * without moving. On the writing side the typed methods format a line and leave the stream to
 * writeLine.
 */
#include "foundation/ini.h"

#include "foundation/debug.h"
#include "foundation/text_file.h"
#include "foundation/utils.h"

namespace dustup {

tIniReader tIniReader::fromText(const std::string& text) {
  tTextFile file;
  splitTextLines(tBytes(text.begin(), text.end()), file);
  tStrings lines;
  for (const tFastString& line : file.lines) lines.push_back(line.toString());
  return tIniReader(lines);
}

std::string tIniReader::readLine() { return trim(lines.get(lineIndex++)); }

std::string tIniReader::nextContentLine() {
  while (!atEnd()) {
    const std::string line = readLine();
    if (!line.empty() && line[0] != '#') return line;
  }
  // Blank lines are skipped above, so an empty result can only mean the end; nextKeyLine and
  // readValue rely on this.
  return "";
}

std::string tIniReader::nextKeyLine() {
  for (;;) {
    const std::string line = nextContentLine();
    if (line.empty() || line[0] != '[') return line;
    // Drops the first and last characters: "[video]" gives "video", and a lone "[" gives an empty
    // name.
    section = line.size() >= 2 ? line.substr(1, line.size() - 2) : "";
  }
}

std::string tIniReader::readValue(const std::string& key) {
  const std::string wanted = lowerCase(key);
  for (;;) {
    const std::string line = nextKeyLine();
    if (line.empty()) raiseError("INI file missing key \"" + key + "\".");
    std::string name, value;
    // A line that does not match is already consumed, so its key cannot be read afterwards unless
    // lineIndex is set back.
    if (splitAt(line, '=', name, value) && lowerCase(trim(name)) == wanted) return trim(value);
  }
}

std::string tIniReader::readString(const std::string& key) {
  const std::string value = readValue(key);
  // The size test comes first: a lone quote would pass as both front and back, and an empty string
  // has neither.
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') raiseError("Invalid string format");
  return value.substr(1, value.size() - 2);
}

tInt32s tIniReader::readIntList(const std::string& key) {
  tIntList list;
  parseIntList(list, readValue(key));
  return list.items;
}

std::array<int32_t, 4> tIniReader::readRect(const std::string& key) {
  const tInt32s values = readIntList(key);
  // Numbers past the fourth are ignored.
  if (values.size() < 4) raiseError("Invalid rect for key \"" + key + "\": expected 4 numbers");
  return {values[0], values[1], values[2], values[3]};
}

std::string tIniReader::peekLine() const { return atEnd() ? "" : trim(lines.get(lineIndex)); }

std::string tIniReader::peekKey() const {
  const std::string line = peekLine();
  const size_t eq = line.find('=');
  return trim(eq == std::string::npos ? line : line.substr(0, eq));
}

void tIniWriter::writeLine(const std::string& line) {
  const std::string text = line + "\r\n";
  out.writeBlock(text.data(), uint32_t(text.size()));
}

void tIniWriter::writeString(const std::string& key, const std::string& value) {
  writeLine(format("%s=\"%s\"", {key, value}));
}

void tIniWriter::writeIntList(const std::string& key, const tInt32s& values) {
  writeLine(format("%s=%s", {key, intListText(values, 16)}));
}

void tIniWriter::writeRect(const std::string& key, const std::array<int32_t, 4>& rect) {
  writeIntList(key, tInt32s(rect.begin(), rect.end()));
}

}  // namespace dustup
