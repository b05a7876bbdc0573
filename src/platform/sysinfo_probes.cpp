// The memory and processor figures of a Linux host: /proc/meminfo, the allocator's own figures,
// the processor's feature bits and the umask.
#include "platform/sysinfo.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace dustup::platform {

namespace {

// A "Name:   123 kB" line of /proc/meminfo in bytes, 0 when absent.
uint64_t meminfoBytes(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // The colon must follow the key directly, so a longer name with the same beginning does not
    // match.
    if (line.compare(0, key.size(), key) != 0 || line.size() <= key.size() || line[key.size()] != ':') continue;
    // strtoull skips the padding and stops at the unit: "MemTotal:   2048 kB" gives 2048 * 1024 =
    // 2097152.
    return std::strtoull(line.c_str() + key.size() + 1, nullptr, 10) * 1024;
  }
  return 0;
}

}  // namespace

tMemoryFigures memoryFigures() {
  tMemoryFigures m;
  const long page = sysconf(_SC_PAGESIZE);
  if (page > 0) m.pageSize = uint64_t(page);
  std::ifstream file("/proc/meminfo");
  std::stringstream text;
  text << file.rdbuf();
  m.totalPhysical = meminfoBytes(text.str(), "MemTotal");
  m.freePhysical = meminfoBytes(text.str(), "MemAvailable");
  if (m.freePhysical == 0) m.freePhysical = meminfoBytes(text.str(), "MemFree");
  // Without a readable /proc/meminfo both lookups give 0; the total then comes from the page
  // count, which needs pageSize set above.
  if (m.totalPhysical == 0) {
    const long pages = sysconf(_SC_PHYS_PAGES);
    if (pages > 0) m.totalPhysical = uint64_t(pages) * m.pageSize;
  }
  const struct mallinfo2 heap = mallinfo2();
  // uordblks leaves out the blocks malloc maps separately, so hblkhd adds them.
  m.heapUsed = heap.uordblks + heap.hblkhd;
  m.heapFree = heap.fordblks;
  return m;
}

uint32_t fileCreationMask() {
  // The mask can only be read by setting it, hence the second call to put it back.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

bool hasVectorUnit() { return __builtin_cpu_supports("sse2"); }

#if defined(__x86_64__)
bool hasAvx2() {
  // Fills the feature data the next line reads, which a start-up constructor would otherwise do,
  // perhaps later than this call.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
bool hasBmi2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("bmi2");
}
#else
bool hasAvx2() { return false; }
bool hasBmi2() { return false; }
#endif

}  // namespace dustup::platform
