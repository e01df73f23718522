/*
 * Turns two snapshots of the world into calls on a worldChanges. diffWorld pairs the tabs by id,
 * and diffTab compares one pair, finding channels and clients by id too. Connecting and
 * disconnecting are settled first and end the comparison of that tab, so the later steps work on
 * two connected views with the same user.
 */
#include "sim/world/world_diff.h"

namespace Murmurel::sim {
namespace {

// The last reason given in this poll for the player's leave or move, or -1.
int32_t reasonFor(const std::vector<command>& notes, commandKind kind, int32_t id, int32_t userId) {
  // Notes with a negative reason are passed over, so reasons 3 and then -1 for one player give 3.
  // A note with isUser set is matched by userId, not by its own id.
  int32_t reason = -1;
  for (const command& note : notes) {
    int32_t noted = note.isUser ? userId : note.id;
    if (note.kind == kind && noted == id && note.reason >= 0) reason = note.reason;
  }
  return reason;
}

}  // namespace

void diffTab(int32_t tab, const tabView& before, const tabView& after,
             const std::vector<command>& notes, worldChanges& out) {
  if (!after.connected) {
    if (before.connected) out.tabDisconnected(tab);
    return;
  }
  // A new own client means the client connected again.
  const bool again = before.connected && before.userId != after.userId;
  if (again) out.tabDisconnected(tab);
  if (!before.connected || again) {
    out.tabConnected(tab, after);
    return;
  }

  if (before.serverName != after.serverName) out.serverRenamed(tab, after);
  // No call names a removed channel; it shows only as a changed tree. The count catches it, and
  // where a new channel keeps the count equal, the loop finds the new id.
  bool treeChanged = before.channels.size() != after.channels.size();
  for (const viewChannel& ch : after.channels) {
    const viewChannel* old = before.channel(ch.id);
    if (old == nullptr) {
      out.channelAdded(tab, ch);
      treeChanged = true;
      continue;
    }
    if (old->parentId != ch.parentId) {
      out.channelMoved(tab, ch);
      treeChanged = true;
    }
    if (old->name != ch.name) out.channelRenamed(tab, ch);
  }
  if (treeChanged) out.channelTreeChanged(tab, after);

  for (const viewClient& old : before.clients) {
    if (after.client(old.id) != nullptr) continue;
    out.clientLeft(tab, old, reasonFor(notes, commandKind::leave, old.id, after.userId));
  }

  std::vector<const viewClient*> entering;
  for (const viewClient& c : after.clients) {
    if (before.client(c.id) == nullptr) entering.push_back(&c);
  }
  if (!entering.empty()) out.clientsEntered(tab, after, entering);

  for (const viewClient& c : after.clients) {
    const viewClient* old = before.client(c.id);
    if (old == nullptr || old->channelId == c.channelId) continue;
    out.clientMoved(tab, c, old->channelId, reasonFor(notes, commandKind::move, c.id, after.userId));
  }

  for (const viewClient& c : after.clients) {
    const viewClient* old = before.client(c.id);
    if (old != nullptr && (old->name != c.name || old->flags != c.flags)) {
      out.clientChanged(tab, after, *old, c);
    }
  }

  for (const viewClient& c : after.clients) {
    const viewClient* old = before.client(c.id);
    // A newcomer counts as silent before, so one who enters talking gets this call after
    // clientsEntered; one who leaves while talking gets only clientLeft.
    const bool wasTalking = old != nullptr && old->talking;
    if (c.talking != wasTalking) out.talkChanged(tab, c);
  }
}

void diffWorld(const worldView& before, const worldView& after, const std::vector<command>& notes,
               worldChanges& out) {
  // Stands in for the missing side. Its connected is false, so a new connected tab reads as
  // connecting and a removed one as disconnecting.
  static const tabView kGone;
  for (const auto& [id, now] : after.tabs) {
    auto was = before.tabs.find(id);
    diffTab(id, was != before.tabs.end() ? was->second : kGone, now, notes, out);
  }
  for (const auto& [id, was] : before.tabs) {
    if (after.tabs.count(id) == 0) diffTab(id, was, kGone, notes, out);
  }
  if (after.viewedTab != before.viewedTab) out.viewSwitched(after, before.viewedTab);
}

}  // namespace Murmurel::sim
