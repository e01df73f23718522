// One client entry of a Remote Apps snapshot parsed as the auth answer's
// reader parses each entry (a real client sends some 60 properties a
// client): our reader, which the program runs, and the JSON library's,
// which it ran before, in the same run. Linux only: the library is no part
// of the Windows benchmark.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "teamspeak/clients/ts5/json_values.h"

namespace {

std::string clientEntry() {
  std::string properties;
  for (int i = 0; i < 20; ++i) {
    const std::string n = std::to_string(i);
    properties += "\"text" + n + "\":\"value " + n + " with \\\"quotes\\\" and J\\u00f6rg\",";
    properties += "\"number" + n + "\":" + std::to_string(1600000000 + i) + ",";
    properties += "\"flag" + n + "\":" + (i % 2 != 0 ? "true," : "false,");
  }
  return R"({"id":17,"channelId":"3","properties":{)" + properties +
         R"("nickname":"Anna","flagTalking":true,"inputMuted":0,"outputMuted":false}})";
}

void BM_ParseClientEntryRemoteApps(benchmark::State& state) {
  const std::string entry = clientEntry();
  const bool library = state.range(0) != 0;
  for (auto _ : state) {
    if (library) {
      const nlohmann::json value = nlohmann::json::parse(entry, nullptr, false);
      benchmark::DoNotOptimize(value.is_object());
    } else {
      const Murmurel::json value = Murmurel::parseMessage(entry);
      benchmark::DoNotOptimize(value.is_object());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * entry.size()));
}
BENCHMARK(BM_ParseClientEntryRemoteApps)->ArgName("library")->Arg(0)->Arg(1);

}  // namespace
