#pragma once
// How the converters write their output: never over their input, and never a part of a file.
#include <cstddef>
#include <string>

#include "platform/files.h"

namespace dustup {

// Raises tUserError when `out` names the file `in` (also through a link): the conversion would
// replace its input with the other format.
void refuseSameFile(const std::string& in, const std::string& out);
// Writes the bytes as the file `out` through platform::writeWholeFile (a full disk or a failed
// rename leaves nothing of the new file); raises tIOError "OUT: REASON" on failure.
void writeOutput(const std::string& out, const void* data, size_t size);

// The same for an output written piece by piece (platform::tAtomicFile): every step raises
// tIOError "OUT: REASON" on failure, and the file appears under its name only at commit.
class tOutputFile {
 public:
  explicit tOutputFile(const std::string& out);
  void write(const void* data, size_t size);
  void commit();

 private:
  std::string name_;
  platform::tAtomicFile file_;
};

}  // namespace dustup
