#include "settings/config_record.h"

#include <algorithm>
#include <cmath>

namespace quindle {

namespace {

int ClampInt(long long v, int lo, int hi) {
  return static_cast<int>(std::clamp<long long>(v, lo, hi));
}

int CodeOrDefault(int code, int max, int fallback) {
  return code <= max ? code : fallback;
}

// The default image as a constant, so that Config holds it from program load
// (constant initialisation: no start-up order in which another unit could
// see Config still zero).
#define QUINDLE_FILLER {defaults::Filler[0], defaults::Filler[1], defaults::Filler[2]}
constexpr TConfiguration kDefaultConfiguration = {
    defaults::XCount,        QUINDLE_FILLER,
    defaults::YCount,        QUINDLE_FILLER,
    defaults::ZCount,        QUINDLE_FILLER,
    defaults::GridType,      QUINDLE_FILLER,
    defaults::NodesType,     QUINDLE_FILLER,
    defaults::LinksType,     QUINDLE_FILLER,
    defaults::ColorMode,     QUINDLE_FILLER,
    defaults::NodeColor,
    defaults::Wireframe,     QUINDLE_FILLER,
    defaults::FlatShading,   QUINDLE_FILLER,
    defaults::DetailLevel,
    defaults::ClearScreen,   QUINDLE_FILLER,
    defaults::SaveWallpaper, QUINDLE_FILLER,
    defaults::IgnoreMouse,   QUINDLE_FILLER,
    defaults::SeparateGroups, QUINDLE_FILLER,
    defaults::RandomOrientation, QUINDLE_FILLER,
    defaults::UseFog,        QUINDLE_FILLER,
    defaults::FogDensity,    QUINDLE_FILLER,
    defaults::NodeSize,
    {},                      // Reserved: all zero
};
#undef QUINDLE_FILLER

}  // namespace

TConfiguration DefaultConfiguration() { return kDefaultConfiguration; }

TConfiguration Config = kDefaultConfiguration;

void ResetConfiguration() { Config = kDefaultConfiguration; }

TSceneSettings Bounded(const TConfiguration& r) {
  TSceneSettings s;
  s.XCount = ClampInt(r.XCount, limits::CountMin, limits::CountMax);
  s.YCount = ClampInt(r.YCount, limits::CountMin, limits::CountMax);
  s.ZCount = ClampInt(r.ZCount, limits::CountMin, limits::CountMax);
  s.GridType = CodeOrDefault(r.GridType, limits::GridTypeMax, defaults::GridType);
  s.NodesType = CodeOrDefault(r.NodesType, limits::NodesTypeMax, defaults::NodesType);
  s.LinksType = CodeOrDefault(r.LinksType, limits::LinksTypeMax, defaults::LinksType);
  s.ColorMode = CodeOrDefault(r.ColorMode, limits::ColorModeMax, colors::SinglePersistent);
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
  s.FogDensity = ClampInt(r.FogDensity, limits::FogDensityMin, limits::FogDensityMax);
  // NodeSize is a stored double: any bit pattern may arrive. std::clamp
  // orders infinities correctly but passes a NaN through, so NaN goes first.
  s.NodeSize = std::isnan(r.NodeSize)
                   ? defaults::NodeSize
                   : std::clamp(r.NodeSize, limits::NodeSizeStepsMin / 100.0,
                                limits::NodeSizeStepsMax / 100.0);
  return s;
}

}  // namespace quindle
