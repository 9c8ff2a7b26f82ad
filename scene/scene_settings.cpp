/*
 * Turns a stored record into scene settings field by field, and rejects no record. Numbers move to
 * the nearest end of their range, meaningless list codes fall back to a fixed one, and NodeColor
 * passes unchanged.
 */
#include "scene/scene_settings.h"

#include <algorithm>
#include <cmath>

#include "scene/kinds.h"

namespace quindle {

namespace {

int ClampInt(long long v, int lo, int hi) { return static_cast<int>(std::clamp<long long>(v, lo, hi)); }

// A list's Random code stays as it is here; BeginRun draws the actual kind later.
int KnownOr(const TKindList& table, int code, int fallback) {
  return table.Known(code) ? code : fallback;
}

}  // namespace

TSceneSettings Bounded(const TConfiguration& r) {
  // Starts uninitialised, so a field added to the struct needs its own assignment below.
  TSceneSettings s;
  s.XCount = ClampInt(r.XCount, limits::CountMin, limits::CountMax);
  s.YCount = ClampInt(r.YCount, limits::CountMin, limits::CountMax);
  s.ZCount = ClampInt(r.ZCount, limits::CountMin, limits::CountMax);
  s.GridType = KnownOr(GridTypes, r.GridType, defaults::GridType);
  s.NodesType = KnownOr(NodeShapes, r.NodesType, defaults::NodesType);
  s.LinksType = KnownOr(LinkKinds, r.LinksType, defaults::LinksType);
  s.ColorMode = KnownOr(ColorModes, r.ColorMode, colors::SinglePersistent);
  s.NodeColor = r.NodeColor;
  s.Wireframe = r.Wireframe != 0;
  s.FlatShading = r.FlatShading != 0;
  s.DetailLevel = ClampInt(r.DetailLevel, limits::DetailMin, limits::DetailMax);
  s.ClearScreen = r.ClearScreen != 0;
  s.SaveWallpaper = r.SaveWallpaper != 0;
  s.IgnoreMouse = r.IgnoreMouse != 0;
  s.SeparateGroups = r.SeparateGroups != 0;
  s.RandomOrientation = r.RandomOrientation != 0;
  s.UseFog = r.UseFog != 0;
  // Unclamped, 250 would put FogEnd at 1 - 3.5 x Diagonal, before the fog's start; as 100 it gives
  // Diagonal + 1.
  s.FogDensity = ClampInt(r.FogDensity, limits::FogDensityMin, limits::FogDensityMax);
  // NodeSize is a stored double: any bit pattern may arrive. std::clamp
  // orders infinities correctly but passes a NaN through, so NaN goes first.
  s.NodeSize = std::isnan(r.NodeSize)
                   ? defaults::NodeSize
                   : std::clamp(r.NodeSize, limits::NodeSizeStepsMin / 100.0, limits::NodeSizeStepsMax / 100.0);
  return s;
}

}  // namespace quindle
