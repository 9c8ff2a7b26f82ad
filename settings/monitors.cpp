#include "settings/monitors.h"

#include <cstring>

namespace quindle {

TMonitorsWay MonitorsWay = defaults::Monitors;

TMonitorsWay MonitorsWayOf(std::uint32_t stored) {
  for (const TMonitorsRow& row : MonitorsWays)
    if (static_cast<std::uint32_t>(row.Way) == stored) return row.Way;
  return defaults::Monitors;
}

int MonitorsPosition(TMonitorsWay way) {
  for (std::size_t i = 0; i < MonitorsWayCount; ++i)
    if (MonitorsWays[i].Way == way) return static_cast<int>(i);
  return MonitorsPosition(defaults::Monitors);
}

TMonitorsWay MonitorsWayAt(int position) {
  if (position < 0 || static_cast<std::size_t>(position) >= MonitorsWayCount) return defaults::Monitors;
  return MonitorsWays[position].Way;
}

const char* MonitorsLabel(TMonitorsWay way) { return MonitorsWays[MonitorsPosition(way)].Label; }

bool MonitorsWayNamed(const char* keyword, TMonitorsWay& way) {
  for (const TMonitorsRow& row : MonitorsWays)
    if (std::strcmp(row.Keyword, keyword) == 0) {
      way = row.Way;
      return true;
    }
  return false;
}

}  // namespace quindle
