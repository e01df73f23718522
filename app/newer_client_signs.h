// Whether anything on this machine says its user has TeamSpeak 3, 5 or 6
// rather than TeamSpeak 2: what the automatic choice shows while no client
// answers and TeamSpeak 2's library is not bound. Each sign is certain
// for what it says (a newer client or this applet put it there):
// - a clientquery.ini where ClientQuery's key is looked for (TeamSpeak 3
//   writes it when its ClientQuery plugin first runs);
// - a stored ClientQuery key (ClientQueryKey) or Remote Apps key
//   (RemoteAppsKey) in our settings, which only a user of those clients
//   gets.
#pragma once

namespace Murmurel {

bool newerClientSigns();

}  // namespace Murmurel
