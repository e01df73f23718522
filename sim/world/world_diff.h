// What changed between two views of the world (world_view.h), said once
// for every face: each change is one call of a worldChanges, which a face
// turns into its own protocol's events. The calls come tab by tab in the
// order the faces send them: connection state, server, channels, who left,
// who entered, who moved, who changed, who talks; then a switch of the tab
// in view.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/world/scenario.h"
#include "sim/world/world_view.h"

namespace Murmurel::sim {

class worldChanges {
 public:
  virtual ~worldChanges() = default;
  // The tab came up connected (or connected again as a new user): `now`
  // is everything it holds. Nothing else of the tab follows in this diff.
  virtual void tabConnected(int32_t tab, const tabView& now) = 0;
  // The tab was connected and is not now (closed, disconnected, the client
  // quit, or before connecting again as a new user).
  virtual void tabDisconnected(int32_t tab) = 0;
  virtual void serverRenamed(int32_t tab, const tabView& now) = 0;
  virtual void channelAdded(int32_t tab, const viewChannel& channel) = 0;
  virtual void channelMoved(int32_t tab, const viewChannel& channel) = 0;
  virtual void channelRenamed(int32_t tab, const viewChannel& channel) = 0;
  // After the channel calls, when a channel was added or moved: for faces
  // that send the whole tree instead.
  virtual void channelTreeChanged(int32_t tab, const tabView& now) {
    (void)tab;
    (void)now;
  }
  // reason: the one the scenario gave, -1 for the face's own default.
  virtual void clientLeft(int32_t tab, const viewClient& before, int32_t reason) = 0;
  // Everybody who entered the tab in this diff, in order of joining.
  virtual void clientsEntered(int32_t tab, const tabView& now,
                              const std::vector<const viewClient*>& entering) = 0;
  virtual void clientMoved(int32_t tab, const viewClient& now, int32_t fromChannel,
                           int32_t reason) = 0;
  // Its name or flags changed.
  virtual void clientChanged(int32_t tab, const tabView& now, const viewClient& before,
                             const viewClient& after) = 0;
  virtual void talkChanged(int32_t tab, const viewClient& now) = 0;
  // The user looks at another tab now; `before` is the one they left.
  virtual void viewSwitched(const worldView& now, int32_t before) = 0;
};

// The calls that take `before` to `after`. `notes` are the poll's leave
// and move commands with a reason (their ids are the world's player ids,
// `user` the tab's user).
void diffWorld(const worldView& before, const worldView& after, const std::vector<command>& notes,
               worldChanges& out);
// One tab alone (`before` or `after` an empty tabView for a tab that did
// not or does not exist).
void diffTab(int32_t tab, const tabView& before, const tabView& after,
             const std::vector<command>& notes, worldChanges& out);

}  // namespace Murmurel::sim
