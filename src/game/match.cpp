/*
 * Keeps a match's score: start clears the tally, and roundEnded adds wins until one side reaches
 * the length.
 */
#include "game/match.h"

#include <algorithm>

#include <cstdio>

namespace dustup {

const char* sideName(int32_t team, int32_t players) {
  if (team == 1) return "Player 1";
  return players >= 2 ? "Player 2" : "Computer";
}

void tMatch::start(int32_t players, int32_t length) {
  players_ = players;
  length_ = std::clamp(length, 1, kLongestMatch);
  wins_ = {};
  winner_ = -1;
}

void tMatch::roundEnded(int32_t team) {
  // A draw must return here: -1 & 1 is 1, which would credit team 1.
  if (team < 0 || over()) return;
  if (++wins_[size_t(team & 1)] >= length_) winner_ = team & 1;
}

void tMatch::writeScore(std::string& text) const {
  char line[64];
  std::snprintf(line, sizeof line, "%s %d : %d %s", sideName(1, players_), int(wins_[1]), int(wins_[0]), sideName(0, players_));
  text.assign(line);
}

}  // namespace dustup
