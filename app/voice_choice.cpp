/*
 * Builds the voice client for a choice: a single client for a named one, or an autoClient owning
 * three candidates for the automatic one. In the automatic case the TeamSpeak 2 client is made
 * first, because whether its library bound decides if the two network clients start active. The
 * caller owns the result and gets the binding through ts2Bound.
 */
#include "app/voice_choice.h"

#include <string>
#include <utility>
#include <vector>

#include "app/auto_client.h"
#include "app/newer_client_signs.h"
#include "platform/diagnostic_log.h"
#include "teamspeak/clients/ts2/ts2_client.h"
#include "teamspeak/clients/ts3/cq_key.h"
#include "teamspeak/clients/ts3/ts3_client.h"
#include "teamspeak/clients/ts5/ts5_client.h"

namespace Murmurel {

namespace {

constexpr char kTs2What[] = "TeamSpeak 2's library";
constexpr char kTs3What[] = "TeamSpeak 3's ClientQuery";
constexpr char kTs5What[] = "TeamSpeak 5/6's Remote Apps";

std::unique_ptr<ts3Client> makeTs3Client(const appSettings& settings, bool active) {
  ts3Client::options options;
  options.active = active;
  options.port = static_cast<uint16_t>(settings.clientQueryPort);
  options.key = [] { return findClientQueryKey(); };
  options.log = [](const std::string& line) { platform::LogLine(line); };
  return std::make_unique<ts3Client>(std::move(options));
}

void logAsSet(const char* name, const char* what) {
  platform::LogLine(std::string("voice client: ") + name + " (" + what + ", as set)");
}

}  // namespace

std::unique_ptr<voiceClient> makeVoiceClient(voiceClientChoice choice, const appSettings& settings,
                                             bool& ts2Bound) {
  // Cleared up front because the ts3 and ts5 cases return without touching it.
  ts2Bound = false;
  switch (choice) {
    case voiceClientChoice::ts2: {
      auto ts2 = std::make_unique<ts2Client>();
      ts2Bound = ts2->bound();
      logAsSet("ts2", kTs2What);
      return ts2;
    }
    case voiceClientChoice::ts3:
      logAsSet("ts3", kTs3What);
      return makeTs3Client(settings, true);
    case voiceClientChoice::ts5:
      logAsSet("ts5", kTs5What);
      return std::make_unique<ts5Client>(ts5Client::defaultOptions(settings.remoteAppsPort));
    // The switch has no default, so a value outside the enumerators would also reach the automatic
    // setup below.
    case voiceClientChoice::automatic:
      break;
  }
  auto ts2 = std::make_unique<ts2Client>();
  // Read before ts2 is moved into the candidates, after which the pointer is null.
  ts2Bound = ts2->bound();
  auto ts5 = std::make_unique<ts5Client>(ts5Client::defaultOptions(settings.remoteAppsPort));
  // With the library bound this passes false, and makeTs3Client below gets false too.
  ts5->setActive(!ts2Bound);
  std::vector<autoClient::candidate> candidates;
  candidates.push_back({std::move(ts2), true, kTs2What});
  candidates.push_back({makeTs3Client(settings, !ts2Bound), false, kTs3What});
  candidates.push_back({std::move(ts5), false, kTs5What});
  return std::make_unique<autoClient>(std::move(candidates), newerClientSigns);
}

}  // namespace Murmurel
