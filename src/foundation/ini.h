#pragma once
// The key=value configuration text that objects describe themselves in: a reader that walks the
// lines forward (keys compare ignoring case, values are trimmed) and a writer of such lines.
#include <array>
#include <cstdint>
#include <string>

#include "foundation/list.h"
#include "foundation/stream.h"

namespace dustup {

class tIniReader {
 public:
  tStringList lines;
  int32_t lineIndex = 0;
  std::string section;

  tIniReader() = default;
  explicit tIniReader(const tStrings& textLines) { lines.fromArray(textLines); }
  // Lines of a text (CR LF, LF or CR between them).
  static tIniReader fromText(const std::string& text);

  bool atEnd() const { return lineIndex >= lines.count(); }
  std::string readLine();
  // The next line that is neither empty nor a "#" comment; empty at the end.
  std::string nextContentLine();
  // Like nextContentLine, passing over "[section]" headers (which set `section`).
  std::string nextKeyLine();
  // Reads forward to the key's line; the search never goes back.
  std::string readValue(const std::string& key);
  // A value in double quotes, without them.
  std::string readString(const std::string& key);
  tInt32s readIntList(const std::string& key);
  std::array<int32_t, 4> readRect(const std::string& key);
  std::string peekLine() const;
  std::string peekKey() const;
};

class tIniWriter {
 public:
  // Lines go to the stream, each ended by CR LF.
  explicit tIniWriter(tStream& target) : out(target) {}
  void writeLine(const std::string& line);
  void writeString(const std::string& key, const std::string& value);
  void writeIntList(const std::string& key, const tInt32s& values);
  void writeRect(const std::string& key, const std::array<int32_t, 4>& rect);

 private:
  tStream& out;
};

}  // namespace dustup
