// The setup dialog's rules for any stored record: what opening the dialog
// shows and writes back (SetupOpening, which the dialog's FormCreate
// follows), against the properties they promise:
//  - opening twice shows the same and writes the same record as once;
//  - the filler bytes, Reserved, NodeColor and the list codes never change;
//  - every position lies in its control's range, every check box and
//    selection matches the record written back, which the scene then
//    reads as the dialog shows it (Bounded);
//  - NodeSize: a shown position other than 0 is written back as its
//    hundredths, position 0 keeps the stored bytes.
// Input: the stored record, loaded as the program loads it (336 bytes; a
// shorter input is a value of the wrong size, which leaves the defaults).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/setup_rules.h"
#include "fuzz/fuzz_support.h"
#include "scene/scene_settings.h"
#include "settings/kinds.h"

namespace quindle::fuzz {
namespace {

bool SameView(const TSetupOpening& a, const TSetupOpening& b) {
  return a.XPosition == b.XPosition && a.YPosition == b.YPosition && a.ZPosition == b.ZPosition &&
         a.FogDensityPosition == b.FogDensityPosition && a.NodeSizePosition == b.NodeSizePosition &&
         a.DetailLevelPosition == b.DetailLevelPosition && a.ClearScreen == b.ClearScreen &&
         a.SaveWallpaper == b.SaveWallpaper && a.IgnoreMouse == b.IgnoreMouse &&
         a.SeparateGroups == b.SeparateGroups && a.RandomOrientation == b.RandomOrientation &&
         a.UseFog == b.UseFog && a.FogDensityEnabled == b.FogDensityEnabled && a.Solid == b.Solid &&
         a.Smooth == b.Smooth && a.GridTypeItem == b.GridTypeItem && a.NodesTypeItem == b.NodesTypeItem &&
         a.LinksTypeItem == b.LinksTypeItem && a.ColorModeChecked == b.ColorModeChecked;
}

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

std::string Hex(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to) {
  std::ostringstream os;
  for (std::size_t i = from; i < to && i < bytes.size(); ++i) os << std::hex << (bytes[i] >> 4) << (bytes[i] & 15) << ' ';
  return os.str();
}

// The byte offsets that opening may change: the fields' own bytes, never
// their filler, never Reserved.
bool MayChange(std::size_t offset) {
  const std::size_t oneByteFields[] = {
      offsetof(TConfiguration, XCount),      offsetof(TConfiguration, YCount),
      offsetof(TConfiguration, ZCount),      offsetof(TConfiguration, Wireframe),
      offsetof(TConfiguration, FlatShading), offsetof(TConfiguration, ClearScreen),
      offsetof(TConfiguration, SaveWallpaper), offsetof(TConfiguration, IgnoreMouse),
      offsetof(TConfiguration, SeparateGroups), offsetof(TConfiguration, RandomOrientation),
      offsetof(TConfiguration, UseFog),      offsetof(TConfiguration, FogDensity)};
  for (const std::size_t at : oneByteFields)
    if (offset == at) return true;
  const std::size_t detail = offsetof(TConfiguration, DetailLevel), size = offsetof(TConfiguration, NodeSize);
  return (offset >= detail && offset < detail + 4) || (offset >= size && offset < size + 8);
}

}  // namespace
}  // namespace quindle::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quindle;
  using namespace quindle::fuzz;
  TBytes in(data, size);
  const TConfiguration stored = LoadStored(in.Take(ConfigurationSize));
  const TSetupOpening once = SetupOpening(stored);
  const TSetupOpening twice = SetupOpening(once.Record);
  const std::vector<std::uint8_t> before = BytesOf(stored), after = BytesOf(once.Record);
  const std::string what = "stored " + Hex(before, 0, 80) + "\nwritten " + Hex(after, 0, 80);
  const TConfiguration& r = once.Record;

  // Opening twice is opening once.
  FUZZ_CHECK(BytesOf(twice.Record) == after, "a second opening writes the same record\n" + what);
  FUZZ_CHECK(SameView(once, twice), "a second opening shows the same\n" + what);

  // Only the fields' own bytes change, and only the fields the dialog edits.
  for (std::size_t i = 0; i < ConfigurationSize; ++i)
    FUZZ_CHECK(MayChange(i) || before[i] == after[i], "byte " + std::to_string(i) + " kept\n" + what);

  // Every control in its range, showing the record written back.
  FUZZ_CHECK(InRange(once.XPosition, limits::CountMin, limits::CountMax) && r.XCount == once.XPosition, what);
  FUZZ_CHECK(InRange(once.YPosition, limits::CountMin, limits::CountMax) && r.YCount == once.YPosition, what);
  FUZZ_CHECK(InRange(once.ZPosition, limits::CountMin, limits::CountMax) && r.ZCount == once.ZPosition, what);
  FUZZ_CHECK(InRange(once.DetailLevelPosition, limits::DetailMin, limits::DetailMax) &&
                 r.DetailLevel == once.DetailLevelPosition,
             what);
  FUZZ_CHECK(InRange(once.FogDensityPosition, limits::FogDensityMin, limits::FogDensityMax) &&
                 r.FogDensity == once.FogDensityPosition,
             what);
  FUZZ_CHECK(InRange(once.NodeSizePosition, limits::NodeSizeStepsMin, limits::NodeSizeStepsMax), what);
  if (once.NodeSizePosition != limits::NodeSizeStepsMin) {
    FUZZ_CHECK(r.NodeSize == NodeSizeOf(once.NodeSizePosition), "a shown size is written as hundredths\n" + what);
  } else {
    FUZZ_CHECK(std::memcmp(&r.NodeSize, &stored.NodeSize, sizeof r.NodeSize) == 0,
               "position 0 keeps the stored size's bytes\n" + what);
  }
  const std::uint8_t* plain[] = {&r.ClearScreen, &r.SaveWallpaper, &r.IgnoreMouse,
                                 &r.SeparateGroups, &r.RandomOrientation, &r.UseFog};
  const std::uint8_t storedPlain[] = {stored.ClearScreen, stored.SaveWallpaper, stored.IgnoreMouse,
                                      stored.SeparateGroups, stored.RandomOrientation, stored.UseFog};
  const bool shown[] = {once.ClearScreen, once.SaveWallpaper, once.IgnoreMouse,
                        once.SeparateGroups, once.RandomOrientation, once.UseFog};
  for (int i = 0; i < 6; ++i) {
    FUZZ_CHECK(*plain[i] == (shown[i] ? 1 : 0), "a check box writes 0 or 1\n" + what);
    FUZZ_CHECK(shown[i] == (storedPlain[i] != 0), "checked when the stored byte is nonzero\n" + what);
  }
  FUZZ_CHECK(once.FogDensityEnabled == once.UseFog, "the density is enabled with the fog\n" + what);
  FUZZ_CHECK(once.Solid == (stored.Wireframe != 1) && r.Wireframe == (once.Solid ? 0 : 1),
             "Solid Graphics is Wireframe XOR 1\n" + what);
  FUZZ_CHECK(once.Smooth == (stored.FlatShading != 1) && r.FlatShading == (once.Smooth ? 0 : 1),
             "Smooth Shading is FlatShading XOR 1\n" + what);
  FUZZ_CHECK(once.GridTypeItem == ListPosition(GridTypes, r.GridType) &&
                 once.NodesTypeItem == ListPosition(NodeShapes, r.NodesType) &&
                 once.LinksTypeItem == ListPosition(LinkKinds, r.LinksType),
             what);
  for (const int item : {once.GridTypeItem, once.NodesTypeItem, once.LinksTypeItem})
    FUZZ_CHECK(item >= -1, what);
  FUZZ_CHECK(once.GridTypeItem < 0 || ListCode(GridTypes, once.GridTypeItem) == r.GridType, what);
  FUZZ_CHECK(once.NodesTypeItem < 0 || ListCode(NodeShapes, once.NodesTypeItem) == r.NodesType, what);
  FUZZ_CHECK(once.LinksTypeItem < 0 || ListCode(LinkKinds, once.LinksTypeItem) == r.LinksType, what);
  FUZZ_CHECK(ColorModes.Find(once.ColorModeChecked) != nullptr, "one colour button is checked\n" + what);
  FUZZ_CHECK(ColorModes.Find(r.ColorMode) == nullptr ? once.ColorModeChecked == colors::SinglePersistent
                                                     : once.ColorModeChecked == r.ColorMode,
             what);

  // The scene reads the written record as the dialog shows it.
  const TSceneSettings scene = Bounded(r);
  FUZZ_CHECK(scene.XCount == once.XPosition && scene.YCount == once.YPosition && scene.ZCount == once.ZPosition &&
                 scene.DetailLevel == once.DetailLevelPosition && scene.FogDensity == once.FogDensityPosition,
             "the scene's counts are the dialog's\n" + what);
  FUZZ_CHECK(scene.ClearScreen == once.ClearScreen && scene.SaveWallpaper == once.SaveWallpaper &&
                 scene.IgnoreMouse == once.IgnoreMouse && scene.SeparateGroups == once.SeparateGroups &&
                 scene.RandomOrientation == once.RandomOrientation && scene.UseFog == once.UseFog &&
                 scene.Wireframe == !once.Solid && scene.FlatShading == !once.Smooth,
             "the scene's switches are the dialog's\n" + what);
  FUZZ_CHECK(scene.ColorMode == once.ColorModeChecked, "the scene colours as the checked button says\n" + what);
  if (once.NodeSizePosition != 0)
    FUZZ_CHECK(scene.NodeSize == NodeSizeOf(once.NodeSizePosition), "the scene's size is the dialog's\n" + what);
  // And a visit to the dialog leaves the picture as it was, but for what
  // the dialog is described to change: a size quantised to hundredths, a
  // Wireframe or FlatShading byte other than 0 and 1.
  const TSceneSettings was = Bounded(stored);
  FUZZ_CHECK(was.XCount == scene.XCount && was.YCount == scene.YCount && was.ZCount == scene.ZCount &&
                 was.GridType == scene.GridType && was.NodesType == scene.NodesType &&
                 was.LinksType == scene.LinksType && was.ColorMode == scene.ColorMode &&
                 was.NodeColor == scene.NodeColor && was.DetailLevel == scene.DetailLevel &&
                 was.FogDensity == scene.FogDensity && was.UseFog == scene.UseFog &&
                 was.ClearScreen == scene.ClearScreen && was.SaveWallpaper == scene.SaveWallpaper &&
                 was.IgnoreMouse == scene.IgnoreMouse && was.SeparateGroups == scene.SeparateGroups &&
                 was.RandomOrientation == scene.RandomOrientation,
             "a visit to the dialog keeps the picture\n" + what);
  if (stored.Wireframe <= 1) FUZZ_CHECK(was.Wireframe == scene.Wireframe, what);
  if (stored.FlatShading <= 1) FUZZ_CHECK(was.FlatShading == scene.FlatShading, what);
  return 0;
}
