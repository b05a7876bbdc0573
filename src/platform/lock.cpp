/*
 * Keeps one recursive mutex for the whole process, created on first use.
 */
#include "platform/lock.h"

#include <mutex>

namespace dustup::platform {

namespace {
std::recursive_mutex& theLock() {
  static std::recursive_mutex m;
  return m;
}
}  // namespace

void lock() { theLock().lock(); }
void unlock() { theLock().unlock(); }

}  // namespace dustup::platform
