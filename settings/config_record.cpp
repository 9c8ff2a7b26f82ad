#include "settings/config_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quindle {

namespace {

void SetByte(std::uint8_t& field, std::uint8_t* filler, std::uint8_t value) {
  field = value;
  std::memcpy(filler, defaults::Filler, sizeof defaults::Filler);
}

int ClampInt(long long v, int lo, int hi) {
  return static_cast<int>(std::clamp<long long>(v, lo, hi));
}

int CodeOrDefault(int code, int max, int fallback) {
  return code <= max ? code : fallback;
}

}  // namespace

TConfiguration DefaultConfiguration() {
  TConfiguration c;
  std::memset(&c, 0, sizeof c);
  SetByte(c.XCount, c.FillerX, defaults::XCount);
  SetByte(c.YCount, c.FillerY, defaults::YCount);
  SetByte(c.ZCount, c.FillerZ, defaults::ZCount);
  SetByte(c.GridType, c.FillerGrid, defaults::GridType);
  SetByte(c.NodesType, c.FillerNodes, defaults::NodesType);
  SetByte(c.LinksType, c.FillerLinks, defaults::LinksType);
  SetByte(c.ColorMode, c.FillerColorMode, defaults::ColorMode);
  c.NodeColor = defaults::NodeColor;
  SetByte(c.Wireframe, c.FillerWireframe, defaults::Wireframe);
  SetByte(c.FlatShading, c.FillerFlat, defaults::FlatShading);
  c.DetailLevel = defaults::DetailLevel;
  SetByte(c.ClearScreen, c.FillerClear, defaults::ClearScreen);
  SetByte(c.SaveWallpaper, c.FillerWallpaper, defaults::SaveWallpaper);
  SetByte(c.IgnoreMouse, c.FillerMouse, defaults::IgnoreMouse);
  SetByte(c.SeparateGroups, c.FillerGroups, defaults::SeparateGroups);
  SetByte(c.RandomOrientation, c.FillerOrientation, defaults::RandomOrientation);
  SetByte(c.UseFog, c.FillerFog, defaults::UseFog);
  SetByte(c.FogDensity, c.FillerFogDensity, defaults::FogDensity);
  c.NodeSize = defaults::NodeSize;
  return c;
}

TConfiguration Config = DefaultConfiguration();

void ResetConfiguration() { Config = DefaultConfiguration(); }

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
  // NodeSize is a stored double: any bit pattern may arrive, NaN included.
  s.NodeSize = std::isfinite(r.NodeSize)
                   ? std::clamp(r.NodeSize, 0.0, limits::NodeSizeStepsMax / 100.0)
                   : defaults::NodeSize;
  return s;
}

}  // namespace quindle
