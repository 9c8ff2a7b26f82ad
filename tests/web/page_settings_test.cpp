// The page's settings natively: every field of the record reached by one
// row, the rows' ranges and choices those of the shared tables, an address
// read and written back, and bad addresses bounded as a stored record is.
#include "web/page_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <set>
#include <string>

#include "scene/kinds.h"
#include "scene/scene_settings.h"
#include "settings/config_record.h"

namespace quindle {
namespace {

// The user settings' fields of the record: offset and size.
struct TField {
  std::size_t Offset, Size;
};

const TField Fields[] = {
    {offsetof(TConfiguration, XCount), 1},        {offsetof(TConfiguration, YCount), 1},
    {offsetof(TConfiguration, ZCount), 1},        {offsetof(TConfiguration, GridType), 1},
    {offsetof(TConfiguration, NodesType), 1},     {offsetof(TConfiguration, LinksType), 1},
    {offsetof(TConfiguration, ColorMode), 1},     {offsetof(TConfiguration, NodeColor), 4},
    {offsetof(TConfiguration, Wireframe), 1},     {offsetof(TConfiguration, FlatShading), 1},
    {offsetof(TConfiguration, DetailLevel), 4},   {offsetof(TConfiguration, ClearScreen), 1},
    {offsetof(TConfiguration, SaveWallpaper), 1}, {offsetof(TConfiguration, IgnoreMouse), 1},
    {offsetof(TConfiguration, SeparateGroups), 1}, {offsetof(TConfiguration, RandomOrientation), 1},
    {offsetof(TConfiguration, UseFog), 1},        {offsetof(TConfiguration, FogDensity), 1},
    {offsetof(TConfiguration, NodeSize), 8},
};

// A value of the row other than its default, inside its range.
double OtherValue(const TPageSetting& s) {
  switch (s.Kind) {
    case TPageKind::Choice:
      for (const TPageChoice& c : s.Choices)
        if (c.Code != s.Fallback) return c.Code;
      return s.Fallback;
    case TPageKind::Color:
      return 0x00123456;
    case TPageKind::Switch:
      return s.Fallback != 0 ? 0 : 1;
    default:
      return s.Fallback != s.Low ? s.Low : s.High;
  }
}

TEST(PageSettingsTest, EveryFieldOfTheRecordHasExactlyOneRow) {
  std::set<std::size_t> written;
  std::set<std::string> names;
  for (const TPageSetting& s : PageSettings()) {
    EXPECT_TRUE(names.insert(s.Name).second) << s.Name << " twice";
    TConfiguration record = DefaultConfiguration();
    const TConfiguration before = record;
    s.Store(record, OtherValue(s));
    const auto* a = reinterpret_cast<const unsigned char*>(&before);
    const auto* b = reinterpret_cast<const unsigned char*>(&record);
    int fields = 0;
    for (const TField& f : Fields)
      if (std::memcmp(a + f.Offset, b + f.Offset, f.Size) != 0) {
        ++fields;
        EXPECT_TRUE(written.insert(f.Offset).second) << s.Name << " writes a field another row writes";
      }
    EXPECT_EQ(fields, 1) << s.Name;
    // Nothing outside the fields (filler, Reserved) changes.
    for (std::size_t i = 0; i < ConfigurationSize; ++i) {
      bool inField = false;
      for (const TField& f : Fields) inField = inField || (i >= f.Offset && i < f.Offset + f.Size);
      if (!inField) {
        EXPECT_EQ(a[i], b[i]) << s.Name << " byte " << i;
      }
    }
    // What it stored is what the scene uses.
    EXPECT_EQ(s.Value(Bounded(record)), OtherValue(s)) << s.Name;
  }
  EXPECT_EQ(written.size(), std::size(Fields));
}

TEST(PageSettingsTest, RangesDefaultsAndChoicesAreTheSharedTables) {
  const TSceneSettings defaults = Bounded(DefaultConfiguration());
  for (const TPageSetting& s : PageSettings()) EXPECT_EQ(s.Value(defaults), s.Fallback) << s.Name;

  const TPageSetting* x = FindPageSetting("x-count");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->Low, limits::CountMin);
  EXPECT_EQ(x->High, limits::CountMax);
  EXPECT_EQ(FindPageSetting("detail")->High, limits::DetailMax);
  EXPECT_EQ(FindPageSetting("fog-density")->High, limits::FogDensityMax);
  EXPECT_EQ(FindPageSetting("node-size")->High, limits::NodeSizeStepsMax / 100.0);

  auto same = [](const TPageSetting& s, const auto& table) {
    ASSERT_EQ(s.Choices.size(), table.Count + (table.RandomCode >= 0 ? 1 : 0)) << s.Name;
    for (std::size_t i = 0; i < table.Count; ++i) {
      EXPECT_EQ(s.Choices[i].Code, table[i].Code);
      EXPECT_STREQ(s.Choices[i].Label, table[i].Label);
      EXPECT_STREQ(s.Choices[i].Keyword, table[i].Keyword);
    }
    if (table.RandomCode >= 0) {
      EXPECT_EQ(s.Choices.back().Code, table.RandomCode);
    }
  };
  same(*FindPageSetting("grid"), GridTypes);
  same(*FindPageSetting("nodes"), NodeShapes);
  same(*FindPageSetting("links"), LinkKinds);
  same(*FindPageSetting("color-mode"), ColorModes);
}

TEST(PageSettingsTest, AnAddressReadsBackTheSame) {
  EXPECT_EQ(AddressOf(Bounded(DefaultConfiguration()), std::nullopt), "");
  const char* const addresses[] = {
      "x-count=3&y-count=30&z-count=7&grid=chaotic&nodes=random&links=wire&color-mode=fixed&color=00ff80",
      "wireframe=1&flat-shading=1&detail=200&clear-screen=0&save-wallpaper=1&ignore-mouse=1&separate-groups=0",
      "random-orientation=1&fog=1&fog-density=0&node-size=0.37&seed=18446744073709551615",
      "node-size=0&seed=0",
  };
  for (const char* text : addresses) {
    const TPageAddress first = ReadAddress(text);
    const TSceneSettings settings = Bounded(first.Record);
    EXPECT_EQ(AddressOf(settings, first.Seed), text);
    const TPageAddress again = ReadAddress(AddressOf(settings, first.Seed));
    EXPECT_EQ(ValuesJson(Bounded(again.Record)), ValuesJson(settings));
    EXPECT_EQ(again.Seed, first.Seed);
  }
}

TEST(PageSettingsTest, BadValuesAreBoundedOrDefaultedAsARecordIs) {
  struct TCase {
    const char* Query;
    const char* Name;
    double Expected;
  };
  const TCase cases[] = {
      {"x-count=2", "x-count", limits::CountMin},
      {"x-count=31", "x-count", limits::CountMax},
      {"x-count=100000", "x-count", limits::CountMax},  // stored as the byte 255, then clamped
      {"x-count=-4", "x-count", limits::CountMin},
      {"x-count=abc", "x-count", defaults::XCount},
      {"x-count=", "x-count", defaults::XCount},
      {"x-count=7.9", "x-count", 7},
      {"grid=4", "grid", grid::Random},
      {"grid=77", "grid", defaults::GridType},  // a code no kind has
      {"grid=hexagonal", "grid", defaults::GridType},
      {"grid=%68oneycomb", "grid", grid::SixSidedPrism},
      {"grid=1.5", "grid", defaults::GridType},
      {"color-mode=9", "color-mode", colors::SinglePersistent},
      {"nodes=cube&nodes=junk", "nodes", nodes::Cube},
      {"node-size=1e999", "node-size", 1.0},
      {"node-size=-3", "node-size", 0.0},
      {"node-size=nan", "node-size", defaults::NodeSize},
      {"node-size=0x1p-2", "node-size", defaults::NodeSize},
      {"detail=1e12", "detail", limits::DetailMax},
      {"detail=-1e12", "detail", limits::DetailMin},
      {"fog-density=250", "fog-density", limits::FogDensityMax},
      {"fog=maybe", "fog", defaults::UseFog},
      {"wireframe=on", "wireframe", 1},
      {"color=%23FF0000", "color", 0x0000FF},
      {"color=12345", "color", defaults::NodeColor},
      {"color=gggggg", "color", defaults::NodeColor},
      {"=&&x-count&%zz=1&unknown=5", "x-count", defaults::XCount},
  };
  for (const TCase& c : cases) {
    const TSceneSettings settings = Bounded(ReadAddress(c.Query).Record);
    EXPECT_EQ(FindPageSetting(c.Name)->Value(settings), c.Expected) << c.Query;
  }

  struct TSeedCase {
    const char* Query;
    std::optional<std::uint64_t> Expected;
  };
  const TSeedCase seeds[] = {
      {"seed=42", 42},
      {"?seed=42", 42},
      {"seed=18446744073709551615", 18446744073709551615ULL},
      {"seed=18446744073709551616", std::nullopt},  // more than 64 bits
      {"seed=-1", std::nullopt},
      {"seed=4x", std::nullopt},
      {"seed=", std::nullopt},
  };
  for (const TSeedCase& c : seeds) EXPECT_EQ(ReadAddress(c.Query).Seed, c.Expected) << c.Query;
}

}  // namespace
}  // namespace quindle
