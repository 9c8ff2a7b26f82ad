// The kinds' words. To add a kind: a row here with the next free code, and
// its row in the scene's table (scene/kinds.cpp) at the same place.
#include "settings/kinds.h"

namespace quindle {

namespace {

// Each row's place equals its stored code, here 0 to 3; the same holds in the tables below.
const TKind GridRows[] = {
    {grid::ThreeSidedPrism, "3-sided prism", "triangular"},
    {grid::Cube, "4-sided prism (cube)", "cubic"},
    {grid::SixSidedPrism, "6-sided prism", "honeycomb"},
    {grid::Chaotic, "chaotic", "chaotic"},
};

const TKind NodeShapeRows[] = {
    {nodes::None, "None", "none"},
    {nodes::Sphere, "Sphere", "sphere"},
    {nodes::Cube, "Cube", "cube"},
    {nodes::Cylinder, "Cylinder", "cylinder"},
    {nodes::DualCone, "Dual Cone", "double-cone"},
};

const TKind LinkKindRows[] = {
    {links::None, "None", "none"},
    {links::Wire, "Wire", "wire"},
    {links::Cylinder, "Cylinder", "rod"},
};

const TKind ColorModeRows[] = {
    {colors::SinglePersistent, "Single Persistent", "fixed"},
    {colors::SingleRandom, "Single Random", "random"},
    {colors::RandomPerNode, "&Random per Node", "per-node"},
    {colors::RandomPerGroup, "Random per Group", "per-group"},
};

// N is deduced from the array, so an added row is counted without a change here.
template <std::size_t N>
constexpr TKindList List(const TKind (&rows)[N], int randomCode) {
  return TKindList{{rows, N}, randomCode};
}

}  // namespace

// The random code has no row of its own: it is 4 here, one past the last row's code.
const TKindList GridTypes = List(GridRows, grid::Random);
const TKindList NodeShapes = List(NodeShapeRows, nodes::Random);
const TKindList LinkKinds = List(LinkKindRows, links::Random);
// No stored code can be -1, as the codes are unsigned bytes: colour modes have no random-per-run
// choice.
const TKindList ColorModes = List(ColorModeRows, -1);

std::string ShownLabel(const char* label) {
  std::string text;
  for (const char* c = label; *c; ++c) {
    // Drops the '&' and keeps the character after it, so "&Random" gives "Random" and "&&" gives
    // "&". At a trailing '&' the break keeps the loop from stepping past the terminator.
    if (*c == '&' && *++c == '\0') break;
    text += *c;
  }
  return text;
}

}  // namespace quindle
