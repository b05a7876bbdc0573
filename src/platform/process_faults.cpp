// Faults and backtraces on a Linux host: signal handlers on a stack of their own, the C
// library's backtrace, the loader's image base and the C++ runtime's own terminate handler.
#include "platform/process.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <exception>

namespace dustup::platform {

namespace {

tFaultHandler faultHandler = nullptr;

int32_t faultCode(int sig, int code) {
  if (sig != SIGFPE) return fcProtection;
  switch (code) {
    case FPE_INTDIV: return fcDivisionByZero;
    case FPE_INTOVF: return fcOverflow;
    default: return fcInvalidFloat;
  }
}

void onFault(int sig, siginfo_t* info, void* context) {
  // A second fault inside the report ends the process at once.
  signal(SIGSEGV, SIG_DFL);
  signal(SIGBUS, SIG_DFL);
  signal(SIGFPE, SIG_DFL);
  uintptr_t address = 0;
  if (context) address = uintptr_t(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
  if (address == 0 && info) address = uintptr_t(info->si_addr);
  // The first two frames are this handler and the signal trampoline.
  const std::vector<uintptr_t> frames = captureBacktrace(2);
  if (faultHandler) faultHandler(faultCode(sig, info ? info->si_code : 0), address, frames);
  _exit(faultCode(sig, info ? info->si_code : 0));
}

}  // namespace

std::vector<uintptr_t> captureBacktrace(int skip) {
  void* buffer[64];
  const int n = backtrace(buffer, 64);
  std::vector<uintptr_t> frames;
  for (int i = skip + 1; i < n; i++) frames.push_back(uintptr_t(buffer[i]));
  return frames;
}

uintptr_t imageOffset(uintptr_t address) {
  Dl_info info{};
  if (address == 0 || dladdr(reinterpret_cast<void*>(address), &info) == 0 || !info.dli_fbase) return address;
  return address - uintptr_t(info.dli_fbase);
}

bool foreignTerminateHandler(void (*ours)()) {
  const std::terminate_handler current = std::get_terminate();
  return current != nullptr && current != ours && current != __gnu_cxx::__verbose_terminate_handler;
}

void installFaultHandler(tFaultHandler handler) {
  faultHandler = handler;
  // The first backtrace loads the unwinder, which must not happen inside the fault handler.
  captureBacktrace();
  // Its own stack, so that a stack overflow can still be reported.
  static std::vector<char> altStack(1 << 16);
  stack_t ss{};
  ss.ss_sp = altStack.data();
  ss.ss_size = altStack.size();
  sigaltstack(&ss, nullptr);
  struct sigaction sa{};
  sa.sa_sigaction = onFault;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGSEGV, &sa, nullptr);
  sigaction(SIGBUS, &sa, nullptr);
  sigaction(SIGFPE, &sa, nullptr);
}

void removeFaultHandler() {
  faultHandler = nullptr;
  signal(SIGSEGV, SIG_DFL);
  signal(SIGBUS, SIG_DFL);
  signal(SIGFPE, SIG_DFL);
}

}  // namespace dustup::platform
