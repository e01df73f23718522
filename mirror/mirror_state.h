// What one pass of the applet tells the mirror besides its frame: the
// texts and facts behind the page, for /state.json, the stream's state
// events and the page's status line. The loop keeps one of these for the
// whole run and refills it in place, so a steady pass allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "lcdclient/page_priority.h"

namespace Murmurel {

struct mirrorSpeaker {
  std::u16string name;
  int32_t age = 0;  // polls since last heard; 0: speaking now
  bool operator==(const mirrorSpeaker& other) const {
    return age == other.age && name == other.name;
  }
};

// One member of the user's channel, for the channel view.
struct mirrorMember {
  int32_t id = 0;
  std::u16string name;
  bool self = false;
  bool speaking = false;
  bool micMuted = false;
  bool speakerMuted = false;
  bool away = false;
  bool operator==(const mirrorMember& other) const {
    return id == other.id && self == other.self && speaking == other.speaking &&
           micMuted == other.micMuted && speakerMuted == other.speakerMuted &&
           away == other.away && name == other.name;
  }
};

struct mirrorState {
  // Which voice client the applet reads ("ts2" for TeamSpeak 2's library).
  std::string client = "ts2";
  bool connected = false;
  // False when the client is not running at all (the page says so in words).
  bool running = true;
  // The outcome of the last call to the client, in its own words.
  std::u16string connection;
  // The four lines in full, as the loop handed them to the page.
  std::array<std::u16string, 4> lines;
  // Those of the speakers list that line 3 shows, in its order.
  std::vector<mirrorSpeaker> speakers;
  std::vector<std::u16string> events;  // channel events, then server events
  // The user's channel by name, then id; empty while not connected or
  // while nobody looked at the feed lately.
  std::vector<mirrorMember> channel;
  bool micMuted = false;                // the user's own flags, while connected
  bool speakerMuted = false;
  bool keyboard = false;  // the keyboard's LCD is showing the page too
  uint32_t priority = kPriorityNormal;

  bool operator==(const mirrorState& other) const {
    return connected == other.connected && running == other.running &&
           priority == other.priority &&
           micMuted == other.micMuted && speakerMuted == other.speakerMuted &&
           keyboard == other.keyboard && client == other.client &&
           connection == other.connection && lines == other.lines &&
           speakers == other.speakers && events == other.events && channel == other.channel;
  }
  bool operator!=(const mirrorState& other) const { return !(*this == other); }
};

// One UTF-16 text as a JSON string, quotes included, appended to `out`: UTF-8
// with JSON escapes, a lone surrogate as U+FFFD.
void appendJsonString(std::string& out, const std::u16string& text);
std::string jsonString(const std::u16string& text);

// {"pass":P,"client":..,"connected":..,"running":..,"connection":..,"lines":[..4],
//  "speakers":[{"name":..,"age":N}..],"events":[..],"channel":[{"id":N,
//  "name":..,"self":..,"speaking":..,"micMuted":..,"speakerMuted":..,
//  "away":..}..],"micMuted":..,"speakerMuted":..,"keyboard":..,
//  "priority":N,"hidden":..,"alert":..,"frame":SEQ}, appended to `out`. `pass` and `frameSequence` are those of
// the pass that published the state and drew the frame.
void appendStateJson(std::string& out, const mirrorState& state, uint64_t pass,
                     uint64_t frameSequence);

}  // namespace Murmurel
