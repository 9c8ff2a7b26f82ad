#include "scene/run_values.h"

namespace quindle {

std::uint8_t RunGridType = 0;
std::uint8_t RunNodesType = 0;
std::uint8_t RunLinksType = 0;
ColorRef RunSingleColor = 0;
ColorRef GroupColor = 0;
std::int32_t TargetCount = 0;
double Diagonal = 0.0;

void ResetRunValues() {
  RunGridType = RunNodesType = RunLinksType = 0;
  RunSingleColor = GroupColor = 0;
  TargetCount = 0;
  Diagonal = 0.0;
}

}  // namespace quindle

#include <cmath>

#include "scene/flags.h"
#include "scene/growth.h"
#include "scene/random.h"

namespace quindle {

namespace {
constexpr std::int32_t AnyColor = 0xFFFFFF;  // RandomInt(0xFFFFFF): pure white never comes up
}

void BeginRun() {
  const TSceneSettings s = Settings();
  RestartRequested = false;
  StartGrowth();

  GroupColor = static_cast<ColorRef>(RandomInt(AnyColor));
  RunSingleColor = static_cast<ColorRef>(RandomInt(AnyColor));

  RunNodesType = static_cast<std::uint8_t>(s.NodesType);
  if (RunNodesType == nodes::Random) RunNodesType = static_cast<std::uint8_t>(RandomInt(nodes::Random));
  RunLinksType = static_cast<std::uint8_t>(s.LinksType);
  if (RunLinksType == links::Random) RunLinksType = static_cast<std::uint8_t>(RandomInt(links::Random));
  // A run with neither shapes nor links would show nothing at all.
  if (RunLinksType == links::None && RunNodesType == nodes::None) RunLinksType = links::Wire;
  RunGridType = static_cast<std::uint8_t>(s.GridType);
  if (RunGridType == grid::Random) RunGridType = static_cast<std::uint8_t>(RandomInt(grid::Random));

  // The 6-sided prism leaves every third column of a row empty.
  const int columns = RunGridType == grid::SixSidedPrism ? s.XCount - s.XCount / 3 : s.XCount;
  TargetCount = columns * s.YCount * s.ZCount;  // <= 27000 = MaxNodes, counts being bounded
  Diagonal = std::sqrt(static_cast<double>(s.XCount * s.XCount + s.YCount * s.YCount + s.ZCount * s.ZCount));
}

}  // namespace quindle
