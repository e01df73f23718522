// One ClientQuery session, without a socket: lines in, bytes out, time as
// a value. It reads the greeting, authenticates, registers for events,
// follows the server tab the user looks at and keeps that tab's model
// from the answers and the events. The thread that owns the socket only
// moves bytes and time (ts3_client.cpp); tests and the fuzzer drive it
// line by line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Murmurel {

struct cqClientInfo {
  int32_t cid = 0;
  std::u16string nickname;
  bool talking = false;
  bool inputMuted = false;
  bool outputMuted = false;
  bool away = false;
  bool commander = false;
  bool recording = false;
  // Changes whenever the nickname does, so a roster slot made from an
  // unchanged client keeps its name.
  uint32_t nameVersion = 0;
  // Order of arrival: as the client list gave them, later comers after.
  uint64_t arrival = 0;
};

enum class cqStatus {
  // Greeting, authentication or the first reading of the tab under way.
  connecting,
  // The first line was not "TS3 Client", or nothing came in time.
  notClientQuery,
  keyMissing,
  keyRefused,
  // The tab the user looks at is on no server.
  tabNotConnected,
  ready,
  // A peer that stopped answering, or a line too long: the caller closes.
  broken,
};

class cqSession {
 public:
  // The model holds at most this many clients; more announced are not
  // tracked (the page's lists and counts show these).
  static constexpr std::size_t kMostClients = 4096;
  // Events held while an answer that replaces the model is on its way: at
  // most this many, of at most this many bytes together (a line may be 64
  // KiB: the count alone would let a peer make us hold 256 MiB). Past
  // either, the tab is read again afterwards instead.
  static constexpr std::size_t kMostHeldEvents = 4096;
  static constexpr std::size_t kMostHeldBytes = 1024 * 1024;
  static constexpr uint32_t kGreetingTimeoutMs = 5000;
  static constexpr uint32_t kAnswerTimeoutMs = 10000;
  static constexpr uint32_t kKeepAliveMs = 20000;
  static constexpr uint32_t kRetryMs = 1000;

  // key: UTF-8, empty for none. keyRefusedBefore: this key was refused in
  // an earlier session; it is not sent again (the session only shows the
  // client still answers).
  cqSession(std::string key, uint32_t now, bool keyRefusedBefore = false);

  void onLine(std::string_view line, uint32_t now) { onLinePart(line, false, now); }
  // A part of a line too long to hold (cqLineReader::feedParts): its "|"
  // entries, whole; more is false for the line's last part. The client
  // lists are taken entry by entry, so a server announcing 100,000 clients
  // needs no more than the model; any other answer's long line is joined
  // within the answer's bound, a long event makes the tab be read again.
  void onLinePart(std::string_view part, bool more, uint32_t now);
  void onTime(uint32_t now);
  // How long onTime(now + result) has nothing to do: until a timeout, a
  // retry of the reading or the keep-alive is due (0: now; 0xFFFFFFFF:
  // never, the session is over). The caller sleeps as long.
  uint32_t msUntilDue(uint32_t now) const;
  // The bytes to send; the caller takes them (and clears the buffer).
  std::string& output() { return output_; }

  cqStatus status() const { return status_; }
  // The caller ends the connection (greeting wrong, key missing or
  // refused, no answer in time).
  bool wantsClose() const {
    return status_ == cqStatus::notClientQuery || status_ == cqStatus::keyMissing ||
           status_ == cqStatus::keyRefused || status_ == cqStatus::broken;
  }
  // The error id of the refused "auth".
  int32_t refusedId() const { return refusedId_; }
  // Why the session ended or changed, one line each, for the log; the
  // caller takes them.
  std::vector<std::string>& notes() { return notes_; }
  // Nothing sent that waits for an answer, nothing queued, no reading due.
  // (The greeting read, or the session over.)
  bool idle() const {
    return (greeted_ || wantsClose()) && !outstanding_ && queue_.empty() && !readWanted_ &&
           output_.empty() && readRetryAt_ == 0;
  }
  // The greeting was read whole: the peer speaks ClientQuery.
  bool greeted() const { return greeted_; }

  void toggleMic();
  void toggleSpeaker();

  // The tab as last read whole, kept with the events since.
  bool haveTab() const { return haveTab_; }
  int32_t tab() const { return tab_; }
  int32_t myClid() const { return myClid_; }
  int32_t myCid() const { return myCid_; }
  const std::u16string& serverName() const { return serverName_; }
  bool serverNameKnown() const { return serverNameKnown_; }
  const std::u16string& channelName() const { return channelName_; }
  const std::map<int32_t, cqClientInfo>& clients() const { return clients_; }
  // Clients (not query programs) the last whole reading listed, tracked
  // or not: above kMostClients only the model's first ones are tracked.
  std::size_t clientsAnnounced() const { return announced_; }
  // Moves on with every change of what the snapshot shows.
  uint64_t generation() const { return generation_; }
  // What the held events take, in bytes of their lines (tests).
  std::size_t heldEventBytes() const { return heldBytes_; }
  // Changes whenever the tab's roster starts anew (roster_start.h): the
  // first reading of a session, of a tab connected again or switched to,
  // and the clients announced right after a connect (see below).
  uint64_t rosterStart() const { return rosterStart_; }

  // Clients that come into view on a tab just connected, within this long
  // of its reading or of the announcement before, are its roster's start,
  // not joins; never longer than the second bound after the reading, and
  // never after someone on the tab talked, moved or left.
  static constexpr uint32_t kAnnouncementGapMs = 1000;
  static constexpr uint32_t kAnnouncementsLongestMs = 5000;

 private:
  enum class kind {
    auth,
    registerEvents,
    currentTab,
    useTab,
    whoami,
    serverName,
    channelName,
    clientList,
    channelClientList,
    keepAlive,
    update
  };
  struct command {
    kind what;
    std::string text;
  };

  void onWholeLine(std::string_view line);
  void onLongLineStart(std::string_view part);
  void takeData(std::string_view part, bool newLine);
  void takeEveryone(std::string_view entry);
  void takeChannelEntry(std::string_view entry);
  void onGreeting(std::string_view line);
  void onEvent(std::string_view name, std::string_view fields);
  void onAnswer(int32_t id, std::string_view errorLine);
  void push(kind what, std::string text);
  void sendNext(uint32_t now);
  void requestRead() { readWanted_ = true; }
  void startRead();
  void applyClient(cqClientInfo& client, std::string_view entry);
  void forgetTab(cqStatus status);
  void setStatus(cqStatus status);
  void toggle(bool cqClientInfo::*field, const char* key);
  void changed() { ++generation_; }

  std::string key_;
  bool keyRefusedBefore_ = false;
  std::string output_;
  std::vector<std::string> notes_;
  cqStatus status_ = cqStatus::connecting;
  int32_t refusedId_ = 0;

  bool greeted_ = false;
  bool firstLineSeen_ = false;
  bool authOffered_ = false;
  bool authSent_ = false;
  uint32_t startedAt_ = 0;
  uint32_t lastSentAt_ = 0;
  uint32_t now_ = 0;

  std::deque<command> queue_;
  bool outstanding_ = false;
  command current_{kind::keepAlive, {}};
  uint32_t sentAt_ = 0;
  std::vector<std::string> data_;
  std::size_t dataBytes_ = 0;
  std::vector<std::string> held_;
  std::size_t heldBytes_ = 0;
  bool holding_ = false;
  // The model the reading under way makes from the plain client list, taken
  // entry by entry, finished by the user's channel's list (with the voice
  // and away fields).
  std::map<int32_t, cqClientInfo> freshClients_;
  std::size_t freshAnnounced_ = 0;
  std::size_t announced_ = 0;
  bool everybodyRead_ = false;
  // What becomes of the further parts of a line too long to hold.
  enum class longLine { none, data, skipEvent, skip } longLine_ = longLine::none;
  bool readWanted_ = false;
  uint32_t readRetryAt_ = 0;

  int32_t tab_ = 0;
  bool haveTab_ = false;
  int32_t myClid_ = 0;
  int32_t myCid_ = 0;
  bool serverNameKnown_ = false;
  std::u16string serverName_;
  std::u16string channelName_;
  std::map<int32_t, cqClientInfo> clients_;
  uint64_t generation_ = 0;
  uint64_t nextArrival_ = 1;
  // The next whole reading starts a new roster; and whether clients are
  // announced after it (a tab that just connected).
  bool startDue_ = true;
  bool announcementsDue_ = false;
  bool announcing_ = false;
  uint32_t rosterStartedAt_ = 0;
  uint32_t lastAnnouncementAt_ = 0;
  uint64_t rosterStart_ = 0;

  // What the reading under way found, kept until its client list comes.
  struct reading {
    int32_t clid = 0;
    int32_t cid = 0;
    bool serverNameKnown = false;
    std::u16string serverName;
    std::u16string channelName;
  } fresh_;
};

}  // namespace Murmurel
