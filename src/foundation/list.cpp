/*
 * Converts integer lists to and from bracketed text. parseIntList scans once, counting the
 * characters of the current number, and cuts it out when a comma or the closing bracket arrives.
 */
#include "foundation/list.h"

#include "foundation/utils.h"

namespace dustup {

void parseIntList(tIntList& list, const std::string& text) {
  list.clear();
  int32_t n = 0;  // length of the number being collected
  for (size_t i = 0; i < text.size(); i++) {
    const char c = text[i];
    if (uint8_t(c) < 32 || c == '+' || !(c == ' ' || c == '[' || c == '-' || c == ',' || c == ']' || (c >= '0' && c <= '9')))
      raiseError(std::string("Invalid character \"") + c + "\" in tIntList string: " + text);
    if (c == ' ' || c == '[') continue;
    if (c == '-') {
      if (n != 0) raiseError("Invalid tIntList string: " + text);
      n = 1;
    } else if (c >= '0' && c <= '9') {
      n++;
    } else if (c == ',') {
      if (n == 0) raiseError("Invalid tIntList string: " + text);
      // In "[12,-3]" the comma is at index 3 with n = 2, so the number starts at index 1: "12".
      list.add(int32_t(strToInt(text.substr(i - size_t(n), size_t(n)))));
      n = 0;
    } else {  // ']'
      if (i + 1 != text.size()) raiseError("Found characters after ]: " + text);
      // With n at 0 nothing is added, so "[]" gives an empty list and "[1,]" is accepted.
      if (n > 0) list.add(int32_t(strToInt(text.substr(i - size_t(n), size_t(n)))));
      return;
    }
  }
  raiseError("String missing ]: " + text);
}

std::string intListText(const tInt32s& values, int32_t maxIndex) {
  std::string text = "[";
  for (size_t i = 0; i < values.size(); i++) {
    // maxIndex is an index, not a count: with 1, the values 1, 2, 3 become "[1,2,...]".
    if (int32_t(i) > maxIndex) {
      text += "...,";
      break;
    }
    text += intToStr(values[i]) + ",";
  }
  if (text.back() == ',') text.pop_back();
  return text + "]";
}

}  // namespace dustup
