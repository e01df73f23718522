// Marks of a roster's start: a client hands the poll a new one whenever
// what it shows starts anew (a new connection, a reconnect, another server
// tab), so that the poll reports no joins or leaves against the roster
// before. One counter for the process: a session made later never gives a
// mark an earlier session gave.
#pragma once

#include <cstdint>

namespace Murmurel {

// A mark no call gave before; never 0 (0 stands for "no session yet").
uint64_t nextRosterStart();

}  // namespace Murmurel
