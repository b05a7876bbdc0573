#pragma once
// The peak memory of work done in a child process: what a decoder or a tool takes for a file,
// read from the child's resource use once it ended, so the test's own memory does not count
// beyond what the child starts with.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace dustup::testing {

struct tChildRun {
  int exitCode = -1;      // -1: the child did not exit by itself
  int64_t peakMB = 0;     // the child's largest resident set
};

// Runs `work` in a forked child, which exits with its result.
inline tChildRun runInChild(const std::function<int()>& work) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(work());
  tChildRun run;
  if (pid < 0) return run;
  int status = 0;
  struct rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peakMB = int64_t(usage.ru_maxrss) / 1024;
  return run;
}

// Runs a program with its arguments, its output thrown away.
inline tChildRun runProgram(const std::vector<std::string>& arguments) {
  return runInChild([&] {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (std::freopen("/dev/null", "w", stdout) == nullptr || std::freopen("/dev/null", "w", stderr) == nullptr) return 126;
    ::execv(argv[0], argv.data());
    return 127;
  });
}

}  // namespace dustup::testing
