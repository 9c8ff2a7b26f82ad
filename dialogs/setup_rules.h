// The setup dialog's rules that need no window: what opening the dialog
// shows for a stored record and what it writes back, its arithmetic on the
// stored NodeSize, and how its lists stand for the stored codes. Tested and
// fuzzed natively. No windows.h here.
#pragma once

#include <string>
#include <vector>

#include "settings/config_record.h"
#include "settings/kinds.h"

namespace quindle {

// The position NodeSizeTB shows for a stored NodeSize: the value times 100,
// rounded to the nearest integer with halves to even, computed in extended
// precision from the stored double, then clamped into the track bar's range
// (limits::NodeSizeStepsMin..NodeSizeStepsMax). A value that is not a number
// shows as the lowest position.
int NodeSizePosition(double nodeSize);

// The NodeSize that a track bar position stands for: position / 100.
double NodeSizeOf(int position);

// A list setting's drop-down list: the kinds of its table in table order,
// then "Random" when the list has it. A position stands for a stored code,
// which need not be the position: a kind added later takes a code after the
// existing ones and its place before "Random".
inline std::vector<std::string> ListItems(const TKindList& table) {
  std::vector<std::string> items;
  for (const TKind& row : table) items.emplace_back(row.Label);
  if (table.RandomCode >= 0) items.emplace_back(RandomLabel);
  return items;
}

// The same items one per line, as a combo box's row of a control table
// takes them. Made afresh for each call: whoever keeps the row keeps the text.
inline std::string ListText(const TKindList& table) {
  std::string text;
  for (const std::string& item : ListItems(table)) text += (text.empty() ? "" : "\n") + item;
  return text;
}

// The position that shows a stored code; -1 (no selection) for a code that
// means nothing.
inline int ListPosition(const TKindList& table, int code) {
  for (std::size_t i = 0; i < table.Count; ++i)
    if (table[i].Code == code) return static_cast<int>(i);
  if (table.RandomCode >= 0 && code == table.RandomCode) return static_cast<int>(table.Count);
  return -1;
}

// The stored code a position stands for; -1 for a position outside the list.
inline int ListCode(const TKindList& table, int position) {
  if (position >= 0 && static_cast<std::size_t>(position) < table.Count) return table[static_cast<std::size_t>(position)].Code;
  if (table.RandomCode >= 0 && static_cast<std::size_t>(position) == table.Count) return table.RandomCode;
  return -1;
}

// What the setup dialog shows when it opens on a record, control by
// control, and the record it leaves in Config. The dialog's FormCreate sets
// its controls from this and takes Record as Config.
//
// The rules are those of the controls the dialog is built from: a track
// bar clamps a position into its range and reports a change (so the
// position is written back) only when it moved from its initial position;
// a check box or radio button reports only a change of state; a list's
// selection reports nothing. Hence:
//  - XCount, YCount, ZCount and DetailLevel are clamped into their ranges
//    and written back (their labels are refreshed whatever the position);
//  - FogDensity above 100 becomes 100;
//  - NodeSize shows as NodeSizePosition; a position other than 0 writes
//    NodeSizeOf(position) back, position 0 leaves the stored bytes (NaN,
//    a negative or a tiny size) as they were;
//  - the six plain booleans show checked when nonzero and a nonzero byte
//    becomes 1; Use Fog checked also enables the density and its label;
//  - Solid Graphics and Smooth Shading show Wireframe XOR 1 and
//    FlatShading XOR 1 (checked when nonzero), so 1 stays 1 and every other
//    value becomes 0 (2 shows as solid, and is written back as 0);
//  - a colour mode with a radio button is checked (and written back
//    unchanged); any other value leaves "Single Persistent" checked and the
//    stored byte as it was;
//  - the list settings are never written; a code that means nothing shows
//    no selection (-1).
// NodeColor, the filler bytes and Reserved are never touched.
struct TSetupOpening {
  int XPosition, YPosition, ZPosition;  // limits::CountMin..CountMax
  int FogDensityPosition;               // limits::FogDensityMin..FogDensityMax
  int NodeSizePosition;                 // limits::NodeSizeStepsMin..NodeSizeStepsMax
  int DetailLevelPosition;              // limits::DetailMin..DetailMax
  bool ClearScreen, SaveWallpaper, IgnoreMouse, SeparateGroups, RandomOrientation, UseFog;
  bool FogDensityEnabled;  // lblFogDensity and FogDensityTB
  bool Solid, Smooth;
  int GridTypeItem, NodesTypeItem, LinksTypeItem;  // list positions, -1: no selection
  int ColorModeChecked;  // the code (and tag) of the checked colour radio button
  TConfiguration Record;  // Config once the dialog has opened
};

TSetupOpening SetupOpening(const TConfiguration& stored);

}  // namespace quindle
