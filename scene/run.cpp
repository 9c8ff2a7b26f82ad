/*
 * Fixes the values of one run from bounded settings, then grows it one node at a time on the
 * shared random stream. BeginRun comes first: it resolves the kinds, derives the sizes and hands
 * them to the growth object that GrowNextNode then works on. An added, dropped or reordered draw
 * shifts every later number.
 */
#include "scene/run.h"

#include <cmath>

#include "scene/kinds.h"
#include "scene/random.h"

namespace quindle {

namespace {

TTurn DrawTurn(int angles) {
  TTurn turn;
  // Separate statements fix the order of the draws; as arguments of one call they could run in any
  // order.
  const double r1 = RandomReal();
  const double r2 = RandomReal();
  const double r3 = RandomReal();
  turn.Angle = RandomInt(angles) - angles / 2;
  turn.X = r3;
  turn.Y = r2;
  turn.Z = r1;
  return turn;
}

// The setting's kind, or for "Random" a row drawn from its table.
std::uint8_t Resolve(const TKindList& table, int code) {
  // A fixed code takes no number from the stream.
  if (code != table.RandomCode) return static_cast<std::uint8_t>(code);
  return table[static_cast<std::size_t>(RandomInt(static_cast<std::int32_t>(table.Count)))].Code;
}

}  // namespace

TTurn DrawCameraTilt() { return DrawTurn(180); }
TTurn DrawNodeTurn() { return DrawTurn(360); }

TRunValues BeginRun(TGrowth& growth, const TSceneSettings& s) {
  TRunValues run{};
  const ColorRef groupColor = RandomColor();
  run.RunSingleColor = RandomColor();
  run.RunNodesType = Resolve(NodeShapes, s.NodesType);
  run.RunLinksType = Resolve(LinkKinds, s.LinksType);
  if (run.RunLinksType == links::None && run.RunNodesType == nodes::None) run.RunLinksType = links::Wire;
  run.RunGridType = Resolve(GridTypes, s.GridType);
  // At most 30 x 30 x 30 = MaxNodes: the counts are bounded.
  run.TargetCount = GridGrowth.Find(run.RunGridType)->Columns(s.XCount) * s.YCount * s.ZCount;
  run.Diagonal = std::sqrt(static_cast<double>(s.XCount * s.XCount + s.YCount * s.YCount + s.ZCount * s.ZCount));
  run.CameraTilt = DrawCameraTilt();
  growth.StartRun({s, run.RunGridType, run.Diagonal, groupColor, run.RunSingleColor});
  return run;
}

// The turn keeps its old value when no node is placed or RandomOrientation is off.
bool GrowNextNode(TGrowth& growth, const TSceneSettings& s, TTurn& turn) {
  if (!growth.PlaceNextNode()) return false;
  if (s.RandomOrientation) turn = DrawNodeTurn();
  return true;
}

}  // namespace quindle
