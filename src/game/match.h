#pragma once
// A match: battles are its rounds, and the first side to win a given number of them wins it. The
// red team (right) is player 1's; the blue team (left) is the computer's, or player 2's.
#include <array>
#include <cstdint>
#include <string>

namespace dustup {

constexpr int32_t kDefaultMatchLength = 3;
constexpr int32_t kLongestMatch = 99;

// "Player 1" for team 1, "Player 2" or "Computer" for team 0.
const char* sideName(int32_t team, int32_t players);

class tMatch {
 public:
  // A new match of rounds won to `length` (1 .. kLongestMatch), nothing won yet.
  void start(int32_t players, int32_t length);
  // A round ended with only the team's tanks standing; -1: both sides fell, nobody scores.
  // Rounds after the match is won count nothing.
  void roundEnded(int32_t team);
  int32_t wins(int32_t team) const { return wins_[size_t(team & 1)]; }
  bool over() const { return winner_ >= 0; }
  int32_t winner() const { return winner_; }  // the team that won the match, or -1
  int32_t players() const { return players_; }
  int32_t length() const { return length_; }
  // "Player 1 2 : 1 Computer": red's rounds first, as the panels stand. Into `text`, which keeps
  // its memory between rounds.
  void writeScore(std::string& text) const;

 private:
  int32_t players_ = 1;
  int32_t length_ = kDefaultMatchLength;
  std::array<int32_t, 2> wins_{};
  int32_t winner_ = -1;
};

}  // namespace dustup
