#pragma once
// Named stopwatch timers with smoothed statistics, and the seconds clock they read.
#include <cstdint>
#include <string>
#include <vector>

namespace dustup {

// Seconds since the clock was started, from the time-stamp counter and the measured clock rate;
// 0 before the system information module has measured it.
double getSec();
// Starts the clock at the given rate (the system information module does this).
void startClock(double secondsPerTick);
void stopClock();
// The counter the clock reads; the time-stamp counter unless a test supplies its own.
using tCounterSource = uint64_t (*)();
void setClockCounter(tCounterSource counter);

class tTimer {
 public:
  std::string name;
  double startTime = 0;
  double last = 0;      // the last interval divided by its count of units
  double peak = 0;      // decaying maximum of last
  double total = 0;     // sum of all measured durations
  double lastStop = 0;  // clock value at the last stop (at creation: creation time)
  int64_t units = 0;

  explicit tTimer(std::string timerName);
  virtual ~tTimer() = default;

  void start() { startTime = getSec(); }
  // Ends the interval begun by the last start and attributes it to `count` units.
  void stop(int64_t count);
  // The exponentially smoothed `last`; its owner may rescale it.
  double average() const { return averageValue; }
  void setAverage(double value) { averageValue = value; }
  // The report line: name padded to 20, average, peak and total.
  std::string toString() const;

 private:
  double averageValue = 0;
};

// Finds the registered timer of that name or registers a new one; then starts it.
tTimer* startTimer(const std::string& name);
void stopTimer(const std::string& name, int64_t count = 1);
// The registered timer, or a placeholder named "NULL" with all statistics 0.
tTimer* findTimer(const std::string& name);
bool timerExists(const std::string& name);
// Logs every registered timer's line, in creation order.
void reportTimers();
// The lines reportTimers logs, one per timer in the order they were first started.
std::vector<std::string> timerReport();

// Scope guard: the named timer runs while the guard lives.
class tTimed {
 public:
  explicit tTimed(const char* timerName) : name(timerName) { startTimer(name); }
  ~tTimed() { stopTimer(name, 1); }
  tTimed(const tTimed&) = delete;
  tTimed& operator=(const tTimed&) = delete;

 private:
  const char* name;
};

void initTimers();
void closeTimers();

}  // namespace dustup
