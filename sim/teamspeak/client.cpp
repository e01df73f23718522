/*
 * Answers the tsr calls from one simulated client shared by the whole process. A call first passes
 * begin, which logs it, lets the byte stream alter the world, applies planned failures and checks
 * the client's state; after that the arguments are checked and the answer is written from the
 * world. Errors go through fail, which keeps the text that getLastError hands out later. Asking
 * for the speakers also moves the scenario on by one poll. Nothing here locks the mutex, so that
 * is left to the callers.
 */
#include "sim/teamspeak/client.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <vector>

#include "platform/environment.h"
#include "sim/teamspeak/answers.h"

namespace Murmurel::sim {
namespace {

const char kNotRunning[] = "ERROR -1000 client not running";
const char kNotConnected[] = "ERROR -1 not connected to a server";
const char kNoPlayer[] = "ERROR -3 no such player";
const char kNoChannel[] = "ERROR -4 no such channel";
const char kBadArgument[] = "ERROR -6 bad argument";

// The mutex is declared first, so it is built before the client and destroyed after it.
struct instance {
  std::mutex mutex;
  simClient client;
};

// Built on first use, which is also when the constructor reads the environment, so a scenario path
// must be set before then.
instance& theInstance() {
  static instance one;
  return one;
}

// On entry the count holds the buffer's size in records. A negative size such as -5 becomes 0, so
// nothing is written. The pointer must have been checked for null before.
int32_t capacityOf(const int32_t* count) { return std::max<int32_t>(0, *count); }

}  // namespace

simClient& client() { return theInstance().client; }
std::mutex& clientMutex() { return theInstance().mutex; }

simClient::simClient() {
  reset();
  // For the demo: a scenario named in the environment drives the client
  // from the first call on. One that fails to load makes every call fail
  // with the reason, so the applet shows it on its first line.
  std::optional<std::string> path = platform::EnvironmentValue("MURMUREL_TS_SCENARIO");
  if (!path || path->empty()) return;
  std::string error;
  if (!loadScenarioFile(*path, error)) {
    // begin looks for "*" before the call's own name, so this plan reaches each entry point that
    // goes through begin, and the count is too large to run out in practice.
    faults.failNext("*", std::numeric_limits<int32_t>::max(), -9,
                    "scenario " + *path + ": " + error);
  }
}

// Also drops the byte driver, so startBytes has to come after a reset or a loaded scenario, not
// before.
void simClient::reset() {
  runner.reset();
  log.clear();
  lastFlagsWritten = 0;
  flagsWrites = 0;
  lastError_.clear();
  bytes_.reset();
}

bool simClient::loadScenario(const std::string& text, std::string& error) {
  // Loaded into a runner of its own, so a scenario with an error leaves the current world, log and
  // last error as they were.
  simWorldRunner loaded;
  if (!loaded.loadScenario(text, error)) return false;
  // Must come before the move, since it would wipe the runner just loaded.
  reset();
  runner = std::move(loaded);
  return true;
}

bool simClient::loadScenarioFile(const std::string& path, std::string& error) {
  std::string text;
  return readScenarioFile(path, text, error) && loadScenario(text, error);
}

void simClient::startBytes(std::vector<uint8_t> bytes) {
  bytes_ = std::make_unique<byteDriver>(std::move(bytes));
  bytes_->prepare(world);
}

// Copies the text, because a planned failure's string is gone once begin returns. Successful calls
// do not clear it, so the text of the last failure stays readable. The result is handed back so
// callers can return it in one step.
int32_t simClient::fail(int32_t result, std::string_view text) {
  lastError_.assign(text);
  return result;
}

// On false the result and error text are already set and the caller must return that result; on
// true the result is left untouched, which is why callers start it at 0.
bool simClient::begin(const char* entry, int32_t& result, bool needsConnection) {
  log.record(entry);
  // Runs before the checks below, because it may change the state or plan a failure for this very
  // call.
  if (bytes_) bytes_->beforeCall(entry, world, faults);
  std::optional<failure> planned = faults.takeFailure("*");
  // Asked only when no "*" failure was found, so a plan for this entry is kept for a later call.
  if (!planned) planned = faults.takeFailure(entry);
  if (planned) {
    result = fail(planned->result, planned->text);
    return false;
  }
  // Comes after the planned failures, so a test can force another result even while the client is
  // not running.
  if (world.state == clientState::notRunning) {
    result = fail(-1000, kNotRunning);
    return false;
  }
  if (needsConnection && world.state == clientState::notConnected) {
    result = fail(-1, kNotConnected);
    return false;
  }
  return true;
}

// An override changes just the reported number, not the records: with 2 written and an override of
// 257, the caller reads 257.
int32_t simClient::answerCount(const char* entry, int32_t written, int32_t* count) {
  *count = faults.takeCountOverride(entry).value_or(written);
  return 0;
}

int32_t simClient::getSpeakers(int32_t* ids, int32_t* count) {
  const char* entry = "tsrGetSpeakers";
  // Done before begin, so a call that fails still moves the scenario on by one poll.
  runner.advancePoll();
  int32_t result = 0;
  // No early return here, unlike in the other calls, so that finishPoll below also runs after a
  // failure.
  if (begin(entry, result)) {
    if (ids == nullptr || count == nullptr) {
      result = fail(-6, kBadArgument);
    } else {
      // As world.speakerIds() lists them, written straight into the answer.
      const int32_t capacity = capacityOf(count);
      int32_t written = 0;
      for (const simPlayer& player : world.players) {
        if (written < capacity && player.speaking) ids[written++] = player.id;
      }
      // Ghosts follow the real speakers and are not looked up among the players. With room for 3,
      // two speakers and two ghosts give both speakers and the first ghost.
      for (int32_t ghost : world.ghostSpeakers) {
        if (written < capacity) ids[written++] = ghost;
      }
      result = answerCount(entry, written, count);
    }
  }
  // Those who leave between this answer and the player queries after it.
  runner.finishPoll();
  return result;
}

int32_t simClient::getUserInfo(unsigned char* record) {
  int32_t result = 0;
  if (!begin("tsrGetUserInfo", result)) return result;
  if (record == nullptr) return fail(-6, kBadArgument);
  const simPlayer* user = world.user();
  // A connected world without a user is reported in the same way as no connection.
  if (user == nullptr) return fail(-1, kNotConnected);
  writeUserInfo(world, *user, record);
  return 0;
}

int32_t simClient::getServerInfo(unsigned char* record) {
  int32_t result = 0;
  if (!begin("tsrGetServerInfo", result)) return result;
  if (record == nullptr) return fail(-6, kBadArgument);
  writeServerInfo(world, record);
  return 0;
}

int32_t simClient::getPlayerInfoByID(int32_t id, unsigned char* record) {
  int32_t result = 0;
  if (!begin("tsrGetPlayerInfoByID", result)) return result;
  if (record == nullptr) return fail(-6, kBadArgument);
  const simPlayer* player = world.findPlayer(id);
  if (player == nullptr) return fail(-3, kNoPlayer);
  writePlayerRecord(*player, record);
  return 0;
}

int32_t simClient::getPlayerInfoByName(const char* name, unsigned char* record) {
  int32_t result = 0;
  if (!begin("tsrGetPlayerInfoByName", result)) return result;
  if (name == nullptr || record == nullptr) return fail(-6, kBadArgument);
  for (const simPlayer& player : world.players) {
    // Compares the full name in the world, not the 30 bytes a record holds, so a longer name
    // cannot be found by its cut form. The first match wins.
    if (player.name == name) {
      writePlayerRecord(player, record);
      return 0;
    }
  }
  return fail(-3, kNoPlayer);
}

int32_t simClient::getChannelInfoByID(int32_t id, unsigned char* channel, unsigned char* players,
                                      int32_t* count) {
  const char* entry = "tsrGetChannelInfoByID";
  int32_t result = 0;
  if (!begin(entry, result)) return result;
  if (channel == nullptr || players == nullptr || count == nullptr) {
    return fail(-6, kBadArgument);
  }
  const simChannel* found = world.findChannel(id);
  if (found == nullptr) return fail(-4, kNoChannel);
  // The count inside this record covers the whole channel, whatever the buffer holds: with 5
  // players and room for 2, the record says 5 while the count returned below is 2.
  writeChannelRecord(world, found, channel);
  int32_t written = writePlayerRecordsWhere(
      world, [id](const simPlayer& player) { return player.channelId == id; }, players,
      capacityOf(count));
  return answerCount(entry, written, count);
}

int32_t simClient::getChannelInfoByName(const char* name, unsigned char* channel,
                                        unsigned char* players, int32_t* count) {
  const char* entry = "tsrGetChannelInfoByName";
  int32_t result = 0;
  if (!begin(entry, result)) return result;
  if (name == nullptr || channel == nullptr || players == nullptr || count == nullptr) {
    return fail(-6, kBadArgument);
  }
  for (const simChannel& found : world.channels) {
    // With several channels of the same name, the first in the world's order answers.
    if (found.name != name) continue;
    writeChannelRecord(world, &found, channel);
    int32_t written = writePlayerRecords(world.playersIn(found.id), players, capacityOf(count));
    return answerCount(entry, written, count);
  }
  return fail(-4, kNoChannel);
}

int32_t simClient::getPlayers(unsigned char* players, int32_t* count) {
  const char* entry = "tsrGetPlayers";
  int32_t result = 0;
  if (!begin(entry, result)) return result;
  if (players == nullptr || count == nullptr) return fail(-6, kBadArgument);
  int32_t written = writePlayerRecordsWhere(
      world, [](const simPlayer&) { return true; }, players, capacityOf(count));
  return answerCount(entry, written, count);
}

int32_t simClient::getChannels(unsigned char* channels, int32_t* count) {
  const char* entry = "tsrGetChannels";
  int32_t result = 0;
  if (!begin(entry, result)) return result;
  if (channels == nullptr || count == nullptr) return fail(-6, kBadArgument);
  int32_t written = writeChannelRecords(world, channels, capacityOf(count));
  return answerCount(entry, written, count);
}

int32_t simClient::setPlayerFlags(int32_t flags) {
  int32_t result = 0;
  if (!begin("tsrSetPlayerFlags", result)) return result;
  simPlayer* user = world.findPlayer(world.userId);
  if (user == nullptr) return fail(-1, kNotConnected);
  // Replaces all the flags rather than merging them: writing 0x10 over 0x20 leaves 0x10, so the
  // caller must send each bit it wants kept.
  user->flags = flags;
  // Reached only by a write that succeeded; a failed one leaves both the last value and the number
  // of writes alone.
  lastFlagsWritten = flags;
  ++flagsWrites;
  // For tests of a whole applet process, which cannot reach the control
  // interface: MURMUREL_TS_FLAGS_LOG=FILE gets one line per flags write.
  std::optional<std::string> logPath = platform::EnvironmentValue("MURMUREL_TS_FLAGS_LOG");
  if (logPath && !logPath->empty()) {
    // The stream is a temporary, so the file is closed at the end of the statement and the line
    // can be read as soon as the call returns.
    std::ofstream(*logPath, std::ios::app) << "tsrSetPlayerFlags " << flags << "\n";
  }
  return 0;
}

int32_t simClient::switchChannel(const char* entry, int32_t id, const char* name) {
  int32_t result = 0;
  if (!begin(entry, result)) return result;
  const simChannel* target = nullptr;
  for (const simChannel& channel : world.channels) {
    // A name, when given, decides alone and the id is ignored; a null name selects by id.
    if (name != nullptr ? channel.name == name : channel.id == id) target = &channel;
  }
  simPlayer* user = world.findPlayer(world.userId);
  // A missing user gets the same error as a missing channel.
  if (target == nullptr || user == nullptr) return fail(-4, kNoChannel);
  user->channelId = target->id;
  return 0;
}

int32_t simClient::kickPlayer(const char* entry, int32_t id, bool fromServer) {
  int32_t result = 0;
  if (!begin(entry, result)) return result;
  simPlayer* player = world.findPlayer(id);
  if (player == nullptr) return fail(-3, kNoPlayer);
  if (fromServer) {
    // Removes the record that player points to, so the pointer must not be used after this.
    world.remove(id);
  } else if (!world.channels.empty()) {
    // A kick from the channel moves the player to the world's first channel; in a world without
    // channels the player stays put and the call still returns 0.
    player->channelId = world.channels.front().id;
  }
  return 0;
}

int32_t simClient::setConnection(const char* entry, clientState to) {
  int32_t result = 0;
  // Only going to notConnected needs a connection to start from; the other targets are also
  // accepted while not connected. A client that is not running refuses them all.
  if (!begin(entry, result, to == clientState::notConnected)) return result;
  world.state = to;
  return 0;
}

int32_t simClient::getVersion(int32_t* major, int32_t* minor, int32_t* release, int32_t* build) {
  int32_t result = 0;
  // Passes false, so the version can be read without a server connection, though not while the
  // client is not running.
  if (!begin("tsrGetVersion", result, false)) return result;
  if (major == nullptr || minor == nullptr || release == nullptr || build == nullptr) {
    return fail(-6, kBadArgument);
  }
  *major = 0;
  *minor = 4;
  *release = 0;
  *build = 0;
  return 0;
}

// For entry points without an effect of their own on the world: they are logged and can fail like
// the rest, and otherwise return 0.
int32_t simClient::plainCall(const char* entry) {
  int32_t result = 0;
  return begin(entry, result) ? 0 : result;
}

void simClient::getLastError(char* buffer, int32_t size) {
  // Logged directly instead of through begin, which could use up a planned failure or overwrite
  // the very text being asked for.
  log.record("tsrGetLastError");
  // Also keeps the subtraction of 1 below from wrapping around on a size of 0.
  if (buffer == nullptr || size <= 0) return;
  auto room = static_cast<std::size_t>(size);
  if (faults.unterminatedError) {
    // The whole buffer, no terminator: what a careless library might do.
    std::size_t copied = std::min(room, lastError_.size());
    std::memcpy(buffer, lastError_.data(), copied);
    // Filled with spaces because a zero byte would end the text after all.
    std::memset(buffer + copied, ' ', room - copied);
    return;
  }
  // Leaves a byte for the terminator: a buffer of 10 gets at most 9 characters, a buffer of 1 just
  // the terminator.
  std::size_t copied = std::min(room - 1, lastError_.size());
  std::memcpy(buffer, lastError_.data(), copied);
  buffer[copied] = '\0';
}

}  // namespace Murmurel::sim
