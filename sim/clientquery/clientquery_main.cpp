// clientquery_sim SCENARIO PORT KEY [--step] [--interval MS] [--wait-for-client]
//                 [--log FILE]
//
// The ClientQuery simulator as a program of its own: serves the scenario on
// 127.0.0.1:PORT (0: a free port), accepting KEY ("-": the default), and
// prints "port N" once it listens. It advances one poll every 50 ms, or,
// with --step, one poll per line read on stdin ("quit" or the end of input
// stops it; after each poll it prints "poll N" once the poll's events are
// written); with --wait-for-client the polls start once a first client
// has connected. Every clientupdate it is sent is printed as it applies. With
// --log, every line printed is also appended to FILE, for a test that
// started the program and cannot read its output.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "sim/clientquery/clientquery_server.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: clientquery_sim SCENARIO|- PORT KEY|- [--step] [--interval MS] "
               "[--wait-for-client] [--log FILE]\n");
  return 2;
}

std::string logPath;

// One line to stdout and, with --log, to the file.
void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  if (logPath.empty()) return;
  if (FILE* file = std::fopen(logPath.c_str(), "ab")) {
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
  }
}

// The updates not printed yet.
void printUpdates(const Murmurel::sim::clientQueryServer& server, std::size_t& printed) {
  std::vector<std::string> updates = server.clientUpdates();
  for (; printed < updates.size(); ++printed) say(updates[printed]);
}

bool number(const char* text, long low, long high, long& out) {
  char* end = nullptr;
  out = std::strtol(text, &end, 10);
  return *text != '\0' && *end == '\0' && out >= low && out <= high;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  bool step = false;
  long interval = 50;
  bool waitForClient = false;
  for (int i = 4; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--step") {
      step = true;
    } else if (option == "--wait-for-client") {
      waitForClient = true;
    } else if (option == "--interval" && i + 1 < argc && number(argv[i + 1], 1, 60000, interval)) {
      ++i;
    } else if (option == "--log" && i + 1 < argc) {
      logPath = argv[++i];
    } else {
      return usage();
    }
  }
  long port = 0;
  if (!number(argv[2], 0, 65535, port)) return usage();

  Murmurel::sim::clientQueryServer server;
  std::string scenario = argv[1];
  std::string key = argv[3];
  if (key != "-") server.setKey(key);
  std::string error;
  if (scenario != "-" && !server.loadScenarioFile(scenario, error)) {
    std::fprintf(stderr, "clientquery_sim: scenario %s: %s\n", scenario.c_str(), error.c_str());
    return 1;
  }
  // A key given wins over the scenario's.
  if (key != "-") server.setKey(key);
  if (!server.start(static_cast<uint16_t>(port), &error)) {
    std::fprintf(stderr, "clientquery_sim: %s\n", error.c_str());
    return 1;
  }
  say("port " + std::to_string(server.port()));

  std::size_t printed = 0;
  if (step) {
    std::string line;
    while (std::getline(std::cin, line) && line != "quit") {
      server.advancePoll();
      for (int waited = 0; waited < 2000 && !server.quiescent(); ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      printUpdates(server, printed);
      say("poll " + std::to_string(server.polls()));
    }
    server.stop();
    return 0;
  }
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(interval));
    // The timeline starts with the first connection, whenever it comes.
    if (waitForClient && server.accepted() == 0) continue;
    server.advancePoll();
    printUpdates(server, printed);
  }
}
