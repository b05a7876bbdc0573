/*
 * Measures named stretches of work in seconds, taken from a processor counter scaled by the rate
 * given to startClock. startTimer finds or creates a timer by name in a shared registry, and
 * stopTimer folds the elapsed time into its last, average, peak and total figures. The report
 * functions turn those into text, in order of first start.
 */
#include "foundation/timer.h"

#include <memory>
#include <vector>

#include "foundation/debug.h"
#include "platform/clock.h"

namespace dustup {

namespace {

double secondsPerTick = 0;
tCounterSource readCounter = platform::timeStampCounter;
uint64_t counterAtStart = 0;
// Held by pointer, so a tTimer* handed out stays valid as the vector grows, until closeTimers.
std::vector<std::unique_ptr<tTimer>> registry;
std::unique_ptr<tTimer> placeholder;

}  // namespace

double getSec() {
  // A zero rate marks a stopped clock.
  if (secondsPerTick == 0) return 0;
  return double(readCounter() - counterAtStart) * secondsPerTick;
}

void startClock(double rate) {
  counterAtStart = readCounter();
  secondsPerTick = rate;
}

void stopClock() { secondsPerTick = 0; }

// The start count is not taken again, so call startClock after a switch; a lower reading would
// wrap the unsigned difference.
void setClockCounter(tCounterSource counter) { readCounter = counter ? counter : platform::timeStampCounter; }

tTimer::tTimer(std::string timerName) : name(std::move(timerName)), lastStop(getSec()) {}

void tTimer::stop(int64_t count) {
  // One reading of the clock serves the whole stop: a frame stops a dozen timers.
  const double now = getSec();
  const double dt = now - lastStop;
  lastStop = now;
  // Without units only lastStop moves, which shortens the next dt.
  if (count <= 0) return;
  // The time since the previous stop sets the weight of the new value: with dt 0.1 s, an average
  // of 10 ms and a new 20 ms give 9 + 2 = 11 ms.
  float f = float(dt);
  if (f < 0.01f) f = 0.01f;
  if (f > 0.5f) f = 0.5f;
  peak *= 1 - f;
  averageValue *= 1 - f;
  last = (now - startTime) / double(count);
  if (units == 0) averageValue = last;
  else averageValue += f * last;
  if (peak < last) peak = last;
  total += double(count) * last;
  units += count;
}

std::string tTimer::toString() const {
  const std::string padded = padRight(name, ' ', 20);
  if (averageValue >= 0.1) return format("%s %.3fs (%fs) [total:%.2fs]", {padded, averageValue, peak, total});
  return format("%s %.2fms (%fms) [total:%.2fs]", {padded, averageValue * 1000, peak * 1000, total});
}

namespace {

tTimer* registered(const std::string& name) {
  for (const auto& t : registry)
    if (t->name == name) return t.get();
  return nullptr;
}

}  // namespace

tTimer* startTimer(const std::string& name) {
  tTimer* t = registered(name);
  if (!t) {
    registry.push_back(std::make_unique<tTimer>(name));
    t = registry.back().get();
  }
  t->start();
  return t;
}

void stopTimer(const std::string& name, int64_t count) {
  tTimer* t = registered(name);
  if (!t) raiseError("No timer called " + name);
  t->stop(count);
}

tTimer* findTimer(const std::string& name) {
  tTimer* t = registered(name);
  if (t) return t;
  // Covers a lookup before initTimers or after closeTimers.
  if (!placeholder) placeholder = std::make_unique<tTimer>("NULL");
  return placeholder.get();
}

bool timerExists(const std::string& name) { return registered(name) != nullptr; }

std::vector<std::string> timerReport() {
  std::vector<std::string> lines;
  for (const auto& t : registry) lines.push_back(t->toString());
  return lines;
}

void reportTimers() {
  for (const std::string& line : timerReport()) logNote(line);
}

void initTimers() { placeholder = std::make_unique<tTimer>("NULL"); }

void closeTimers() {
  registry.clear();
  placeholder.reset();
}

}  // namespace dustup
