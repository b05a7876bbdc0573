/*
 * Turns failures of the platform's file calls, which come back as a false result and an error
 * string, into exceptions that carry the output's name, so callers need not check return values.
 */
#include "output_file.h"

#include <filesystem>
#include <system_error>

#include "foundation/debug.h"

namespace dustup {

void refuseSameFile(const std::string& in, const std::string& out) {
  std::error_code ec;
  // The ec overload reports failure without a filesystem exception: an output that does not exist
  // yet gives false and passes.
  if (std::filesystem::equivalent(in, out, ec)) throw tUserError(out + ": is the input file; the output must be another file");
}

void writeOutput(const std::string& out, const void* data, size_t size) {
  std::string error;
  if (!platform::writeWholeFile(out, data, size, error)) throw tIOError(out + ": " + error);
}

tOutputFile::tOutputFile(const std::string& out) : name_(out) {
  std::string error;
  if (!file_.open(out, error)) throw tIOError(name_ + ": " + error);
}

void tOutputFile::write(const void* data, size_t size) {
  std::string error;
  if (!file_.write(data, size, error)) throw tIOError(name_ + ": " + error);
}

void tOutputFile::commit() {
  std::string error;
  if (!file_.commit(error)) throw tIOError(name_ + ": " + error);
}

}  // namespace dustup
