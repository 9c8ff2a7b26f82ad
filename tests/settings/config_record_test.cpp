#include "settings/config_record.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>
#include <string>

#include "scene/scene_settings.h"
#include "tests/settings/default_image.h"

namespace quindle {
namespace {

using fixtures::DefaultImage;

TEST(DefaultRecord, IsTheStoredImageByteForByte) {
  const TConfiguration c = DefaultConfiguration();
  unsigned char bytes[ConfigurationSize];
  std::memcpy(bytes, &c, sizeof bytes);
  const fixtures::Image expected = DefaultImage();
  for (std::size_t i = 0; i < ConfigurationSize; ++i) {
    EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;
  }
}

// Captured while this unit is initialised, before main: Config must hold the
// defaults already then, in whatever order the units are initialised.
const fixtures::Image kConfigAtLoad = [] {
  fixtures::Image image;
  std::memcpy(image.data(), &Config, image.size());
  return image;
}();

TEST(DefaultRecord, ConfigHoldsItFromProgramLoad) { EXPECT_EQ(kConfigAtLoad, DefaultImage()); }

// The other direction: the stored bytes, read through the record's field
// types (width, sign, byte order, IEEE double), give the named defaults.
TEST(DefaultRecord, StoredImageDecodesToTheNamedDefaults) {
  TConfiguration c;
  std::memcpy(&c, DefaultImage().data(), sizeof c);
  EXPECT_EQ(c.XCount, 15);
  EXPECT_EQ(c.YCount, 15);
  EXPECT_EQ(c.ZCount, 15);
  EXPECT_EQ(c.GridType, grid::SixSidedPrism);
  EXPECT_EQ(c.NodesType, nodes::Sphere);
  EXPECT_EQ(c.LinksType, links::Cylinder);
  EXPECT_EQ(c.ColorMode, colors::RandomPerGroup);
  EXPECT_EQ(c.NodeColor, 0x001010FFu);
  EXPECT_EQ(c.Wireframe, 0);
  EXPECT_EQ(c.FlatShading, 0);
  EXPECT_EQ(c.DetailLevel, 30);
  EXPECT_EQ(c.ClearScreen, 1);
  EXPECT_EQ(c.SaveWallpaper, 0);
  EXPECT_EQ(c.IgnoreMouse, 0);
  EXPECT_EQ(c.SeparateGroups, 1);
  EXPECT_EQ(c.RandomOrientation, 0);
  EXPECT_EQ(c.UseFog, 0);
  EXPECT_EQ(c.FogDensity, 70);
  EXPECT_EQ(c.NodeSize, 0.2);  // the very double 0.2, not a neighbour
  for (const std::uint8_t b : c.Reserved) EXPECT_EQ(b, 0);
}

// What the scene sees for the default record, written out from the named
// defaults rather than computed by Bounded.
TSceneSettings DefaultSettings() {
  TSceneSettings s;
  s.XCount = s.YCount = s.ZCount = 15;
  s.GridType = grid::SixSidedPrism;
  s.NodesType = nodes::Sphere;
  s.LinksType = links::Cylinder;
  s.ColorMode = colors::RandomPerGroup;
  s.NodeColor = 0x001010FF;
  s.Wireframe = false;
  s.FlatShading = false;
  s.DetailLevel = 30;
  s.ClearScreen = true;
  s.SaveWallpaper = false;
  s.IgnoreMouse = false;
  s.SeparateGroups = true;
  s.RandomOrientation = false;
  s.UseFog = false;
  s.FogDensity = 70;
  s.NodeSize = 0.2;
  return s;
}

// Compares every field, so that a case also shows when bounding one field
// disturbs another.
void ExpectSettings(const TSceneSettings& got, const TSceneSettings& want) {
  EXPECT_EQ(got.XCount, want.XCount);
  EXPECT_EQ(got.YCount, want.YCount);
  EXPECT_EQ(got.ZCount, want.ZCount);
  EXPECT_EQ(got.GridType, want.GridType);
  EXPECT_EQ(got.NodesType, want.NodesType);
  EXPECT_EQ(got.LinksType, want.LinksType);
  EXPECT_EQ(got.ColorMode, want.ColorMode);
  EXPECT_EQ(got.NodeColor, want.NodeColor);
  EXPECT_EQ(got.Wireframe, want.Wireframe);
  EXPECT_EQ(got.FlatShading, want.FlatShading);
  EXPECT_EQ(got.DetailLevel, want.DetailLevel);
  EXPECT_EQ(got.ClearScreen, want.ClearScreen);
  EXPECT_EQ(got.SaveWallpaper, want.SaveWallpaper);
  EXPECT_EQ(got.IgnoreMouse, want.IgnoreMouse);
  EXPECT_EQ(got.SeparateGroups, want.SeparateGroups);
  EXPECT_EQ(got.RandomOrientation, want.RandomOrientation);
  EXPECT_EQ(got.UseFog, want.UseFog);
  EXPECT_EQ(got.FogDensity, want.FogDensity);
  EXPECT_EQ(got.NodeSize, want.NodeSize);
}

TEST(Bounded, DefaultsPassUnchanged) { ExpectSettings(Bounded(DefaultConfiguration()), DefaultSettings()); }

// A count outside 3..30 would let a run ask for more than the node store's
// 27000 nodes (or draw a box with no inside): clamped as the setup dialog does.
TEST(Bounded, CountsAreClampedIntoTheDialogRange) {
  struct Axis {
    const char* name;
    std::uint8_t TConfiguration::*stored;
    int TSceneSettings::*seen;
  } const axes[] = {{"X", &TConfiguration::XCount, &TSceneSettings::XCount},
                    {"Y", &TConfiguration::YCount, &TSceneSettings::YCount},
                    {"Z", &TConfiguration::ZCount, &TSceneSettings::ZCount}};
  struct Case {
    std::uint8_t stored;
    int seen;
  } const cases[] = {{0, 3}, {2, 3}, {3, 3}, {15, 15}, {30, 30}, {31, 30}, {255, 30}};
  for (const Axis& axis : axes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(axis.name) + "Count " + std::to_string(c.stored));
      TConfiguration record = DefaultConfiguration();
      record.*axis.stored = c.stored;
      TSceneSettings want = DefaultSettings();
      want.*axis.seen = c.seen;
      ExpectSettings(Bounded(record), want);
    }
  }
}

TEST(Bounded, DetailLevelIsClampedInto3To200) {
  struct Case {
    std::int32_t stored;
    int seen;
  } const cases[] = {{INT_MIN, 3}, {-1, 3}, {0, 3},     {2, 3},        {3, 3},
                     {200, 200},   {201, 200}, {1000, 200}, {INT_MAX, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE("DetailLevel " + std::to_string(c.stored));
    TConfiguration record = DefaultConfiguration();
    record.DetailLevel = c.stored;
    TSceneSettings want = DefaultSettings();
    want.DetailLevel = c.seen;
    ExpectSettings(Bounded(record), want);
  }
}

TEST(Bounded, FogDensityIsAtMost100) {
  struct Case {
    std::uint8_t stored;
    int seen;
  } const cases[] = {{0, 0}, {100, 100}, {101, 100}, {150, 100}, {255, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE("FogDensity " + std::to_string(c.stored));
    TConfiguration record = DefaultConfiguration();
    record.FogDensity = c.stored;
    TSceneSettings want = DefaultSettings();
    want.FogDensity = c.seen;
    ExpectSettings(Bounded(record), want);
  }
}

// NodeSize arrives as any 8 bytes: a NaN or an infinity would poison every
// vertex of a node; a negative size turns the shapes inside out. Numbers are
// clamped as the setup dialog shows them (+inf as 1.00); NaN takes the default.
TEST(Bounded, NodeSizeIsFiniteAndWithin0To1) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double stored;
    double seen;
  } const cases[] = {
      {std::numeric_limits<double>::quiet_NaN(), 0.2},
      {-std::numeric_limits<double>::quiet_NaN(), 0.2},
      {inf, 1.0},
      {-inf, 0.0},
      {-0.5, 0.0},
      {-1e300, 0.0},
      {0.0, 0.0},
      {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::denorm_min()},
      {0.125, 0.125},  // no quantising: only the dialog works in hundredths
      {1.0, 1.0},
      {1.0000001, 1.0},
      {1e300, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("NodeSize " + std::to_string(c.stored));
    TConfiguration record = DefaultConfiguration();
    record.NodeSize = c.stored;
    TSceneSettings want = DefaultSettings();
    want.NodeSize = c.seen;
    ExpectSettings(Bounded(record), want);
  }
  // Signalling NaN and an all-ones pattern, as a corrupted value would hold.
  for (const std::uint64_t bits : {std::uint64_t{0x7FF0000000000001}, ~std::uint64_t{0}}) {
    TConfiguration record = DefaultConfiguration();
    std::memcpy(&record.NodeSize, &bits, sizeof bits);
    EXPECT_EQ(Bounded(record).NodeSize, 0.2) << std::hex << bits;
  }
}

// A code beyond its list becomes that setting's default; a colour mode
// beyond its list becomes "Single Persistent", which is what the setup
// dialog shows checked for it. The list's last item ("Random") is kept.
TEST(Bounded, CodesBeyondTheirListsFallBack) {
  struct Case {
    const char* name;
    std::uint8_t TConfiguration::*stored;
    int TSceneSettings::*seen;
    std::uint8_t code;
    int expected;
  } const cases[] = {
      {"GridType", &TConfiguration::GridType, &TSceneSettings::GridType, 0, 0},
      {"GridType", &TConfiguration::GridType, &TSceneSettings::GridType, 4, 4},
      {"GridType", &TConfiguration::GridType, &TSceneSettings::GridType, 5, 2},
      {"GridType", &TConfiguration::GridType, &TSceneSettings::GridType, 9, 2},
      {"GridType", &TConfiguration::GridType, &TSceneSettings::GridType, 255, 2},
      {"NodesType", &TConfiguration::NodesType, &TSceneSettings::NodesType, 0, 0},
      {"NodesType", &TConfiguration::NodesType, &TSceneSettings::NodesType, 5, 5},
      {"NodesType", &TConfiguration::NodesType, &TSceneSettings::NodesType, 6, 1},
      {"NodesType", &TConfiguration::NodesType, &TSceneSettings::NodesType, 255, 1},
      {"LinksType", &TConfiguration::LinksType, &TSceneSettings::LinksType, 0, 0},
      {"LinksType", &TConfiguration::LinksType, &TSceneSettings::LinksType, 3, 3},
      {"LinksType", &TConfiguration::LinksType, &TSceneSettings::LinksType, 4, 2},
      {"LinksType", &TConfiguration::LinksType, &TSceneSettings::LinksType, 255, 2},
      {"ColorMode", &TConfiguration::ColorMode, &TSceneSettings::ColorMode, 0, 0},
      {"ColorMode", &TConfiguration::ColorMode, &TSceneSettings::ColorMode, 1, 1},
      {"ColorMode", &TConfiguration::ColorMode, &TSceneSettings::ColorMode, 2, 2},
      {"ColorMode", &TConfiguration::ColorMode, &TSceneSettings::ColorMode, 4, 0},
      {"ColorMode", &TConfiguration::ColorMode, &TSceneSettings::ColorMode, 7, 0},
      {"ColorMode", &TConfiguration::ColorMode, &TSceneSettings::ColorMode, 255, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.code));
    TConfiguration record = DefaultConfiguration();
    record.*c.stored = c.code;
    TSceneSettings want = DefaultSettings();
    want.*c.seen = c.expected;
    ExpectSettings(Bounded(record), want);
  }
}

TEST(Bounded, AnyNonzeroByteIsOn) {
  struct Flag {
    const char* name;
    std::uint8_t TConfiguration::*stored;
    bool TSceneSettings::*seen;
  } const flags[] = {
      {"Wireframe", &TConfiguration::Wireframe, &TSceneSettings::Wireframe},
      {"FlatShading", &TConfiguration::FlatShading, &TSceneSettings::FlatShading},
      {"ClearScreen", &TConfiguration::ClearScreen, &TSceneSettings::ClearScreen},
      {"SaveWallpaper", &TConfiguration::SaveWallpaper, &TSceneSettings::SaveWallpaper},
      {"IgnoreMouse", &TConfiguration::IgnoreMouse, &TSceneSettings::IgnoreMouse},
      {"SeparateGroups", &TConfiguration::SeparateGroups, &TSceneSettings::SeparateGroups},
      {"RandomOrientation", &TConfiguration::RandomOrientation, &TSceneSettings::RandomOrientation},
      {"UseFog", &TConfiguration::UseFog, &TSceneSettings::UseFog},
  };
  for (const Flag& flag : flags) {
    for (const std::uint8_t b : {0, 1, 2, 255}) {
      SCOPED_TRACE(std::string(flag.name) + " " + std::to_string(b));
      TConfiguration record = DefaultConfiguration();
      record.*flag.stored = b;
      TSceneSettings want = DefaultSettings();
      want.*flag.seen = b != 0;
      ExpectSettings(Bounded(record), want);
    }
  }
}

TEST(Bounded, NodeColorPassesUnchanged) {
  TConfiguration record = DefaultConfiguration();
  record.NodeColor = 0xFF123456;  // the scene uses the low three bytes
  TSceneSettings want = DefaultSettings();
  want.NodeColor = 0xFF123456;
  ExpectSettings(Bounded(record), want);
}

}  // namespace
}  // namespace quindle
