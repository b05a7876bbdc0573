/*
 * Reads a whole text file into one buffer and cuts it into line views that point into that buffer.
 * loadTextFile checks the size and the byte count, then hands the buffer to splitTextLines, which
 * scans it once and moves it into the record beside the views. The views are valid only while that
 * buffer lives.
 */
#include "foundation/text_file.h"

#include "foundation/debug.h"
#include "foundation/stream.h"

namespace dustup {

tFastString::tFastString(const char* start, size_t count) : text(start) {
  if (count > 65535) raiseErrorFmt("tFastString limit is %d characters, got %d.", {65535, int64_t(count)});
  length = uint16_t(count);
  head[0] = count > 0 ? start[0] : 0;
  head[1] = count > 1 ? start[1] : 0;
}

void splitTextLines(tBytes bytes, tTextFile& file) {
  file = tTextFile();
  const size_t n = bytes.size();
  const char* base = reinterpret_cast<const char*>(bytes.data());
  tFastStrings lines;
  // Guesses six bytes per line; the minimum of 8 makes sure that the later growth by a quarter
  // adds slots (8 becomes 10).
  size_t slots = n / 6 > 8 ? n / 6 : 8;
  lines.reserve(slots);
  size_t pos = 0;
  while (pos < n && bytes[pos] != 26) {
    size_t end = pos;
    while (end < n && bytes[end] != 10 && bytes[end] != 13 && bytes[end] != 26) end++;
    // The length field has 16 bits. Returning here leaves the record without bytes or lines, only
    // the flag.
    if (end - pos > 65535) {
      file.tooLong = true;
      return;
    }
    if (lines.size() == slots) {
      slots = slots * 5 / 4;
      lines.reserve(slots);
    }
    lines.emplace_back(base + pos, end - pos);
    pos = end;
    // CR LF counts as one line end, and a final line end adds no empty line.
    if (pos < n && bytes[pos] == 13) {
      pos++;
      if (pos < n && bytes[pos] == 10) pos++;
    } else if (pos < n && bytes[pos] == 10) {
      pos++;
    }
  }
  lines.shrink_to_fit();
  // Moving the vector keeps its buffer, so the views stay valid.
  file.bytes = std::move(bytes);
  file.lines = std::move(lines);
}

void loadTextFile(const std::string& fileName, tTextFile& file) {
  file = tTextFile();
  if (fileName.empty()) return;
  tFileHandle handle = openFile(fileName, 0);
  const uint64_t length = handle.length();
  if (length == 0) return;
  if (length > 0x7FFFFFFFu) raiseErrorFmt("File \"%s\" is too large to load into memory.", {fileName});
  tBytes bytes(length);
  const uint32_t got = handle.read(bytes.data(), uint32_t(length));
  handle.close();
  if (got != length)
    raiseErrorFmt(
        "Short read loading %s, got %d of %d bytes. Scanning what did arrive would give a plausible line count "
        "that is not this file's.",
        {fileName, got, int64_t(length)});
  splitTextLines(std::move(bytes), file);
}

}  // namespace dustup
