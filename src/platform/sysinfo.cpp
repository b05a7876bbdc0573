/*
 * Answers questions about the host from the C library, giving an empty string or a fixed text
 * instead of an error; the range locks do nothing and report success.
 */
#include "platform/sysinfo.h"

#include <sys/utsname.h>

#include <cstdlib>

namespace dustup::platform {

std::string getEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? std::string(value) : std::string();
}

std::string hostDescription() {
  utsname name{};
  if (uname(&name) != 0) return "unknown host";
  return std::string(name.sysname) + " " + name.release + " " + name.machine;
}

bool lockRange(const void*, const void*) { return true; }
bool unlockRange(const void*, const void*) { return true; }

}  // namespace dustup::platform
