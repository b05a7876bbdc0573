#pragma once
// Integer and string lists with a start/end window over their array, and the string map that
// finds objects by name.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/debug.h"
#include "foundation/types.h"

namespace dustup {

// The window [start, end) over items. A list whose window covers the whole array is trivial;
// only trivial lists can grow.
template <typename T>
struct tWindowList {
  int32_t start = 0;
  int32_t end = 0;
  std::vector<T> items;

  void clear() {
    start = 0;
    end = 0;
    items.clear();
    items.shrink_to_fit();
  }
  int32_t count() const { return end - start; }
  bool trivial() const { return start == 0 && end == int32_t(items.size()); }
  void add(const T& value) {
    if (!trivial())
      raiseErrorFmt("Tried to append to a non-trival slice. (%d, %d) length:%d ", {start, end, count()});
    items.push_back(value);
    end++;
  }
  // A negative index counts from the window's end (-1 is the last element). No range check.
  const T& get(int32_t index) const { return items[size_t(index >= 0 ? start + index : end + index)]; }
};

using tIntList = tWindowList<int32_t>;

struct tEnumerator {
  int32_t index = -1;
  const tStrings* items = nullptr;
  bool moveNext() { return ++index <= int32_t(items->size()) - 1; }
  const std::string& current() const { return (*items)[size_t(index)]; }
};

struct tStringList : tWindowList<std::string> {
  void fromArray(const tStrings& strings) {
    clear();
    for (const std::string& s : strings) add(s);
  }
  // Walks the whole underlying array, not only the window.
  tEnumerator getEnumerator() const { return tEnumerator{-1, &items}; }
};

// Reads the text form "[1, 2,-3]" into the list.
void parseIntList(tIntList& list, const std::string& text);
// "[1,2,3]"; values past maxIndex are replaced by one "...".
std::string intListText(const tInt32s& values, int32_t maxIndex);

// Names to objects, in insertion order; the map does not own its values.
template <typename T>
class tStringMap {
 public:
  tStrings keys;
  std::vector<T*> values;

  T* get(const std::string& key) const {
    const int32_t i = indexOf(key);
    if (i < 0) throw tValueError("Key not found \"" + key + "\"");
    return values[size_t(i)];
  }
  void set(const std::string& key, T* value) {
    const int32_t i = indexOf(key);
    if (i >= 0) {
      values[size_t(i)] = value;
      return;
    }
    keys.push_back(key);
    values.push_back(value);
  }
  bool contains(const std::string& key) const { return indexOf(key) >= 0; }
  T* getOrDefault(const std::string& key, T* fallback) const {
    const int32_t i = indexOf(key);
    return i < 0 ? fallback : values[size_t(i)];
  }
  std::unique_ptr<tStringMap> clone() const {
    auto copy = std::make_unique<tStringMap>();
    for (size_t i = 0; i < keys.size(); i++) copy->set(keys[i], values[i]);
    return copy;
  }
  std::string keysText() const {
    std::string text = "[";
    for (const std::string& k : keys) text += "'" + k + "',";
    return text + "]";
  }
  int32_t count() const { return int32_t(keys.size()); }

 private:
  int32_t indexOf(const std::string& key) const {
    for (size_t i = 0; i < keys.size(); i++)
      if (keys[i] == key) return int32_t(i);
    return -1;
  }
};

}  // namespace dustup
