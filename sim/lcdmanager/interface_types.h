// The names of the types in the LCD manager's interface, for the stand-in
// managers' entry points: a function has to be called through a pointer of
// its own type, so "GetInterface" and the slots are declared with the types
// the client calls them with. Only the names: the stand-in reads the records
// by offset in its own way (manager_state.cpp), so a layout mistake on the
// client's side still shows.
#pragma once

struct LcdServerTable;
struct LcdConnectRecord;
struct LcdOpenRecord;
struct LcdDeviceDescription;
struct LcdScreenBitmap;
