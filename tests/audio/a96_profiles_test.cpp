/*
 * Checks the decoder's built-in transform profiles from both sides: the shipped tables must pass
 * a96ProfileFault and match figures written out here, and damaged copies must be reported. An
 * empty string from that function means no fault, so the second test only asks for some text, not
 * a particular message.
 */
#include "audio/a96_profiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace dustup {
namespace {

TEST(A96Profiles, EveryProfileHoldsTheInvariants) {
  const uint8_t escape[kA96Profiles][kA96Tables] = {
      {4, 5, 7, 8, 4, 10, 2, 1}, {5, 6, 11, 13, 4, 15, 3, 1}, {3, 8, 13, 15, 15, 5, 7, 1}};
  const uint8_t runs[kA96RunSymbols] = {1, 2, 3, 4, 5, 6, 8, 12, 16, 24};
  for (int p = 0; p < kA96Profiles; p++) {
    SCOPED_TRACE(p);
    const uint8_t* profile = a96TransformProfile(p);
    EXPECT_EQ(a96ProfileFault(profile), "");
    EXPECT_EQ(std::memcmp(profile + kA96EscapeBaseAt, escape[p], kA96Tables), 0);
    EXPECT_EQ(std::memcmp(profile + kA96RunLengthAt, runs, kA96RunSymbols), 0);
    // Entries past the used ones must be zero up to the 16 bytes checked for each field.
    for (int i = kA96Tables; i < 16; i++) EXPECT_EQ(profile[kA96EscapeBaseAt + i], 0);
    for (int i = kA96RunSymbols; i < 16; i++) EXPECT_EQ(profile[kA96RunLengthAt + i], 0);
    // The run table holds runs and escapes only.
    for (int s = 0; s < kA96States; s++) {
      // Symbols are laid out table by table, one byte per state, with the kind or run index in the
      // high nibble.
      int hi = profile[kA96SymbolAt + kA96RunTable * kA96States + s] >> 4;
      EXPECT_TRUE(hi < kA96RunSymbols || hi == kA96EscapeNibble) << s;
    }
  }
  EXPECT_EQ(a96TransformProfiles(), a96TransformProfiles()) << "expanded once and shared";
}

TEST(A96Profiles, FaultsAreFound) {
  struct Case {
    const char* what;
    int offset;
    uint8_t value;
  } cases[] = {
      {"selection entry names no table", kA96SelectionAt + 100, 8},
      {"band map off by one", kA96BandMapAt + 5, 0},
      {"run table escape base", kA96EscapeBaseAt + kA96RunTable, 2},
      {"next-state range leaves the states", kA96NextStateAt + 3, 255},
      {"run table holds a magnitude nibble", kA96SymbolAt + kA96RunTable * kA96States + 7, 0xA0},
      {"two states claim one slot", kA96SymbolAt + 9, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Works on a copy, because the expanded profiles are shared with every other user.
    std::vector<uint8_t> bytes(a96TransformProfile(1), a96TransformProfile(1) + kA96ProfileBytes);
    // If the byte already holds the chosen value, one bit is flipped instead, so each case really
    // changes the profile.
    if (bytes[size_t(c.offset)] == c.value) bytes[size_t(c.offset)] ^= 0x10;
    else bytes[size_t(c.offset)] = c.value;
    EXPECT_NE(a96ProfileFault(bytes.data()), "");
  }
}

}  // namespace
}  // namespace dustup
