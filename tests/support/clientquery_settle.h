// Until both sides have nothing left to say: the ClientQuery simulator has
// written all and read all, and the client has read all and waits for
// nothing. For the tests and benchmarks that drive both in one process.
#pragma once

#include <thread>

#include "sim/clientquery/clientquery_server.h"
#include "teamspeak/clients/ts3/ts3_client.h"

namespace Murmurel::test {

// Null once both are settled, else which of the two did not.
inline const char* settleClientQuery(sim::clientQueryServer& server, ts3Client& client) {
  for (int round = 0; round < 100000; ++round) {
    if (!server.quiescent()) {
      std::this_thread::yield();
      continue;
    }
    if (!client.settleForTesting(5000)) return "the client did not settle";
    if (server.quiescent()) return nullptr;
  }
  return "the simulator did not settle";
}

}  // namespace Murmurel::test
