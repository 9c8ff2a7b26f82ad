// The setup dialog's rules that need no window: its arithmetic on the
// stored NodeSize, and how its lists stand for the stored codes. Tested
// natively. No windows.h here.
#pragma once

#include <string>
#include <vector>

#include "scene/kinds.h"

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
template <class Row>
std::vector<std::string> ListItems(const TKindTable<Row>& table) {
  std::vector<std::string> items;
  for (const Row& row : table) items.emplace_back(row.Label);
  if (table.RandomCode >= 0) items.emplace_back(RandomLabel);
  return items;
}

// The position that shows a stored code; -1 (no selection) for a code that
// means nothing.
template <class Row>
int ListPosition(const TKindTable<Row>& table, int code) {
  for (std::size_t i = 0; i < table.Count; ++i)
    if (table[i].Code == code) return static_cast<int>(i);
  if (table.RandomCode >= 0 && code == table.RandomCode) return static_cast<int>(table.Count);
  return -1;
}

// The stored code a position stands for; -1 for a position outside the list.
template <class Row>
int ListCode(const TKindTable<Row>& table, int position) {
  if (position >= 0 && static_cast<std::size_t>(position) < table.Count) return table[static_cast<std::size_t>(position)].Code;
  if (table.RandomCode >= 0 && static_cast<std::size_t>(position) == table.Count) return table.RandomCode;
  return -1;
}

}  // namespace quindle
