#pragma once
// The one platform lock. On the original machine the mixer and the device drivers guard their
// shared state by disabling interrupts; here the only asynchronous code is the audio callback, so
// "interrupts disabled" means holding this lock. It is recursive: an emulated interrupt handler
// may run while the main thread already holds it.

namespace dustup::platform {

void lock();
void unlock();

// Scope guard: the lock is held for the guard's lifetime.
class tLockGuard {
 public:
  tLockGuard() { lock(); }
  ~tLockGuard() { unlock(); }
  tLockGuard(const tLockGuard&) = delete;
  tLockGuard& operator=(const tLockGuard&) = delete;
};

}  // namespace dustup::platform
