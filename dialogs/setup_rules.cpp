#include "dialogs/setup_rules.h"

#include <algorithm>
#include <cmath>

namespace quindle {

int NodeSizePosition(double nodeSize) {
  // Clamp before converting: a stored value may be anything a double holds
  // (huge, infinite, NaN), and converting such a value to int is undefined.
  const long double hundredths = static_cast<long double>(nodeSize) * 100.0L;
  if (std::isnan(hundredths)) return limits::NodeSizeStepsMin;
  if (hundredths <= limits::NodeSizeStepsMin) return limits::NodeSizeStepsMin;
  if (hundredths >= limits::NodeSizeStepsMax) return limits::NodeSizeStepsMax;
  // Ties to even: the default rounding mode, which nearbyint follows.
  return static_cast<int>(std::nearbyint(hundredths));
}

double NodeSizeOf(int position) { return position / 100.0; }

namespace {

// A track bar's position for a stored value: clamped into its range.
int Clamped(long long value, int lo, int hi) { return static_cast<int>(std::clamp<long long>(value, lo, hi)); }

// A check box set from a stored byte: checked when nonzero; a change from
// the initial unchecked state writes 1 back, so the byte becomes 0 or 1.
bool Boolean(std::uint8_t& field) {
  const bool checked = field != 0;
  field = checked ? 1 : 0;
  return checked;
}

// Solid Graphics and Smooth Shading: checked from field XOR 1; a change to
// checked writes 0 back, unchecked leaves the field (which is then 1).
bool Inverse(std::uint8_t& field) {
  const bool checked = (field ^ 1) != 0;
  if (checked) field = 0;
  return checked;
}

}  // namespace

TSetupOpening SetupOpening(const TConfiguration& stored) {
  TSetupOpening o{};
  TConfiguration& r = o.Record;
  r = stored;
  // The axis and detail track bars start at their lowest position; their
  // change handlers are called once more whatever the position, so the
  // clamped value is always written back.
  o.XPosition = Clamped(r.XCount, limits::CountMin, limits::CountMax);
  o.YPosition = Clamped(r.YCount, limits::CountMin, limits::CountMax);
  o.ZPosition = Clamped(r.ZCount, limits::CountMin, limits::CountMax);
  r.XCount = static_cast<std::uint8_t>(o.XPosition);
  r.YCount = static_cast<std::uint8_t>(o.YPosition);
  r.ZCount = static_cast<std::uint8_t>(o.ZPosition);
  o.ClearScreen = Boolean(r.ClearScreen);
  o.SaveWallpaper = Boolean(r.SaveWallpaper);
  o.IgnoreMouse = Boolean(r.IgnoreMouse);
  o.SeparateGroups = Boolean(r.SeparateGroups);
  o.RandomOrientation = Boolean(r.RandomOrientation);
  o.UseFog = Boolean(r.UseFog);
  o.FogDensityEnabled = o.UseFog;
  // The fog density and node size bars start at 0, where a position of 0 is
  // no change and writes nothing: for the density that leaves a stored 0,
  // for the node size whatever the stored double held.
  o.FogDensityPosition = Clamped(r.FogDensity, limits::FogDensityMin, limits::FogDensityMax);
  r.FogDensity = static_cast<std::uint8_t>(o.FogDensityPosition);
  o.NodeSizePosition = NodeSizePosition(r.NodeSize);
  if (o.NodeSizePosition != limits::NodeSizeStepsMin) r.NodeSize = NodeSizeOf(o.NodeSizePosition);
  o.GridTypeItem = ListPosition(GridTypes, r.GridType);
  o.NodesTypeItem = ListPosition(NodeShapes, r.NodesType);
  o.LinksTypeItem = ListPosition(LinkKinds, r.LinksType);
  o.ColorModeChecked = ColorModes.Find(r.ColorMode) != nullptr ? int{r.ColorMode} : int{colors::SinglePersistent};
  o.Solid = Inverse(r.Wireframe);
  o.Smooth = Inverse(r.FlatShading);
  o.DetailLevelPosition = Clamped(r.DetailLevel, limits::DetailMin, limits::DetailMax);
  r.DetailLevel = o.DetailLevelPosition;
  return o;
}

}  // namespace quindle
