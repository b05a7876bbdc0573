/*
 * Keeps a conversion from overwriting its own input and turns a failed write into an exception;
 * the check belongs before the write.
 */
#include "output_file.h"

#include <filesystem>
#include <system_error>

#include "foundation/debug.h"
#include "platform/files.h"

namespace dustup {

void refuseSameFile(const std::string& in, const std::string& out) {
  std::error_code ec;
  // With an error_code, equivalent returns false instead of throwing, so an output that does not
  // exist yet passes.
  if (std::filesystem::equivalent(in, out, ec)) throw tUserError(out + ": is the input file; the output must be another file");
}

void writeOutput(const std::string& out, const void* data, size_t size) {
  std::string error;
  if (!platform::writeWholeFile(out, data, size, error)) throw tIOError(out + ": " + error);
}

}  // namespace dustup
