// How the full-screen saver uses several monitors: one setting that is not
// part of the 336-byte record (other versions and tools rely on the record
// as it is), stored beside it in the same key as a number of its own,
// "Monitors" (REG_DWORD). Its codes, labels and keywords are declared here
// once: the loader (settings/config_store.h), the setup dialog's list, the
// Linux host's --monitors and the tests read this table.
//
// No windows.h here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quindle {

// The stored codes, frozen. A stored number that is none of them means
// PrimaryOnly, as a missing value does.
enum class TMonitorsWay : std::uint32_t {
  PrimaryOnly = 0,  // the structure on the primary, every other monitor black
  Each = 1,         // every monitor a structure of its own
  Across = 2,       // one structure over the whole virtual screen
};

struct TMonitorsRow {
  TMonitorsWay Way;
  const char* Label;    // in the setup dialog's list
  const char* Keyword;  // the Linux host's --monitors WAY
};

// In the setup dialog's order, which is the order of the codes.
inline constexpr TMonitorsRow MonitorsWays[] = {
    {TMonitorsWay::PrimaryOnly, "Primary only", "primary"},
    {TMonitorsWay::Each, "Each its own structure", "each"},
    {TMonitorsWay::Across, "One across all", "across"},
};
inline constexpr std::size_t MonitorsWayCount = sizeof MonitorsWays / sizeof MonitorsWays[0];

// The value's name in the settings key (ConfigKeyPath).
inline constexpr const char* MonitorsValueName = "Monitors";

namespace defaults {
inline constexpr TMonitorsWay Monitors = TMonitorsWay::PrimaryOnly;
}  // namespace defaults

// The way a stored number stands for: a code of the table, anything else
// the default.
TMonitorsWay MonitorsWayOf(std::uint32_t stored);

// The setup dialog's list: the position that shows a way, and the way a
// position stands for (a position outside the list: the default).
int MonitorsPosition(TMonitorsWay way);
TMonitorsWay MonitorsWayAt(int position);

const char* MonitorsLabel(TMonitorsWay way);

// The way a keyword names, exactly as the table spells it; false for any
// other text (way untouched).
bool MonitorsWayNamed(const char* keyword, TMonitorsWay& way);

// The process-wide setting: the default at program load, then whatever
// LoadConfiguration and the setup dialog put there. The saver form reads it
// once, when it is made.
extern TMonitorsWay MonitorsWay;

}  // namespace quindle
