// The names of the types in the LCD manager's interface, for the stand-in
// managers' entry points: a function has to be called through a pointer of
// its own type, so "GetInterface" and the slots are declared with the types
// the client calls them with. Only the names: the stand-in reads the records
// by offset in its own way (manager_state.cpp), so a layout mistake on the
// client's side still shows. They stay in the client's namespace: a
// sanitizer that checks calls through pointers compares the full names.
#pragma once

namespace Murmurel {

struct LcdServerTable;
struct LcdConnectRecord;
struct LcdOpenRecord;
struct LcdDeviceDescription;
struct LcdScreenBitmap;

}  // namespace Murmurel
