#include "teamspeak/clients/ts3/cq_session.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "teamspeak/clients/ts3/cq_values.h"
#include "teamspeak/roster_start.h"

namespace Murmurel {

namespace {

// The most a single answer's data lines may hold together.
constexpr std::size_t kMostAnswerBytes = 1024 * 1024;

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Process-wide, so that a name's version never repeats, not even in a
// later session with the same client ids.
uint32_t nextNameVersion() {
  // Starts at 1 because applyClient takes version 0 to mean that no name was set yet.
  static std::atomic<uint32_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

// Whether `later` is at or past `earlier` on the wrapping tick count.
bool reached(uint32_t now, uint32_t at) { return static_cast<uint32_t>(now - at) < 0x80000000u; }

// "error id=0 msg=ok" gives "id=0 msg=ok"; a line of a single word gives an empty view.
std::string_view afterFirstWord(std::string_view line) {
  const std::size_t space = line.find(' ');
  return space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
}

}  // namespace

// With keyRefusedBefore set, onGreeting reports the refusal again without sending the key.
cqSession::cqSession(std::string key, uint32_t now, bool keyRefusedBefore)
    : key_(std::move(key)),
      keyRefusedBefore_(keyRefusedBefore),
      startedAt_(now),
      lastSentAt_(now),
      now_(now) {}

// Setting the status it already has reports no change, so a caller that altered other state must
// call changed() itself.
void cqSession::setStatus(cqStatus status) {
  if (status_ == status) return;
  status_ = status;
  changed();
}

// Takes one line or one part of a long line, with more true for every part but the last. The first
// part of a long line decides in longLine_ what becomes of the rest, since later parts no longer
// begin with the line's first word. Nothing is sent until the line has ended.
void cqSession::onLinePart(std::string_view part, bool more, uint32_t now) {
  now_ = now;
  if (wantsClose()) return;
  if (longLine_ == longLine::none) {
    if (!more) {
      onWholeLine(part);
    } else {
      onLongLineStart(part);
    }
    return;
  }
  // False marks a continuation: takeData then joins the part to the line before it instead of
  // starting a new one.
  if (longLine_ == longLine::data && outstanding_) takeData(part, false);
  if (more) return;
  if (longLine_ == longLine::skipEvent) {
    // Too long to hold for later or to trust in part: what it changed
    // comes with a fresh reading of the tab.
    notes_.emplace_back("ClientQuery sent an event longer than 64 KiB; reading the tab again");
    requestRead();
  }
  longLine_ = longLine::none;
  sendNext(now);
}

// Sorts a long line by its first word: an event is skipped and answered with a new reading, a line
// with no command under way is skipped, and anything else is data of the current answer.
void cqSession::onLongLineStart(std::string_view part) {
  const std::string_view word = cqFirstWord(part);
  if (!greeted_ || word == "error") {
    // No greeting line and no answer's end is a list.
    notes_.emplace_back("ClientQuery sent a line longer than 64 KiB where none belongs");
    setStatus(cqStatus::broken);
    return;
  }
  if (startsWith(word, "notify") || word == "channellist" || word == "channellistfinished") {
    longLine_ = longLine::skipEvent;
    return;
  }
  if (!outstanding_) {
    longLine_ = longLine::skip;
    return;
  }
  longLine_ = longLine::data;
  takeData(part, true);
}

void cqSession::onWholeLine(std::string_view line) {
  const uint32_t now = now_;
  if (!greeted_) {
    onGreeting(line);
    sendNext(now);
    return;
  }
  const std::string_view word = cqFirstWord(line);
  if (startsWith(word, "notify") || word == "channellist" || word == "channellistfinished") {
    // Changes to the clients of the tab in view wait while its lists are on
    // their way, or while it is not read yet (the client tells who talks
    // before it says the connection is established); the connection's own
    // events act at once.
    const bool model =
        word != "notifyconnectstatuschange" && word != "notifycurrentserverconnectionchanged";
    const bool thisTab = cqFields(afterFirstWord(line).substr(0, afterFirstWord(line).find('|')))
                             .number("schandlerid")
                             .value_or(-1) == tab_;
    if (model && thisTab && (holding_ || !haveTab_)) {
      if (held_.size() < kMostHeldEvents && heldBytes_ + line.size() <= kMostHeldBytes) {
        held_.emplace_back(line);
        heldBytes_ += line.size();
      } else {
        // Too much happened meanwhile: read the tab again afterwards.
        requestRead();
      }
    } else {
      onEvent(word, afterFirstWord(line));
    }
    sendNext(now);
    return;
  }
  if (word == "error") {
    const std::optional<int32_t> id = cqFields(afterFirstWord(line)).number("id");
    onAnswer(id.value_or(-1), afterFirstWord(line));
    sendNext(now);
    return;
  }
  // A data line of the answer under way; one without a command is dropped.
  if (!outstanding_) return;
  takeData(line, true);
}

void cqSession::takeData(std::string_view part, bool newLine) {
  // The client lists go straight into the reading's model, which is
  // bounded; the other answers are kept whole, within their bound.
  if (current_.what == kind::clientList) {
    cqForEachEntry(part, [&](std::string_view entry) { takeEveryone(entry); });
    return;
  }
  if (current_.what == kind::channelClientList) {
    cqForEachEntry(part, [&](std::string_view entry) { takeChannelEntry(entry); });
    return;
  }
  // The extra byte is the "|" that the line reader left out between two parts and that is put back
  // below.
  dataBytes_ += part.size() + (newLine ? 0 : 1);
  if (dataBytes_ > kMostAnswerBytes) {
    notes_.emplace_back("ClientQuery answer too long");
    setStatus(cqStatus::broken);
    return;
  }
  if (newLine || data_.empty()) {
    data_.emplace_back(part);
  } else {
    data_.back() += '|';
    data_.back() += part;
  }
}

// The first line must be exactly "TS3 Client". The following lines are searched for the quoted
// word "auth" until "selected schandlerid=" ends the greeting, so auth has to be mentioned before
// that line to count as offered.
void cqSession::onGreeting(std::string_view line) {
  if (!firstLineSeen_) {
    firstLineSeen_ = true;
    if (line != "TS3 Client") {
      notes_.emplace_back("the peer is not ClientQuery (its first line is not \"TS3 Client\")");
      setStatus(cqStatus::notClientQuery);
    }
    return;
  }
  if (startsWith(line, "selected schandlerid=")) {
    // 21 is the length of "selected schandlerid=".
    tab_ = cqNumber(line.substr(21)).value_or(0);
    greeted_ = true;
    notes_.emplace_back(std::string("ClientQuery reached") +
                        (authOffered_ ? "" : " (a client without keys)"));
    if (authOffered_) {
      if (key_.empty()) {
        notes_.emplace_back("no ClientQuery key found");
        setStatus(cqStatus::keyMissing);
        return;
      }
      if (keyRefusedBefore_) {
        // No error id exists here, as the key was not sent in this session.
        refusedId_ = -1;
        setStatus(cqStatus::keyRefused);
        return;
      }
      // The key goes first, ahead of the commands that may need it. Events are registered before
      // the reading, so that changes made while it runs are reported too.
      push(kind::auth, "auth apikey=" + cqEncode(key_));
      authSent_ = true;
    }
    push(kind::registerEvents, "clientnotifyregister schandlerid=0 event=any");
    push(kind::currentTab, "currentschandlerid");
    requestRead();
    return;
  }
  // The line that names the command only clients with keys have.
  if (line.find("\"auth\"") != std::string_view::npos) authOffered_ = true;
}

void cqSession::push(kind what, std::string text) { queue_.push_back({what, std::move(text)}); }

// Clearing the wish here lets an event that arrives during the reading ask for another one
// afterwards. Only whoami is queued, because the remaining commands need the channel id from its
// answer.
void cqSession::startRead() {
  readWanted_ = false;
  push(kind::whoami, "whoami");
}

// Answers do not name their command, so a second one must not go out before the first is answered.
// Calls made while an answer is due change nothing; the command stays queued.
void cqSession::sendNext(uint32_t now) {
  if (outstanding_ || wantsClose() || !greeted_) return;
  // A reading waits for an empty queue, so a "use" or "auth" queued meanwhile takes effect first.
  // While a retry time is set, it waits for onTime to clear that.
  if (queue_.empty() && readWanted_ && readRetryAt_ == 0) startRead();
  if (queue_.empty()) return;
  current_ = std::move(queue_.front());
  queue_.pop_front();
  output_ += current_.text;
  output_ += '\n';
  outstanding_ = true;
  sentAt_ = now;
  lastSentAt_ = now;
  data_.clear();
  dataBytes_ = 0;
  // Events that come while the client lists are on their way are applied
  // after them, over the lists they may be older or newer than.
  if (current_.what == kind::clientList) {
    holding_ = true;
    freshClients_.clear();
    freshAnnounced_ = 0;
    everybodyRead_ = false;
  }
}

// Drives what no incoming line would trigger: the greeting and answer timeouts, the delayed retry
// of a reading, and the keep-alive.
void cqSession::onTime(uint32_t now) {
  now_ = now;
  if (wantsClose()) return;
  if (!greeted_) {
    if (!reached(now, startedAt_ + kGreetingTimeoutMs)) return;
    notes_.emplace_back("no ClientQuery greeting in time");
    setStatus(cqStatus::notClientQuery);
    return;
  }
  if (outstanding_ && reached(now, sentAt_ + kAnswerTimeoutMs)) {
    notes_.emplace_back("ClientQuery stopped answering");
    setStatus(cqStatus::broken);
    return;
  }
  if (readRetryAt_ != 0 && reached(now, readRetryAt_)) {
    readRetryAt_ = 0;
    requestRead();
  }
  // The keep-alive's whoami also reveals a tab that was connected or disconnected without an
  // event; onAnswer handles both cases.
  if (!outstanding_ && queue_.empty() && !readWanted_ && reached(now, lastSentAt_ + kKeepAliveMs)) {
    push(kind::keepAlive, "whoami");
  }
  sendNext(now);
}

uint32_t cqSession::msUntilDue(uint32_t now) const {
  constexpr uint32_t kNever = 0xFFFFFFFFu;
  if (wantsClose()) return kNever;
  auto until = [now](uint32_t at) { return reached(now, at) ? 0u : at - now; };
  if (!greeted_) return until(startedAt_ + kGreetingTimeoutMs);
  if (!outstanding_ && (!queue_.empty() || (readWanted_ && readRetryAt_ == 0))) return 0;
  uint32_t soonest = kNever;
  if (outstanding_) soonest = std::min(soonest, until(sentAt_ + kAnswerTimeoutMs));
  if (readRetryAt_ != 0) soonest = std::min(soonest, until(readRetryAt_));
  if (!outstanding_ && queue_.empty() && !readWanted_) {
    soonest = std::min(soonest, until(lastSentAt_ + kKeepAliveMs));
  }
  return soonest;
}

void cqSession::forgetTab(cqStatus status) {
  if (haveTab_ || status_ != status) changed();
  haveTab_ = false;
  held_.clear();
  heldBytes_ = 0;
  clients_.clear();
  serverNameKnown_ = false;
  serverName_.clear();
  channelName_.clear();
  setStatus(status);
}

void cqSession::onAnswer(int32_t id, std::string_view errorLine) {
  (void)errorLine;
  if (!outstanding_) return;
  outstanding_ = false;
  if (current_.what != kind::clientList) holding_ = false;
  const uint32_t retryAt = now_ + kRetryMs == 0 ? 1 : now_ + kRetryMs;
  switch (current_.what) {
    case kind::auth:
      if (id != 0) {
        refusedId_ = id;
        notes_.emplace_back("ClientQuery refused the key (error id " + std::to_string(id) + ")");
        setStatus(cqStatus::keyRefused);
      } else {
        notes_.emplace_back("ClientQuery authenticated");
      }
      break;
    case kind::registerEvents:
    case kind::useTab:
    case kind::update:
      break;
    case kind::currentTab:
      if (id == 0 && !data_.empty()) {
        const std::optional<int32_t> viewed = cqFields(data_.front()).number("schandlerid");
        if (viewed && *viewed != tab_) {
          tab_ = *viewed;
          push(kind::useTab, "use schandlerid=" + std::to_string(tab_));
        }
      }
      notes_.emplace_back("ClientQuery: following server tab " + std::to_string(tab_));
      break;
    case kind::whoami:
      if (id == 0 && !data_.empty()) {
        cqFields me(data_.front());
        fresh_ = reading{};
        fresh_.clid = me.number("clid").value_or(0);
        fresh_.cid = me.number("cid").value_or(0);
        push(kind::serverName, "servervariable virtualserver_name");
        push(kind::channelName,
             "channelvariable cid=" + std::to_string(fresh_.cid) + " channel_name");
        // Everybody in a plain list (its entries are short: a few hundred
        // clients fit in one line of 64 KiB), the voice and away fields
        // for the user's channel only.
        push(kind::clientList, "clientlist");
        push(kind::channelClientList,
             "channelclientlist cid=" + std::to_string(fresh_.cid) + " -voice -away");
      } else if (id == 1794) {
        forgetTab(cqStatus::tabNotConnected);
      } else if (id == 1799) {
        // The tab went: find the one the user looks at now.
        push(kind::currentTab, "currentschandlerid");
        requestRead();
      } else if (id == 1796 && !authSent_ && !key_.empty()) {
        // A client that did not offer "auth" in its greeting and wants it.
        push(kind::auth, "auth apikey=" + cqEncode(key_));
        authSent_ = true;
        requestRead();
      } else if (id == 1796 && key_.empty()) {
        notes_.emplace_back("no ClientQuery key found");
        setStatus(cqStatus::keyMissing);
      } else {
        // 512 while the tab connects, or anything else: ask again soon.
        readRetryAt_ = retryAt;
      }
      break;
    case kind::keepAlive:
      if (id == 1794 && haveTab_) {
        forgetTab(cqStatus::tabNotConnected);
      } else if (id == 0 && !haveTab_) {
        requestRead();
      }
      break;
    case kind::serverName:
      if (id == 0) {
        for (const std::string& line : data_) {
          std::optional<std::string_view> name = cqFields(line).raw("virtualserver_name");
          if (!name) continue;
          fresh_.serverNameKnown = true;
          cqDecodeInto(*name, fresh_.serverName);
          break;
        }
      }
      break;
    case kind::channelName:
      if (id == 0) {
        for (const std::string& line : data_) {
          std::optional<std::string_view> name = cqFields(line).raw("channel_name");
          if (!name) continue;
          cqDecodeInto(*name, fresh_.channelName);
          break;
        }
      }
      break;
    case kind::clientList:
      everybodyRead_ = id == 0;
      if (id == 0) {
      } else if (id == 1794) {
        forgetTab(cqStatus::tabNotConnected);
      } else {
        readRetryAt_ = retryAt;
      }
      break;
    case kind::channelClientList:
      if (id == 0 && everybodyRead_) {
        clients_.swap(freshClients_);
        freshClients_.clear();
        everybodyRead_ = false;
        announced_ = freshAnnounced_;
        myClid_ = fresh_.clid;
        myCid_ = fresh_.cid;
        serverNameKnown_ = fresh_.serverNameKnown;
        serverName_ = fresh_.serverName;
        channelName_ = fresh_.channelName;
        const bool first = !haveTab_;
        haveTab_ = true;
        if (startDue_ || first) {
          startDue_ = false;
          rosterStart_ = nextRosterStart();
          announcing_ = announcementsDue_;
          announcementsDue_ = false;
          rosterStartedAt_ = lastAnnouncementAt_ = now_;
        }
        setStatus(cqStatus::ready);
        changed();
        if (first) {
          notes_.emplace_back("ClientQuery: server tab " + std::to_string(tab_) + " read (" +
                              std::to_string(announced_) + " clients, " +
                              std::to_string(clients_.size()) + " tracked)");
        }
        std::vector<std::string> held;
        held.swap(held_);
        heldBytes_ = 0;
        for (const std::string& line : held) {
          const std::string_view word = cqFirstWord(line);
          onEvent(word, afterFirstWord(line));
        }
      } else if (id == 1794) {
        forgetTab(cqStatus::tabNotConnected);
      } else {
        readRetryAt_ = retryAt;
      }
      held_.clear();
      heldBytes_ = 0;
      break;
  }
}

// Only the keys present in the entry are changed, so a partial event leaves the other fields
// alone. A flag is on for exactly "1" and off for other values.
void cqSession::applyClient(cqClientInfo& client, std::string_view entry) {
  cqFields(entry).forEach([&](std::string_view key, std::string_view value) {
    const bool on = value == "1";
    if (key == "client_nickname") {
      std::u16string name;
      cqDecodeInto(value, name);
      // An unchanged name keeps its version, which tells users of the list that nothing has to be
      // redone. The test for 0 gives a new client a version even when its nickname is empty.
      if (name != client.nickname || client.nameVersion == 0) {
        client.nickname = std::move(name);
        client.nameVersion = nextNameVersion();
      }
    } else if (key == "client_flag_talking") {
      client.talking = on;
    } else if (key == "client_input_muted") {
      client.inputMuted = on;
    } else if (key == "client_output_muted") {
      client.outputMuted = on;
    } else if (key == "client_away") {
      client.away = on;
    } else if (key == "client_is_channel_commander") {
      client.commander = on;
    } else if (key == "client_is_recording") {
      client.recording = on;
    } else if (key == "cid") {
      client.cid = cqNumber(value).value_or(client.cid);
    }
  });
}

// Takes one clientlist entry. Entries with a non-zero client_type are left out, and a missing type
// counts as 0. freshAnnounced_ also counts the clients that find no room, so it can exceed the
// number tracked.
void cqSession::takeEveryone(std::string_view entry) {
  cqFields fields(entry);
  const std::optional<int32_t> clid = fields.number("clid");
  if (!clid || fields.number("client_type").value_or(0) != 0) return;
  ++freshAnnounced_;
  auto it = freshClients_.find(*clid);
  if (it == freshClients_.end()) {
    // Past the bound only the user's own client is still taken: one slot
    // stays for it wherever the list names it.
    const bool mine = *clid == fresh_.clid;
    const bool ownTaken = freshClients_.find(fresh_.clid) != freshClients_.end();
    // With kMostClients - 1 others taken, the next stranger is refused and the user's own client
    // fills the last slot. If the own client came earlier, strangers may fill the list to
    // kMostClients.
    const std::size_t room = ownTaken ? kMostClients : kMostClients - 1;
    if (!mine && freshClients_.size() >= room) return;
    it = freshClients_.emplace(*clid, cqClientInfo{}).first;
    // A client seen before keeps its name's version while the name stays.
    auto known = clients_.find(*clid);
    if (known != clients_.end()) it->second = known->second;
  }
  // Each reading numbers the clients anew in list order. The counter runs on, so a client that
  // enters later sorts after them.
  it->second.arrival = nextArrival_++;
  applyClient(it->second, entry);
}

void cqSession::takeChannelEntry(std::string_view entry) {
  // The user's channel in full: its talking, mute and away states.
  if (!everybodyRead_) return;
  // Clients that takeEveryone left out are not added here.
  auto it = freshClients_.find(cqFields(entry).number("clid").value_or(0));
  if (it == freshClients_.end()) return;
  // The state may have been copied from the previous picture, so talking is off unless this entry
  // says otherwise.
  it->second.talking = false;
  applyClient(it->second, entry);
}

void cqSession::onEvent(std::string_view name, std::string_view fields) {
  // Every event names its tab first; entries after the first carry only
  // what differs.
  const std::string_view first = fields.substr(0, fields.find('|'));
  cqFields head(first);
  const std::optional<int32_t> tab = head.number("schandlerid");
  if (name == "notifycurrentserverconnectionchanged") {
    if (tab && *tab != tab_) {
      tab_ = *tab;
      // Another tab's roster: where its reading starts, not a crowd.
      startDue_ = true;
      announcementsDue_ = false;
      push(kind::useTab, "use schandlerid=" + std::to_string(tab_));
      notes_.emplace_back("ClientQuery: following server tab " + std::to_string(tab_));
      requestRead();
    }
    return;
  }
  if (!tab || *tab != tab_) return;
  if (name == "notifyconnectstatuschange") {
    std::optional<std::string_view> status = head.raw("status");
    if (status && *status == "connection_established") {
      // Everyone already there is announced next: the roster's start.
      startDue_ = true;
      announcementsDue_ = true;
      requestRead();
    } else if (status && *status == "disconnected") {
      forgetTab(cqStatus::tabNotConnected);
    }
    return;
  }
  if (!haveTab_) return;
  // Someone talks, moves or leaves: the tab is live, a client that comes
  // into view after this joins.
  if (name == "notifytalkstatuschange" || name == "notifyclientmoved" ||
      name == "notifyclientleftview") {
    announcing_ = false;
  }
  if (name == "notifytalkstatuschange") {
    auto it = clients_.find(head.number("clid").value_or(0));
    if (it == clients_.end()) return;
    it->second.talking = head.number("status").value_or(0) == 1;
    changed();
  } else if (name == "notifyclientmoved") {
    // An entry's own ctid is its own; the first entry's stands for the
    // entries that carry none.
    const int32_t firstTo = head.number("ctid").value_or(0);
    cqForEachEntry(fields, [&](std::string_view entry) {
      cqFields one(entry);
      const int32_t clid = one.number("clid").value_or(0);
      auto it = clients_.find(clid);
      if (it != clients_.end()) it->second.cid = one.number("ctid").value_or(firstTo);
      if (clid == myClid_) requestRead();
    });
    changed();
  } else if (name == "notifycliententerview") {
    const int32_t firstTo = head.number("ctid").value_or(0);
    bool someoneNew = false;
    cqForEachEntry(fields, [&](std::string_view entry) {
      cqFields one(entry);
      const std::optional<int32_t> clid = one.number("clid");
      if (!clid || one.number("client_type").value_or(0) != 0) return;
      auto it = clients_.find(*clid);
      if (it == clients_.end()) {
        if (clients_.size() >= kMostClients) return;
        it = clients_.emplace(*clid, cqClientInfo{}).first;
        it->second.arrival = nextArrival_++;
        someoneNew = true;
      }
      it->second.cid = one.number("ctid").value_or(firstTo);
      applyClient(it->second, entry);
    });
    // The announcements after a connect: part of the roster's start.
    if (someoneNew && announcing_ && now_ - lastAnnouncementAt_ < kAnnouncementGapMs &&
        now_ - rosterStartedAt_ < kAnnouncementsLongestMs) {
      rosterStart_ = nextRosterStart();
      lastAnnouncementAt_ = now_;
    }
    changed();
  } else if (name == "notifyclientleftview") {
    cqForEachEntry(fields, [&](std::string_view entry) {
      clients_.erase(cqFields(entry).number("clid").value_or(0));
    });
    changed();
  } else if (name == "notifyserveredited") {
    if (std::optional<std::string_view> server = head.raw("virtualserver_name")) {
      cqDecodeInto(*server, serverName_);
      serverNameKnown_ = true;
      changed();
    }
  } else if (name == "notifychanneledited") {
    std::optional<std::string_view> channel = head.raw("channel_name");
    if (channel && head.number("cid").value_or(0) == myCid_) {
      cqDecodeInto(*channel, channelName_);
      changed();
    }
  } else if (name == "notifyclientupdated") {
    auto it = clients_.find(head.number("clid").value_or(0));
    if (it == clients_.end()) return;
    applyClient(it->second, first);
    changed();
  }
}

// Sends the opposite of the flag last known for the user's own client: inputMuted false gives
// "clientupdate client_input_muted=1". The flag itself is not touched here; it follows when the
// client reports the change. Without a read tab, or when the own client is not tracked, nothing is
// sent.
void cqSession::toggle(bool cqClientInfo::*field, const char* key) {
  if (!haveTab_) return;
  auto me = clients_.find(myClid_);
  if (me == clients_.end()) return;
  const bool value = !(me->second.*field);
  push(kind::update, std::string("clientupdate ") + key + (value ? "=1" : "=0"));
  // No time is passed in, so the one from the latest onLinePart or onTime call is used. If an
  // answer is still due, the command waits in the queue.
  sendNext(now_);
}

void cqSession::toggleMic() { toggle(&cqClientInfo::inputMuted, "client_input_muted"); }

void cqSession::toggleSpeaker() { toggle(&cqClientInfo::outputMuted, "client_output_muted"); }

}  // namespace Murmurel
