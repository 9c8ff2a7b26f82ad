#include "scene/run_values.h"

namespace quindle {

std::uint8_t RunGridType = 0;
std::uint8_t RunNodesType = 0;
std::uint8_t RunLinksType = 0;
ColorRef RunSingleColor = 0;
ColorRef GroupColor = 0;
std::int32_t TargetCount = 0;
double Diagonal = 0.0;
TTurn CameraTilt{};
TTurn NodeTurn{};

void ResetRunValues() {
  RunGridType = RunNodesType = RunLinksType = 0;
  RunSingleColor = GroupColor = 0;
  TargetCount = 0;
  Diagonal = 0.0;
  CameraTilt = NodeTurn = TTurn{};
}

}  // namespace quindle

#include <cmath>

#include "scene/flags.h"
#include "scene/growth.h"
#include "scene/random.h"

namespace quindle {

namespace {
constexpr std::int32_t AnyColor = 0xFFFFFF;  // RandomInt(0xFFFFFF): pure white never comes up

TTurn DrawTurn(int angles) {
  TTurn turn;
  const double r1 = RandomReal();
  const double r2 = RandomReal();
  const double r3 = RandomReal();
  turn.Angle = RandomInt(angles) - angles / 2;
  turn.X = r3;
  turn.Y = r2;
  turn.Z = r1;
  return turn;
}
}  // namespace

TTurn DrawCameraTilt() { return DrawTurn(180); }
TTurn DrawNodeTurn() { return DrawTurn(360); }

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
  CameraTilt = DrawCameraTilt();
}

bool GrowNextNode() {
  if (!PlaceNextNode()) return false;
  // Drawn for every shape, "None" included, so that the shared sequence
  // does not depend on the shape.
  if (Settings().RandomOrientation) NodeTurn = DrawNodeTurn();
  return true;
}

}  // namespace quindle
