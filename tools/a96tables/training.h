#pragma once
// Designing a profile: the table selection by context and the symbol counts of each table.
#include <cstdio>

#include "profile_tables.h"

namespace dustup::a96tables {

// The design of profile 0, 1 or 2. With a log, prints what it measured.
tProfileDesign designProfile(int profile, std::FILE* log);

}  // namespace dustup::a96tables
