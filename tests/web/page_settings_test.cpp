// The page's settings natively: every setting of the table written into its
// own field and read back as the scene uses it, the panel's description
// from the shared tables, an address read and written back, and values
// the native programs refuse left at their defaults.
#include "web/page_settings.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <set>
#include <string>

#include "scene/scene_settings.h"
#include "settings/config_record.h"
#include "settings/kinds.h"
#include "settings/setting_options.h"

namespace quindle {
namespace {

// The user settings' fields of the record: offset and size.
struct TField {
  // Offset also identifies the field: the first test collects offsets in a set to find two
  // settings that share one.
  std::size_t Offset, Size;
};

// A new user setting needs a row here: the first test fails when a setting changes no listed
// range, and when a listed field is reached by no setting. Sizes are typed by hand and must match
// the record, because the bytes of exactly these ranges are compared and a change outside them
// goes unseen.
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

// A value of the setting other than its default, inside its range, and how
// the panel or an address types it.
struct TOther {
  // Compared for exact equality with what SettingValue gives back, so Text must read as this very
  // number.
  double Value;
  std::string Text;
};

// Works from the option's own kind, range and choices, so a setting added to the table gets a test
// value without a change here, as long as its kind is one of these.
TOther OtherValue(const TSettingOption& o) {
  switch (o.kind) {
    case TValueKind::Choice:
      // The first choice whose code is not the default wins; its keyword, not its code, becomes
      // the text.
      for (int i = 0; i < o.choiceCount; ++i)
        if (o.choices[i].code != o.fallback) return {double(o.choices[i].code), o.choices[i].name};
      break;
    case TValueKind::Color:
      // Red sits in the low byte of the stored colour: #123456 has red 0x12, green 0x34 and blue
      // 0x56, which gives 0x00563412.
      return {0x00563412, "#123456"};
    case TValueKind::Switch:
      return o.fallback != 0 ? TOther{0, "off"} : TOther{1, "on"};
    case TValueKind::Real:
      return {0.37, "0.37"};
    case TValueKind::Integer: {
      // Either end of the range passes Bounded unchanged. With low 3, high 200 and default 30 this
      // gives 3; a setting whose default is its low end gets the high end instead.
      const double v = o.fallback != o.low ? o.low : o.high;
      // Through long long the text is "3"; to_string of the double would give "3.000000", and a
      // whole number is refused when it has a point.
      return {v, std::to_string(static_cast<long long>(v))};
    }
  }
  // Reached by a choice setting that has no code besides its default.
  return {o.fallback, ""};
}

TEST(PageSettingsTest, EverySettingGoesIntoItsOwnFieldAndBack) {
  std::set<std::size_t> written;
  for (const TSettingOption& o : SettingOptions()) {
    const TOther other = OtherValue(o);
    TConfiguration record = DefaultConfiguration();
    const TConfiguration before = record;
    ASSERT_TRUE(StorePageValue(record, o, other.Text)) << o.name << " " << other.Text;
    const auto* a = reinterpret_cast<const unsigned char*>(&before);
    const auto* b = reinterpret_cast<const unsigned char*>(&record);
    int fields = 0;
    for (const TField& f : Fields)
      if (std::memcmp(a + f.Offset, b + f.Offset, f.Size) != 0) {
        ++fields;
        EXPECT_TRUE(written.insert(f.Offset).second) << o.name << " writes a field another setting writes";
      }
    // A setting stored beside the record writes none of its fields.
    EXPECT_EQ(fields, o.field.beside ? 0 : 1) << o.name;
    // What it stored is what the scene uses, and what the panel shows.
    EXPECT_EQ(SettingValue(RecordOf(Bounded(record)), o), other.Value) << o.name;
    if (o.field.beside) SetSetting(record, o, o.fallback);
  }
  EXPECT_EQ(written.size(), std::size(Fields));
}

TEST(PageSettingsTest, ThePanelIsTheTableOfSettings) {
  const std::string schema = SchemaJson();
  for (const TSettingOption& o : SettingOptions()) {
    EXPECT_NE(schema.find("{\"name\":\"" + std::string(o.name) + "\""), std::string::npos) << o.name;
    // Ties two sources of defaults together: the default record, once bounded, must give the
    // fallback the options table states for each setting.
    EXPECT_EQ(SettingValue(RecordOf(Bounded(DefaultConfiguration())), o), o.fallback) << o.name;
  }
  // The dialog's words without their marks, the kinds' words and codes.
  for (const char* part : {"\"label\":\"Along X:\"", "\"label\":\"Solid Graphics\",", "\"inverted\":true",
                           "{\"keyword\":\"honeycomb\",\"code\":2,\"label\":\"6-sided prism\"}",
                           "{\"keyword\":\"random\",\"code\":4,\"label\":\"Random\"}",
                           "{\"keyword\":\"per-node\",\"code\":2,\"label\":\"Random per Node\"}",
                           "\"low\":3,\"high\":200,\"step\":1,\"default\":30,\"unit\":\"slices\"",
                           "\"low\":0,\"high\":1,\"step\":0.01,\"default\":0.2,\"unit\":\"grid units\"",
                           "the backdrop is black", "PNG download"})
    EXPECT_NE(schema.find(part), std::string::npos) << part;
}

TEST(PageSettingsTest, AnAddressReadsBackTheSame) {
  // Defaults without a seed make an empty address, so what is left at its default is not written
  // out.
  EXPECT_EQ(AddressOf(Bounded(DefaultConfiguration()), std::nullopt), "");
  // Each text must already be in the form AddressOf writes, since it is compared character by
  // character: its order of settings, keywords for kinds, 1 and 0 for switches, colours in lower
  // case without the number sign. The seeds are the two ends of 64 bits, and seed=0 must stay
  // distinct from no seed.
  const char* const addresses[] = {
      "x-count=3&y-count=30&z-count=7&grid=chaotic&nodes=random&links=wire&color-mode=fixed&color=00ff80",
      "detail=200&wireframe=1&flat-shading=1&separate-groups=0&clear-screen=0&save-wallpaper=1&ignore-mouse=1",
      "node-size=0.37&fog=1&fog-density=0&random-orientation=1&seed=18446744073709551615",
      "node-size=0&seed=0",
  };
  for (const char* text : addresses) {
    const TPageAddress first = ReadAddress(text);
    const TSceneSettings settings = Bounded(first.Record);
    EXPECT_EQ(AddressOf(settings, first.Seed), text);
    // The second reading starts from the written address, so settings and seed are checked to
    // survive a full circle, not only the text.
    const TPageAddress again = ReadAddress(AddressOf(settings, first.Seed));
    EXPECT_EQ(ValuesJson(Bounded(again.Record)), ValuesJson(settings));
    EXPECT_EQ(again.Seed, first.Seed);
  }
}

TEST(PageSettingsTest, AValueTheNativeProgramsRefuseKeepsItsDefault) {
  struct TCase {
    const char* Query;
    const char* Name;
    double Expected;
  };
  // One rule whatever the size of the number or the setting: what
  // quindle3d --NAME VALUE refuses leaves the setting at its default.
  const TCase cases[] = {
      {"x-count=3", "x-count", limits::CountMin},
      {"x-count=30", "x-count", limits::CountMax},
      {"x-count=2", "x-count", defaults::XCount},
      {"x-count=31", "x-count", defaults::XCount},
      {"x-count=999", "x-count", defaults::XCount},
      {"x-count=9223372036854775808", "x-count", defaults::XCount},
      {"x-count=99999999999999999999", "x-count", defaults::XCount},  // beyond 64 bits
      {"x-count=-4", "x-count", defaults::XCount},
      {"x-count=abc", "x-count", defaults::XCount},
      {"x-count=", "x-count", defaults::XCount},
      {"x-count=7.9", "x-count", defaults::XCount},  // the number rule: a whole number has no point
      {"x-count=%207", "x-count", defaults::XCount},
      {"grid=random", "grid", grid::Random},
      {"grid=%68oneycomb", "grid", grid::SixSidedPrism},
      {"grid=cubic", "grid", grid::Cube},
      {"grid=1", "grid", grid::Cube},  // quindle-grow's code
      {"grid=4", "grid", grid::Random},
      {"grid=5", "grid", defaults::GridType},  // a code no choice has
      {"grid=%2B1", "grid", grid::Cube},    // the number rule's sign ("+" is a blank in an address)
      {"grid=-1", "grid", defaults::GridType},
      {"grid=256", "grid", defaults::GridType},
      {"grid=hexagonal", "grid", defaults::GridType},
      {"grid=Cubic", "grid", defaults::GridType},
      {"color-mode=9", "color-mode", defaults::ColorMode},
      {"color-mode=0", "color-mode", colors::SinglePersistent},
      {"nodes=cube&nodes=junk", "nodes", nodes::Cube},
      {"node-size=1", "node-size", 1.0},
      {"node-size=5", "node-size", defaults::NodeSize},
      {"node-size=1e308", "node-size", defaults::NodeSize},
      {"node-size=-3", "node-size", defaults::NodeSize},
      {"node-size=nan", "node-size", defaults::NodeSize},
      {"node-size=0x1p-2", "node-size", defaults::NodeSize},
      {"detail=200", "detail", limits::DetailMax},
      {"detail=1000000000000", "detail", defaults::DetailLevel},
      {"fog-density=250", "fog-density", defaults::FogDensity},
      {"fog=maybe", "fog", defaults::UseFog},
      {"wireframe=on", "wireframe", 1},
      {"wireframe=2", "wireframe", defaults::Wireframe},
      {"color=%23FF0000", "color", 0x0000FF},
      {"color=12345", "color", defaults::NodeColor},
      {"color=gggggg", "color", defaults::NodeColor},
      {"=&&x-count&%zz=1&unknown=5", "x-count", defaults::XCount},
  };
  for (const TCase& c : cases) {
    const TSceneSettings settings = Bounded(ReadAddress(c.Query).Record);
    EXPECT_EQ(SettingValue(RecordOf(settings), *FindSettingOption(c.Name)), c.Expected) << c.Query;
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
// The choice on battery, stored beside the record, rides in the address
// by its keyword like any other setting, and an address without it is the
// default, whatever an earlier one said.
TEST(PageSettingsTest, TheAddressCarriesTheChoiceOnBattery) {
  const TSceneSettings defaults = Bounded(DefaultConfiguration());
  for (const char* word : {"slower", "black"}) {
    SCOPED_TRACE(word);
    const TPageAddress address = ReadAddress(std::string("?grid=cubic&on-battery=") + word);
    EXPECT_STREQ(OnBatteryKeyword(OnBatteryChoice), word);
    const std::string again = AddressOf(Bounded(address.Record), std::nullopt);
    EXPECT_EQ(again, std::string("grid=cubic&on-battery=") + word);
    EXPECT_NE(ValuesJson(defaults).find(std::string("\"on-battery\":") +
                                        (std::string(word) == "slower" ? "1" : "2")),
              std::string::npos);
  }
  ReadAddress("?on-battery=sideways");
  EXPECT_EQ(OnBatteryChoice, TOnBattery::Usual) << "not a choice: the default";
  ReadAddress("?on-battery=black");
  ReadAddress("?grid=cubic");
  EXPECT_EQ(OnBatteryChoice, TOnBattery::Usual) << "another address: the default again";
  EXPECT_EQ(AddressOf(defaults, std::nullopt), "");
  EXPECT_NE(SchemaJson().find("{\"keyword\":\"black\",\"code\":2,\"label\":\"Black screen\"}"), std::string::npos);
}

}  // namespace quindle
