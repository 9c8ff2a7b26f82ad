// quindle3d's command line without a display: the option table against the
// settings record, the parser's values, ranges and faults, the settings
// record file, window ids and the choice of where to draw.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "linux/options.h"
#include "settings/config_record.h"

namespace quindle {
namespace {

bool Parse(const std::vector<std::string>& args, HostOptions& options, std::string& error) {
  return ParseHostOptions(args, options, error);
}

// The record the command line makes from the default one.
TConfiguration Applied(const std::vector<std::string>& args) {
  HostOptions options;
  std::string error;
  EXPECT_TRUE(Parse(args, options, error)) << error;
  TConfiguration record = DefaultConfiguration();
  ApplySettings(options, record);
  return record;
}

double FieldValue(const TConfiguration& r, const RecordField& f) {
  if (f.byte) return r.*f.byte;
  if (f.integer) return r.*f.integer;
  if (f.color) return r.*f.color;
  return r.*f.real;
}

// Byte ranges of the record that the field covers.
std::pair<std::size_t, std::size_t> FieldBytes(const RecordField& f) {
  TConfiguration r{};
  const auto* base = reinterpret_cast<const unsigned char*>(&r);
  if (f.byte) return {reinterpret_cast<const unsigned char*>(&(r.*f.byte)) - base, 1};
  if (f.integer) return {reinterpret_cast<const unsigned char*>(&(r.*f.integer)) - base, 4};
  if (f.color) return {reinterpret_cast<const unsigned char*>(&(r.*f.color)) - base, 4};
  return {reinterpret_cast<const unsigned char*>(&(r.*f.real)) - base, 8};
}

// A value for the option other than its default, as text and as stored.
std::pair<std::string, double> OtherValue(const SettingOption& o) {
  switch (o.kind) {
    case ValueKind::Integer:
      return {std::to_string(static_cast<int>(o.high)), o.high};
    case ValueKind::Real:
      return {"0.75", 0.75};
    case ValueKind::Choice:
      for (int i = o.choiceCount - 1; i >= 0; --i)
        if (o.choices[i].code != o.fallback) return {o.choices[i].name, o.choices[i].code};
      break;
    case ValueKind::Color:
      return {"#123456", 0x563412};
    case ValueKind::Switch:
      break;
  }
  return {"", 0};
}

TEST(OptionTable, EveryDefaultIsTheDefaultRecordsValue) {
  const TConfiguration defaults = DefaultConfiguration();
  for (const SettingOption& o : SettingOptions()) {
    SCOPED_TRACE(o.name);
    EXPECT_EQ(FieldValue(defaults, o.field), o.fallback);
  }
}

// Each option writes its own field, the value given, and no other byte.
TEST(OptionTable, EachOptionWritesItsOwnFieldOnly) {
  const TConfiguration defaults = DefaultConfiguration();
  for (const SettingOption& o : SettingOptions()) {
    SCOPED_TRACE(o.name);
    std::vector<std::string> args;
    double expected;
    if (o.kind == ValueKind::Switch) {
      args = {(o.fallback != 0 ? "--no-" : "--") + std::string(o.name)};
      expected = o.fallback != 0 ? 0 : 1;
    } else {
      const auto [text, value] = OtherValue(o);
      args = {"--" + std::string(o.name), text};
      expected = value;
    }
    const TConfiguration r = Applied(args);
    EXPECT_EQ(FieldValue(r, o.field), expected);
    const auto [offset, size] = FieldBytes(o.field);
    const auto* a = reinterpret_cast<const unsigned char*>(&r);
    const auto* b = reinterpret_cast<const unsigned char*>(&defaults);
    for (std::size_t i = 0; i < ConfigurationSize; ++i) {
      if (i >= offset && i < offset + size) continue;
      ASSERT_EQ(a[i], b[i]) << "byte " << i;
    }
  }
}

TEST(OptionParser, OneDashOrTwoAndTheLastValueWins) {
  const struct {
    std::vector<std::string> one, other;
  } pairs[] = {
      {{"-x-count", "7"}, {"--x-count", "7"}},
      {{"-no-separate-groups"}, {"--no-separate-groups"}},
      {{"-grid", "chaotic"}, {"--grid", "chaotic"}},
      {{"--fog", "--no-fog"}, {}},
      {{"--detail", "9", "--detail", "30"}, {}},
      {{"--nodes", "cube", "--nodes", "sphere"}, {"-nodes", "sphere"}},
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(::testing::PrintToString(p.one));
    const TConfiguration a = Applied(p.one), b = Applied(p.other);
    EXPECT_EQ(std::memcmp(&a, &b, ConfigurationSize), 0);
  }
}

TEST(OptionParser, ValuesAtAndBeyondTheirRanges) {
  const struct {
    std::vector<std::string> args;
    bool ok;
    double stored;  // when ok: the field's value
  } cases[] = {
      {{"--x-count", "3"}, true, 3},
      {{"--z-count", "30"}, true, 30},
      {{"--y-count", "2"}, false, 0},
      {{"--y-count", "31"}, false, 0},
      {{"--y-count", "15.0"}, false, 0},
      {{"--detail", "200"}, true, 200},
      {{"--detail", "201"}, false, 0},
      {{"--fog-density", "0"}, true, 0},
      {{"--fog-density", "101"}, false, 0},
      {{"--fog-density", "-1"}, false, 0},
      {{"--node-size", "0"}, true, 0},
      {{"--node-size", "1.000"}, true, 1},
      {{"--node-size", "0.200"}, true, 0.2},  // the settings dialog writes three decimals
      {{"--node-size", ".5"}, true, 0.5},
      {{"--node-size", "1.001"}, false, 0},
      {{"--node-size", "-0.01"}, false, 0},
      {{"--node-size", "nan"}, false, 0},
      {{"--node-size", "1e-1"}, false, 0},
      {{"--node-size", "0x0.1p0"}, false, 0},
      {{"--color", "#FF1010"}, true, 0x1010FF},
      {{"--color", "#00ff80"}, true, 0x80FF00},
      {{"--color", "#FF101"}, false, 0},
      {{"--color", "red"}, false, 0},
      {{"--grid", "honeycomb"}, true, grid::SixSidedPrism},
      {{"--grid", "2"}, false, 0},
      {{"--grid", "Cubic"}, false, 0},
      {{"--links", "rod"}, true, links::Cylinder},
      {{"--color-mode", "fixed"}, true, colors::SinglePersistent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    HostOptions options;
    std::string error;
    ASSERT_EQ(Parse(c.args, options, error), c.ok) << error;
    if (!c.ok) {
      // The message names the option, the value and what it should be.
      EXPECT_NE(error.find(c.args[0]), std::string::npos) << error;
      EXPECT_NE(error.find("'" + c.args[1] + "'"), std::string::npos) << error;
      EXPECT_NE(error.find(" is not "), std::string::npos) << error;
      continue;
    }
    ASSERT_EQ(options.settings.size(), 1u);
    TConfiguration r = DefaultConfiguration();
    ApplySettings(options, r);
    EXPECT_DOUBLE_EQ(FieldValue(r, options.settings[0].option->field), c.stored);
  }
}

TEST(OptionParser, UnknownOptionsAndMissingValues) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"x-count"}, "unknown option 'x-count'"},
      {{"-"}, "unknown option '-'"},
      {{"--"}, "unknown option '--'"},
      {{"--no-grid", "cubic"}, "unknown option '--no-grid'"},
      {{"--x-count=5"}, "unknown option '--x-count=5'"},
      {{"--fog", "on"}, "unknown option 'on'"},
      {{"--grid"}, "--grid needs a value: triangular, cubic, honeycomb, chaotic or random"},
      {{"--root", "--window-id"}, "--window-id needs a value"},
      {{"--record"}, "--record needs a value"},
      {{"--window-id", "xyz"}, "--window-id: 'xyz' is not a window id"},
      {{"--geometry", "300"}, "--geometry: '300' is not"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    HostOptions options;
    std::string error;
    EXPECT_FALSE(Parse(c.args, options, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(OptionParser, HostOptions) {
  HostOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"-root", "--window-id", "0x2A00007", "--display", ":5", "-verbose", "--record", "a.rec"}, o, error))
      << error;
  EXPECT_TRUE(o.root);
  EXPECT_EQ(o.windowId, 0x2A00007ul);
  EXPECT_EQ(o.display, ":5");
  EXPECT_TRUE(o.verbose);
  EXPECT_EQ(o.record, "a.rec");
  EXPECT_TRUE(o.settings.empty());
}

TEST(OptionParser, Geometry) {
  const struct {
    const char* text;
    bool size, position;
    int width, height, x, y;
    bool fromRight, fromBottom;
  } cases[] = {
      {"300x200+10+20", true, true, 300, 200, 10, 20, false, false},
      {"300X200", true, false, 300, 200, 0, 0, false, false},
      {"+5-7", false, true, 0, 0, 5, 7, false, true},
      {"640x480-0+0", true, true, 640, 480, 0, 0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    HostOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--geometry", c.text}, o, error)) << error;
    const Geometry& g = o.geometry;
    EXPECT_EQ(g.hasSize, c.size);
    EXPECT_EQ(g.hasPosition, c.position);
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.height, c.height);
    EXPECT_EQ(g.x, c.x);
    EXPECT_EQ(g.y, c.y);
    EXPECT_EQ(g.xFromRight, c.fromRight);
    EXPECT_EQ(g.yFromBottom, c.fromBottom);
  }
  for (const char* bad : {"300", "x200", "300x", "0x200", "300x200+", "300x200+1", "300x200+1+2+3", "20000x100", "",
                          "1234567x1", "+-1+2"}) {
    SCOPED_TRACE(bad);
    HostOptions o;
    std::string error;
    EXPECT_FALSE(Parse({"--geometry", bad}, o, error));
    EXPECT_NE(error.find("is not WIDTHxHEIGHT"), std::string::npos) << error;
  }
}

TEST(WindowIds, AsXscreensaverWritesThemOrInDecimal) {
  const struct {
    const char* text;
    unsigned long id;  // 0: refused
  } cases[] = {
      {"0x1A00007", 0x1A00007}, {"0x1a00007", 0x1A00007}, {"0X10", 0x10}, {"27262983", 27262983},
      {"0xFFFFFFFF", 0xFFFFFFFF}, {"", 0}, {"0x", 0}, {"0", 0}, {"0x0", 0}, {"12abc", 0}, {"0x123456789", 0},
      {"-5", 0}, {"4294967296", 0}, {" 0x10", 0}, {"0x10 ", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<unsigned long> id = ParseWindowId(c.text);
    if (c.id == 0) {
      EXPECT_FALSE(id.has_value());
    } else {
      ASSERT_TRUE(id.has_value());
      EXPECT_EQ(*id, c.id);
    }
  }
}

TEST(WhereItDraws, WindowIdWinsThenRootTakesTheVariableThenTheVirtualRoot) {
  const struct {
    std::vector<std::string> args;
    const char* variable;  // $XSCREENSAVER_WINDOW, null when unset
    bool ok;
    TargetKind kind;
    unsigned long window;
  } cases[] = {
      {{"--root", "--window-id", "0x300"}, "0x200", true, TargetKind::Window, 0x300},
      {{"--window-id", "768"}, nullptr, true, TargetKind::Window, 768},
      {{"--root"}, "0x200", true, TargetKind::Window, 0x200},
      {{"--root"}, "512", true, TargetKind::Window, 512},
      {{"--root"}, nullptr, true, TargetKind::VirtualRoot, 0},
      {{"--root"}, "", true, TargetKind::VirtualRoot, 0},
      {{"--root"}, "junk", false, TargetKind::VirtualRoot, 0},
      {{"--root", "--window-id", "0x300"}, "junk", true, TargetKind::Window, 0x300},
      {{}, "0x200", true, TargetKind::OwnWindow, 0},
      {{"--geometry", "300x200"}, nullptr, true, TargetKind::OwnWindow, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args) + " with " + (c.variable ? c.variable : "(unset)"));
    HostOptions o;
    std::string error;
    ASSERT_TRUE(Parse(c.args, o, error)) << error;
    DrawTarget t;
    ASSERT_EQ(ChooseTarget(o, c.variable, t, error), c.ok) << error;
    if (!c.ok) {
      EXPECT_NE(error.find("XSCREENSAVER_WINDOW"), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(t.kind, c.kind);
    EXPECT_EQ(t.window, c.window);
  }
}

class RecordFileTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  void TearDown() override { std::remove(path.c_str()); }
  std::string path = ::testing::TempDir() + "quindle3d-record-" + std::to_string(getpid());
};

// The file's image replaces the whole record, filler and reserved bytes
// included; the command line's settings then go over it.
TEST_F(RecordFileTest, TheRecordComesFirstThenTheOptions) {
  TConfiguration stored = DefaultConfiguration();
  stored.XCount = 9;
  stored.GridType = grid::Chaotic;
  stored.FillerY[1] = 0x5A;
  stored.Reserved[200] = 0xA5;
  Write(std::string(reinterpret_cast<const char*>(&stored), ConfigurationSize));

  HostOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"--grid", "cubic", "--record", path}, o, error)) << error;
  TConfiguration record = DefaultConfiguration();
  ASSERT_TRUE(ReadRecordFile(o.record, record, error)) << error;
  ApplySettings(o, record);
  EXPECT_EQ(record.XCount, 9);
  EXPECT_EQ(record.GridType, grid::Cube);  // the option, wherever it stood on the command line
  EXPECT_EQ(record.FillerY[1], 0x5A);
  EXPECT_EQ(record.Reserved[200], 0xA5);
}

TEST_F(RecordFileTest, AnotherSizeOrNoFileLeavesTheRecordAlone) {
  const struct {
    const char* name;
    std::size_t size;  // bytes written; SIZE_MAX: no file
    const char* message;
  } cases[] = {
      {"short", ConfigurationSize - 1, "this file has 335"},
      {"long", ConfigurationSize + 1, "this file has more"},
      {"empty", 0, "this file has 0"},
      {"missing", SIZE_MAX, "cannot read the settings record"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(path.c_str());
    if (c.size != SIZE_MAX) Write(std::string(c.size, '\x07'));
    TConfiguration record = DefaultConfiguration();
    std::string error;
    EXPECT_FALSE(ReadRecordFile(path, record, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    const TConfiguration defaults = DefaultConfiguration();
    EXPECT_EQ(std::memcmp(&record, &defaults, ConfigurationSize), 0);
  }
}

}  // namespace
}  // namespace quindle
