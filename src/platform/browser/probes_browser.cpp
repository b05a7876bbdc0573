// The memory and processor figures in a browser: the WebAssembly memory and what may grow into
// it stand for the physical memory, the allocator gives its own figures; the vector unit is the
// 128-bit SIMD the build was made for, and there is nothing wider; new files' permissions.
#include <emscripten/heap.h>
#include <malloc.h>

#include "platform/sysinfo.h"

namespace dustup::platform {

tMemoryFigures memoryFigures() {
  tMemoryFigures m;
  m.pageSize = 65536;
  m.totalPhysical = emscripten_get_heap_max();
  const struct mallinfo heap = mallinfo();
  m.heapUsed = uint64_t(heap.uordblks);
  m.heapFree = uint64_t(heap.fordblks);
  m.freePhysical = m.totalPhysical - emscripten_get_heap_size() + m.heapFree;
  return m;
}

// The page's files have no umask: emscripten's answers 0777, which would make every new file
// unreadable. Files are made as a desktop makes them.
uint32_t fileCreationMask() { return 022; }

#if defined(__wasm_simd128__)
bool hasVectorUnit() { return true; }
#else
bool hasVectorUnit() { return false; }
#endif
bool hasAvx2() { return false; }
bool hasBmi2() { return false; }

}  // namespace dustup::platform
