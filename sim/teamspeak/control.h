// The stand-in's control interface, for tests: loads the library by the
// name the binding uses, so that both share the one copy in the process,
// and resolves the control functions (see README.md). Check loaded()
// before using any of them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/library.h"
#include "platform/outside_components.h"

namespace Murmurel::sim {

// The public calls forward through function pointers that the constructor fills, turning strings
// into C strings and bool into 0 or 1. No wrapper tests its pointer, so calling one after a failed
// lookup is undefined behaviour.
class control {
 public:
  // The pointers and complete_ have their default values before this body runs, so get() can only
  // lower complete_ from true to false. The names must match the exports in control_exports.cpp to
  // the letter. A new control function needs a pointer member, a get line here and a wrapper.
  control() : library_(platform::Library::LoadByName(platform::kRemoteLibraryFile)) {
    get(reset_, "simReset");
    get(setState_, "simSetState");
    get(setServerName_, "simSetServerName");
    get(setChannel_, "simSetChannel");
    get(setUser_, "simSetUser");
    get(getUserId_, "simGetUserId");
    get(addPlayer_, "simAddPlayer");
    get(removePlayer_, "simRemovePlayer");
    get(movePlayer_, "simMovePlayer");
    get(renamePlayer_, "simRenamePlayer");
    get(setFlags_, "simSetFlags");
    get(setPrivileges_, "simSetPrivileges");
    get(setSpeaking_, "simSetSpeaking");
    get(failNext_, "simFailNext");
    get(overrideCount_, "simOverrideCount");
    get(leaveAfterSpeakers_, "simLeaveAfterSpeakers");
    get(setUnterminatedError_, "simSetUnterminatedError");
    get(getCallCount_, "simGetCallCount");
    get(getCallLog_, "simGetCallLog");
    get(clearCallLog_, "simClearCallLog");
    get(getLastFlagsWritten_, "simGetLastFlagsWritten");
    get(getFlagsWriteCount_, "simGetFlagsWriteCount");
    get(getPollCount_, "simGetPollCount");
    get(loadScenarioText_, "simLoadScenarioText");
    get(loadScenario_, "simLoadScenario");
    get(startRandom_, "simStartRandom");
    get(stopRandom_, "simStopRandom");
    get(startBytes_, "simStartBytes");
    get(stopBytes_, "simStopBytes");
    get(getBytesLeft_, "simGetBytesLeft");
  }

  // Both halves are needed: a library can load under the expected name and still lack the control
  // functions, and then IsLoaded() is true while complete_ is false.
  bool loaded() const { return library_.IsLoaded() && complete_; }

  // The numbers are what simSetState expects: it takes 0 or less as not running, 1 as not
  // connected and anything else as connected.
  enum state : int32_t { notRunning = 0, notConnected = 1, connected = 2 };

  void reset() const { reset_(); }
  void setState(state to) const { setState_(to); }
  void setServerName(const std::string& name) const { setServerName_(name.c_str()); }
  void setChannel(int32_t id, const std::string& name, int32_t parentId = 0) const {
    setChannel_(id, name.c_str(), parentId);
  }
  // An id other than the current user's first removes the old user from the world; the same id
  // keeps that player in place.
  void setUser(int32_t id, const std::string& name, int32_t channelId) const {
    setUser_(id, name.c_str(), channelId);
  }
  int32_t userId() const { return getUserId_(); }
  void addPlayer(int32_t id, const std::string& name, int32_t channelId) const {
    addPlayer_(id, name.c_str(), channelId);
  }
  // Returns the number of records removed, which can be above 1 because addPlayer accepts an id
  // that is already there.
  int32_t removePlayer(int32_t id) const { return removePlayer_(id); }
  // Like the other calls that change an existing player, returns 0, or -1 when the id is unknown.
  int32_t movePlayer(int32_t id, int32_t channelId) const { return movePlayer_(id, channelId); }
  int32_t renamePlayer(int32_t id, const std::string& name) const {
    return renamePlayer_(id, name.c_str());
  }
  int32_t setFlags(int32_t id, int32_t flags) const { return setFlags_(id, flags); }
  int32_t setPrivileges(int32_t id, int32_t channelPrivileges, int32_t serverPrivileges) const {
    return setPrivileges_(id, channelPrivileges, serverPrivileges);
  }
  void setSpeaking(int32_t id, bool on) const { setSpeaking_(id, on ? 1 : 0); }
  // A result of 0 would read as success, so simFailNext replaces it with -5. Zero or negative
  // times cancels what is pending under that name.
  void failNext(const std::string& entry, int32_t times, int32_t result,
                const std::string& errorText) const {
    failNext_(entry.c_str(), times, result, errorText.c_str());
  }
  void overrideCount(const std::string& entry, int32_t count) const {
    overrideCount_(entry.c_str(), count);
  }
  void leaveAfterSpeakers(int32_t id) const { leaveAfterSpeakers_(id); }
  void setUnterminatedError(bool on) const { setUnterminatedError_(on ? 1 : 0); }
  int32_t callCount(const std::string& entry) const { return getCallCount_(entry.c_str()); }
  // Asks for the length first and then fetches the text. Each call takes the client's lock on its
  // own, so the log should stay unchanged between them.
  std::string callLog() const {
    // The extra character is room for the terminator: a log of 14 characters gives a string of 15.
    // An empty log still gives a buffer of 1.
    std::string text(static_cast<std::size_t>(getCallLog_(nullptr, 0)) + 1, '\0');
    getCallLog_(&text[0], static_cast<int32_t>(text.size()));
    // Drops the terminator that the library wrote, which would otherwise count as part of the
    // string.
    text.pop_back();
    return text;
  }
  void clearCallLog() const { clearCallLog_(); }
  int32_t lastFlagsWritten() const { return getLastFlagsWritten_(); }
  int32_t flagsWriteCount() const { return getFlagsWriteCount_(); }
  int32_t pollCount() const { return getPollCount_(); }
  // Empty on success, otherwise the reason.
  std::string loadScenarioText(const std::string& text) const {
    // A longer reason is cut to 255 characters and still terminated.
    char error[256] = {};
    return loadScenarioText_(text.c_str(), error, sizeof error) == 0 ? std::string() : error;
  }
  std::string loadScenario(const std::string& path) const {
    char error[256] = {};
    return loadScenario_(path.c_str(), error, sizeof error) == 0 ? std::string() : error;
  }
  void startRandom(uint32_t seed) const { startRandom_(seed); }
  void stopRandom() const { stopRandom_(); }
  // The library copies the bytes, so the caller may free them once this returns. A null pointer or
  // a size of 0 gives an empty stream.
  void startBytes(const uint8_t* bytes, std::size_t size) const {
    startBytes_(bytes, static_cast<int32_t>(size));
  }
  void stopBytes() const { stopBytes_(); }
  int32_t bytesLeft() const { return getBytesLeft_(); }

 private:
  // T comes from the member passed in, so the cast trusts the signature declared below; nothing
  // compares it with the export. One missing name is enough to clear complete_ for good.
  template <typename T>
  void get(T& slot, const char* name) {
    slot = reinterpret_cast<T>(library_.Resolve(name));
    if (slot == nullptr) complete_ = false;
  }

  // The pointers below lead into this library, so it must stay loaded for as long as they are
  // used.
  platform::Library library_;
  bool complete_ = true;
  // These signatures repeat the exports by hand and use the plain C calling convention, not
  // OUTSIDE_CALL. Change both sides together, since a mismatch compiles and only goes wrong at the
  // call.
  void (*reset_)() = nullptr;
  void (*setState_)(int32_t) = nullptr;
  void (*setServerName_)(const char*) = nullptr;
  void (*setChannel_)(int32_t, const char*, int32_t) = nullptr;
  void (*setUser_)(int32_t, const char*, int32_t) = nullptr;
  int32_t (*getUserId_)() = nullptr;
  void (*addPlayer_)(int32_t, const char*, int32_t) = nullptr;
  int32_t (*removePlayer_)(int32_t) = nullptr;
  int32_t (*movePlayer_)(int32_t, int32_t) = nullptr;
  int32_t (*renamePlayer_)(int32_t, const char*) = nullptr;
  int32_t (*setFlags_)(int32_t, int32_t) = nullptr;
  int32_t (*setPrivileges_)(int32_t, int32_t, int32_t) = nullptr;
  void (*setSpeaking_)(int32_t, int32_t) = nullptr;
  void (*failNext_)(const char*, int32_t, int32_t, const char*) = nullptr;
  void (*overrideCount_)(const char*, int32_t) = nullptr;
  void (*leaveAfterSpeakers_)(int32_t) = nullptr;
  void (*setUnterminatedError_)(int32_t) = nullptr;
  int32_t (*getCallCount_)(const char*) = nullptr;
  int32_t (*getCallLog_)(char*, int32_t) = nullptr;
  void (*clearCallLog_)() = nullptr;
  int32_t (*getLastFlagsWritten_)() = nullptr;
  int32_t (*getFlagsWriteCount_)() = nullptr;
  int32_t (*getPollCount_)() = nullptr;
  int32_t (*loadScenarioText_)(const char*, char*, int32_t) = nullptr;
  int32_t (*loadScenario_)(const char*, char*, int32_t) = nullptr;
  void (*startRandom_)(uint32_t) = nullptr;
  void (*stopRandom_)() = nullptr;
  void (*startBytes_)(const unsigned char*, int32_t) = nullptr;
  void (*stopBytes_)() = nullptr;
  int32_t (*getBytesLeft_)() = nullptr;
};

}  // namespace Murmurel::sim
