/*
 * Builds the ClientQuery event lines for changes in the world, and the client records that go into
 * such lines. A cqEventWriter method puts a line together field by field and passes it to add,
 * which appends it to events_ with its tab and event name, so the order of calls is the order of
 * events. tabConnected combines several of these methods to announce a whole tab. Field values are
 * escaped by appendField, while the blanks and bars added by hand stay separators between fields
 * and entries.
 */
#include "sim/clientquery/cq_view.h"

#include <algorithm>

#include "sim/clientquery/cq_text.h"
#include "teamspeak/clients/ts2/player_flags.h"

namespace Murmurel::sim {
namespace {

// The flags ClientQuery reports, with their fields.
struct flagField {
  int32_t bit;
  const char* key;
};
// clientChanged walks this table in order, so it also fixes the order of changed flags in
// notifyclientupdated. A flag without a row here causes no such event when it changes.
constexpr flagField kFlagFields[] = {
    {kFlagMicMuted, "client_input_muted"},
    {kFlagOutputMuted, "client_output_muted"},
    {kFlagAway, "client_away"},
    {kFlagChannelCommander, "client_is_channel_commander"},
    {kFlagRecording, "client_is_recording"},
};

// Reduces a masked flag to 0 or 1: flags 6 with mask 4 gives 1, not 4. Because of this,
// clientChanged can compare two results directly.
long long bit(int32_t flags, int32_t mask) { return (flags & mask) != 0 ? 1 : 0; }

// Starts a line with the event name and its tab, for tab 1 "name schandlerid=1". The line is not
// empty after the name, so appendField puts a blank before every field that follows.
std::string head(const char* name, int32_t tab) {
  std::string line = name;
  appendField(line, "schandlerid", tab);
  return line;
}

// The invoker is the same fixed one for every event. Callers decide where in the line it stands,
// and clientLeft and clientMoved add it only for certain reasons.
void appendInvoker(std::string& line) {
  appendField(line, "invokerid", 0);
  appendField(line, "invokername", "Server");
  appendField(line, "invokeruid", "serveradmin");
}

// The two forms cqNameForm chooses between: converted to UTF-8, or the bytes as they are. Both
// have the same signature so that either can be returned as a nameForm.
std::string utf8Name(const std::string& raw) { return ansiToUtf8(raw); }
std::string rawName(const std::string& raw) { return raw; }

// The longest enter event line, so that a crowd comes in lines a reader
// with a 64 KiB limit takes.
constexpr std::size_t kEnterLineBytes = 48 * 1024;

}  // namespace

nameForm cqNameForm(bool rawNames) { return rawNames ? rawName : utf8Name; }

cqTabView viewOf(const simWorld& world, bool rawNames) { return viewOf(world, cqNameForm(rawNames)); }

// The line is taken by value and moved into the event. A caller that moved its string in must
// clear it before building the next line in it, as clientsEntered does.
void cqEventWriter::add(int32_t tab, const char* name, std::string line) {
  events_.push_back(cqEvent{tab, name, std::move(line)});
}

void cqEventWriter::status(int32_t tab, const char* status) {
  std::string line = head("notifyconnectstatuschange", tab);
  appendField(line, "status", status);
  appendField(line, "error", 0);
  add(tab, "notifyconnectstatuschange", std::move(line));
}

// Clients entering together share an event, listed with |: by default
// one event per channel, where only the first entry carries cfid, ctid and
// reasonid; mixed, one event for all, where an entry of another channel
// than the first carries its own. A crowd comes in lines of under 48 KiB,
// not one huge line.
void cqEventWriter::clientsEntered(int32_t tab, const tabView& now,
                                   const std::vector<const viewClient*>& entering) {
  (void)now;
  // Each group becomes one event, or several when its line grows too long. An empty `entering`
  // yields no event in either mode, since a group without clients leaves its line empty.
  std::vector<std::vector<const viewClient*>> groups;
  if (mixedEnters_) {
    groups.push_back(entering);
  } else {
    // channels[i] is the channel of groups[i], so the two must grow together. Channels keep the
    // order in which they first appear: clients in 5, 7, 5 give a group of two for channel 5, then
    // a group of one for channel 7.
    std::vector<int32_t> channels;
    for (const cqClient* c : entering) {
      auto at = std::find(channels.begin(), channels.end(), c->channelId);
      if (at == channels.end()) {
        channels.push_back(c->channelId);
        groups.emplace_back();
        groups.back().push_back(c);
      } else {
        groups[static_cast<std::size_t>(at - channels.begin())].push_back(c);
      }
    }
  }
  for (const std::vector<const viewClient*>& group : groups) {
    std::string line;
    int32_t firstChannel = 0;
    for (const cqClient* c : group) {
      const std::string fields = enterFields(*c);
      // The check comes before the entry is built, because a flushed line makes this client the
      // first of a new one, which needs the event head and the channel fields again. The test for
      // an empty line keeps an oversized record from flushing nothing.
      if (!line.empty() && line.size() + fields.size() > kEnterLineBytes) {
        add(tab, "notifycliententerview", std::move(line));
        line.clear();
      }
      std::string entry;
      // The comparison is with the first channel of the line, not with the previous entry. Mixed
      // clients in channels 5, 5, 7, 7 carry these fields in the first, third and fourth entries;
      // the second takes them from the first.
      if (line.empty() || c->channelId != firstChannel) {
        appendField(entry, "cfid", 0);
        appendField(entry, "ctid", c->channelId);
        appendField(entry, "reasonid", 0);
      }
      // The line is still empty here only for its first entry, so the test above has to run before
      // the head is written. A blank joins the first entry to the head, a bar joins each later
      // one.
      if (line.empty()) {
        line = head("notifycliententerview", tab);
        line += ' ';
        firstChannel = c->channelId;
      } else {
        line += '|';
      }
      // clid goes after the channel fields when there are any. In an entry without them it is the
      // first field, and appendField then writes no leading blank after the bar.
      appendField(entry, "clid", c->id);
      line += entry + ' ' + fields;
    }
    if (!line.empty()) add(tab, "notifycliententerview", std::move(line));
  }
}

void cqEventWriter::talkChanged(int32_t tab, const viewClient& c) {
  std::string line = head("notifytalkstatuschange", tab);
  appendField(line, "status", c.talking ? 1 : 0);
  appendField(line, "isreceivedwhisper", 0);
  appendField(line, "clid", c.id);
  add(tab, "notifytalkstatuschange", std::move(line));
}

// The id depends on clid alone, so listEntry and enterFields report the same one for a client. The
// unsigned cast keeps a minus sign out: -1 becomes 4294967295.
std::string uniqueIdOf(int32_t clid) {
  // Unique ids are base64 and end in '=': a value that holds '='.
  return "simUid" + std::to_string(static_cast<uint32_t>(clid)) + "Xw=";
}

// Each switch adds its group of fields, always in the order uid, away, voice. The entry has no
// event name and no leading blank, so entries can be joined with a bar.
std::string listEntry(const cqClient& c, bool voice, bool away, bool uid) {
  std::string entry;
  appendField(entry, "clid", c.id);
  appendField(entry, "cid", c.channelId);
  // Widened before the addition, so that the largest clid does not overflow. enterFields uses the
  // same offset, and the two records must agree: clid 5 has database id 105 in both.
  appendField(entry, "client_database_id", static_cast<long long>(c.id) + 100);
  appendField(entry, "client_nickname", c.name);
  appendField(entry, "client_type", 0);
  if (uid) appendField(entry, "client_unique_identifier", uniqueIdOf(c.id));
  if (away) {
    appendField(entry, "client_away", bit(c.flags, kFlagAway));
    // Always empty, so the key goes bare even for a client that is away.
    appendField(entry, "client_away_message", "");
  }
  if (voice) {
    appendField(entry, "client_flag_talking", c.talking ? 1 : 0);
    appendField(entry, "client_input_muted", bit(c.flags, kFlagMicMuted));
    appendField(entry, "client_output_muted", bit(c.flags, kFlagOutputMuted));
    appendField(entry, "client_input_hardware", 1);
    appendField(entry, "client_output_hardware", 1);
    appendField(entry, "client_talk_power", 0);
    appendField(entry, "client_is_talker", 0);
    appendField(entry, "client_is_priority_speaker", 0);
    appendField(entry, "client_is_recording", bit(c.flags, kFlagRecording));
    appendField(entry, "client_is_channel_commander", bit(c.flags, kFlagChannelCommander));
    appendField(entry, "client_is_muted", 0);
  }
  return entry;
}

std::string enterFields(const cqClient& c) {
  // The whole record a client sends, some 60 fields: empty ones go bare
  // (client_meta_data), and values may hold '=' (the unique id, the badges).
  const long long database = static_cast<long long>(c.id) + 100;
  // Neither clid nor the channel fields are part of this record; clientsEntered writes them in
  // front and adds the blank between.
  std::string fields;
  appendField(fields, "client_unique_identifier", uniqueIdOf(c.id));
  appendField(fields, "client_nickname", c.name);
  appendField(fields, "client_input_muted", bit(c.flags, kFlagMicMuted));
  appendField(fields, "client_output_muted", bit(c.flags, kFlagOutputMuted));
  appendField(fields, "client_outputonly_muted", 0);
  appendField(fields, "client_input_hardware", 1);
  appendField(fields, "client_output_hardware", 1);
  appendField(fields, "client_meta_data", "");
  appendField(fields, "client_is_recording", bit(c.flags, kFlagRecording));
  appendField(fields, "client_database_id", database);
  appendField(fields, "client_channel_group_id", 8);
  appendField(fields, "client_servergroups", 8);
  appendField(fields, "client_away", bit(c.flags, kFlagAway));
  appendField(fields, "client_away_message", "");
  appendField(fields, "client_type", 0);
  appendField(fields, "client_flag_avatar", "");
  appendField(fields, "client_talk_power", 0);
  appendField(fields, "client_talk_request", 0);
  appendField(fields, "client_talk_request_msg", "");
  appendField(fields, "client_description", "");
  appendField(fields, "client_is_talker", 0);
  appendField(fields, "client_is_priority_speaker", 0);
  appendField(fields, "client_unread_messages", 0);
  appendField(fields, "client_nickname_phonetic", "");
  appendField(fields, "client_needed_serverquery_view_power", 75);
  appendField(fields, "client_icon_id", 0);
  appendField(fields, "client_is_channel_commander", bit(c.flags, kFlagChannelCommander));
  appendField(fields, "client_country", "");
  // Follows the client's current channel, so it equals the ctid that clientsEntered writes for the
  // same client.
  appendField(fields, "client_channel_group_inherited_channel_id", c.channelId);
  appendField(fields, "client_badges", "Overlay=0");
  appendField(fields, "client_myteamspeak_id", "");
  appendField(fields, "client_integrations", "");
  appendField(fields, "client_myteamspeak_avatar", "");
  appendField(fields, "client_signed_badges", "");
  appendField(fields, "client_base64HashClientUID", "");
  appendField(fields, "client_version", "3.6.2 [Build: 1695203293]");
  appendField(fields, "client_platform", "Windows");
  appendField(fields, "client_login_name", "");
  // Both times derive from the database id, so they are stable for a client, and the second is
  // always the later: clid 5 gives 1600000105 and 1700000105.
  appendField(fields, "client_created", 1600000000 + database);
  appendField(fields, "client_lastconnected", 1700000000 + database);
  appendField(fields, "client_totalconnections", 12);
  appendField(fields, "client_idle_time", 0);
  appendField(fields, "client_default_channel", "");
  appendField(fields, "client_default_token", "");
  appendField(fields, "client_security_hash", "");
  appendField(fields, "client_estimated_location", "");
  appendField(fields, "client_permission_hints", 0);
  appendField(fields, "client_user_tag", "");
  appendField(fields, "client_month_bytes_uploaded", 0);
  appendField(fields, "client_month_bytes_downloaded", 0);
  appendField(fields, "client_total_bytes_uploaded", 0);
  appendField(fields, "client_total_bytes_downloaded", 0);
  appendField(fields, "client_needed_serverquery_view_power_hint", "");
  appendField(fields, "client_channel_group_name", "Guest");
  appendField(fields, "client_servergroup_names", "Guest");
  appendField(fields, "client_avatar_hash", "");
  appendField(fields, "client_hwid", "");
  appendField(fields, "client_key_offset", 0);
  appendField(fields, "client_mic_volume_modifier", 0);
  appendField(fields, "client_output_volume_modifier", 0);
  return fields;
}

// The events of a tab coming up connected: connect status, the channel
// list, everybody entering view, who talks, established.
void cqEventWriter::tabConnected(int32_t tab, const tabView& view) {
  status(tab, "connecting");
  status(tab, "connected");
  status(tab, "connection_establishing");
  // The whole channel list is one line, with no size limit like that of the enter lines. A tab
  // without channels still sends the bare head and then channellistfinished.
  std::string list = head("channellist", tab);
  for (std::size_t i = 0; i < view.channels.size(); ++i) {
    const cqChannel& ch = view.channels[i];
    std::string entry;
    appendField(entry, "cid", ch.id);
    appendField(entry, "cpid", ch.parentId);
    appendField(entry, "channel_name", ch.name);
    appendField(entry, "channel_order", 0);
    // The first entry follows the head after a blank, the others follow a bar.
    list += (i == 0 ? " " : "|") + entry;
  }
  add(tab, "channellist", std::move(list));
  add(tab, "channellistfinished", head("channellistfinished", tab));
  // Pointers into view.clients, used only during the call below, while the view stays unchanged.
  std::vector<const cqClient*> everybody;
  for (const cqClient& c : view.clients) everybody.push_back(&c);
  clientsEntered(tab, view, everybody);
  // Talk events identify a client by clid alone, so they must follow the enter lines that
  // introduce it. The enter record has no talking field, which makes this the place where a client
  // already talking is announced.
  for (const cqClient& c : view.clients) {
    if (c.talking) talkChanged(tab, c);
  }
  status(tab, "connection_established");
}

void cqEventWriter::tabDisconnected(int32_t tab) { status(tab, "disconnected"); }

void cqEventWriter::serverRenamed(int32_t tab, const tabView& now) {
  std::string line = head("notifyserveredited", tab);
  appendField(line, "reasonid", 10);
  appendInvoker(line);
  appendField(line, "virtualserver_name", now.serverName);
  add(tab, "notifyserveredited", std::move(line));
}

void cqEventWriter::channelAdded(int32_t tab, const viewChannel& ch) {
  std::string line = head("notifychannelcreated", tab);
  appendField(line, "cid", ch.id);
  appendField(line, "cpid", ch.parentId);
  appendField(line, "channel_name", ch.name);
  appendField(line, "channel_order", 0);
  appendInvoker(line);
  add(tab, "notifychannelcreated", std::move(line));
}

void cqEventWriter::channelMoved(int32_t tab, const viewChannel& ch) {
  std::string line = head("notifychannelmoved", tab);
  appendField(line, "cid", ch.id);
  appendField(line, "cpid", ch.parentId);
  // The key is "order" here, but channel_order in channelAdded and in the channel list.
  appendField(line, "order", 0);
  appendField(line, "reasonid", 10);
  appendInvoker(line);
  add(tab, "notifychannelmoved", std::move(line));
}

void cqEventWriter::channelRenamed(int32_t tab, const viewChannel& ch) {
  std::string line = head("notifychanneledited", tab);
  appendField(line, "cid", ch.id);
  appendField(line, "reasonid", 10);
  appendInvoker(line);
  // The new name comes after the invoker fields, as in serverRenamed; channelAdded has it before
  // them.
  appendField(line, "channel_name", ch.name);
  add(tab, "notifychanneledited", std::move(line));
}

void cqEventWriter::clientLeft(int32_t tab, const viewClient& old, int32_t reason) {
  // A negative reason means none was given and becomes 8, the one reason that carries the message
  // "leaving". With any other reason, reasonmsg is a bare key.
  if (reason < 0) reason = 8;
  std::string line = head("notifyclientleftview", tab);
  // The mirror image of an enter entry: the channel left is in cfid and ctid is 0. It comes from
  // `old`, the client as it was before it went.
  appendField(line, "cfid", old.channelId);
  appendField(line, "ctid", 0);
  appendField(line, "reasonid", reason);
  if (reason == 4 || reason == 5 || reason == 6) appendInvoker(line);
  appendField(line, "reasonmsg", reason == 8 ? "leaving" : "");
  appendField(line, "clid", old.id);
  add(tab, "notifyclientleftview", std::move(line));
}

void cqEventWriter::clientMoved(int32_t tab, const viewClient& c, int32_t fromChannel, int32_t reason) {
  (void)fromChannel;
  // A negative reason becomes 0, and 0 has no invoker. So -1 gives "reasonid=0" directly followed
  // by clid, while any positive reason puts the three invoker fields between them.
  if (reason < 0) reason = 0;
  std::string line = head("notifyclientmoved", tab);
  // Only the destination is written; a reader has to know the previous channel from earlier
  // events.
  appendField(line, "ctid", c.channelId);
  appendField(line, "reasonid", reason);
  if (reason != 0) appendInvoker(line);
  appendField(line, "clid", c.id);
  add(tab, "notifyclientmoved", std::move(line));
}

void cqEventWriter::clientChanged(int32_t tab, const tabView& now, const viewClient& old,
                                  const viewClient& c) {
  (void)now;
  std::string fields;
  if (old.name != c.name) appendField(fields, "client_nickname", c.name);
  for (const flagField& f : kFlagFields) {
    // Only fields that differ are sent, each with its new value. A client that mutes its
    // microphone and goes away in one change gives one event with client_input_muted=1 and
    // client_away=1.
    if (bit(old.flags, f.bit) != bit(c.flags, f.bit)) appendField(fields, f.key, bit(c.flags, f.bit));
  }
  // Changes in anything else, such as talking or the channel, must not produce an update with no
  // fields; they have their own events in talkChanged and clientMoved.
  if (fields.empty()) return;
  std::string line = head("notifyclientupdated", tab);
  appendField(line, "clid", c.id);
  line += ' ' + fields;
  add(tab, "notifyclientupdated", std::move(line));
}

void cqEventWriter::viewSwitched(const worldView& now, int32_t before) {
  (void)before;
  std::string line = "notifycurrentserverconnectionchanged";
  appendField(line, "schandlerid", now.viewedTab);
  // The event is filed under the tab now viewed, not the one before, so its tab matches the
  // schandlerid in the line.
  add(now.viewedTab, "notifycurrentserverconnectionchanged", std::move(line));
}

}  // namespace Murmurel::sim
