// quindle3d's command line without a display: the option table against the
// settings record, the parser's values, ranges and faults, the settings
// record file, window ids and the choice of where to draw.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "linux/options.h"
#include "settings/config_record.h"
#include "settings/record_file.h"

namespace quindle {
namespace {

bool Parse(const std::vector<std::string>& args, THostOptions& options, std::string& error) {
  return ParseHostOptions(args, options, error);
}

// Stands in for the display's XParseColor, which the program tests use:
// #RRGGBB only, so that every other text is one it "cannot read".
std::optional<ColorRef> HexColor(const std::string& text) {
  // The fourth conversion is there to fail. For "#12345g" the pairs read 12, 34 and 5, then %c
  // takes the 'g' and the count is 4, so the text is refused; without it that text would pass as a
  // colour.
  unsigned r, g, b;
  char end;
  if (text.size() != 7 || std::sscanf(text.c_str(), "#%2x%2x%2x%c", &r, &g, &b, &end) != 3) return std::nullopt;
  // Red goes in the lowest byte and blue in the third, the reverse of the text's order: "#20A0FF"
  // gives 0x20 | 0xA000 | 0xFF0000, which is 0xFFA020.
  return static_cast<ColorRef>(r | g << 8 | b << 16);
}

// For command lines whose colours HexColor can read: a warning here is a failure. The streamed
// warnings[0] is evaluated just when the expectation fails, so an empty list is not indexed.
void Apply(const THostOptions& options, TConfiguration& record) {
  std::vector<std::string> warnings;
  ApplySettings(options, record, HexColor, warnings);
  EXPECT_TRUE(warnings.empty()) << warnings[0];
}

// The record the command line makes from the default one.
TConfiguration Applied(const std::vector<std::string>& args) {
  THostOptions options;
  std::string error;
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
  // that returns a record. After a parse fault the settings gathered so far are still applied, and
  // the test is marked failed.
  EXPECT_TRUE(Parse(args, options, error)) << error;
  TConfiguration record = DefaultConfiguration();
  Apply(options, record);
  return record;
}

// Byte ranges of the record that the field covers.
std::pair<std::size_t, std::size_t> FieldBytes(const TRecordField& f) {
  // The offset is the distance from the start of a local record to the member the pointer selects.
  // The second number is the size in bytes, 1, 4, 4 or 8 by type. A field is taken to have one of
  // its four member pointers set; the last return relies on real when the other three are null.
  TConfiguration r{};
  const auto* base = reinterpret_cast<const unsigned char*>(&r);
  if (f.byte) return {reinterpret_cast<const unsigned char*>(&(r.*f.byte)) - base, 1};
  if (f.integer) return {reinterpret_cast<const unsigned char*>(&(r.*f.integer)) - base, 4};
  if (f.color) return {reinterpret_cast<const unsigned char*>(&(r.*f.color)) - base, 4};
  return {reinterpret_cast<const unsigned char*>(&(r.*f.real)) - base, 8};
}

// A value for the option other than its default, as text and as stored.
std::pair<std::string, double> OtherValue(const TSettingOption& o) {
  // The value has to differ from the option's default, otherwise an option that wrote nothing
  // would look right. An integer takes the top of its range, which also shows that the upper limit
  // itself is accepted.
  switch (o.kind) {
    case TValueKind::Integer:
      return {std::to_string(static_cast<int>(o.high)), o.high};
    case TValueKind::Real:
      return {"0.75", 0.75};
    case TValueKind::Choice:
      // Goes from the last choice down and takes the first whose code is not the default's. When
      // the default is the last choice, the one before it is used.
      for (int i = o.choiceCount - 1; i >= 0; --i)
        if (o.choices[i].code != o.fallback) return {o.choices[i].name, o.choices[i].code};
      break;
    case TValueKind::Color:
      // The stored number is the text with its bytes turned round, as HexColor packs it: 0x12 is
      // red and lies lowest.
      return {"#123456", 0x563412};
    case TValueKind::Switch:
      break;
  }
  // Reached for a switch, which has no value text, and for a choice that offers nothing but its
  // default. The caller builds a switch's argument itself and does not come here for one.
  return {"", 0};
}

// Each option writes its own field, the value given, and no other byte.
TEST(OptionTable, EachOptionWritesItsOwnFieldOnly) {
  const TConfiguration defaults = DefaultConfiguration();
  for (const TSettingOption& o : SettingOptions()) {
    if (!o.commandLine) continue;
    SCOPED_TRACE(o.name);
    std::vector<std::string> args;
    double expected;
    // A switch is turned to the opposite of its default: one that is on is given as --no-NAME and
    // must store 0, one that is off is given as --NAME and must store 1.
    if (o.kind == TValueKind::Switch) {
      args = {(o.fallback != 0 ? "--no-" : "--") + std::string(o.name)};
      expected = o.fallback != 0 ? 0 : 1;
    } else {
      const auto [text, value] = OtherValue(o);
      args = {"--" + std::string(o.name), text};
      expected = value;
    }
    const TConfiguration r = Applied(args);
    // The comparison is exact. That holds for the real options too, since 0.75 has an exact binary
    // form and passes through text and record unchanged.
    EXPECT_EQ(SettingValue(r, o), expected);
    const auto [offset, size] = FieldBytes(o.field);
    const auto* a = reinterpret_cast<const unsigned char*>(&r);
    const auto* b = reinterpret_cast<const unsigned char*>(&defaults);
    // Bytes from offset up to, but not including, offset + size belong to the option; the others
    // must still be the default record's, filler included. The ASSERT ends the whole test at the
    // first stray byte, so later options are then not tried.
    for (std::size_t i = 0; i < ConfigurationSize; ++i) {
      if (i >= offset && i < offset + size) continue;
      ASSERT_EQ(a[i], b[i]) << "byte " << i;
    }
  }
}

TEST(OptionParser, OneDashOrTwoAndTheLastValueWins) {
  // Both command lines of a pair must give the same record. An empty second list stands for the
  // default record, so in those rows the value that wins is also the default: fog off, detail 30.
  // A change of those defaults needs a change here.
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
    // Compares the whole image and not just the option named, so a spelling that touched some
    // other field as well would be noticed.
    EXPECT_EQ(std::memcmp(&a, &b, ConfigurationSize), 0);
  }
}

TEST(OptionParser, ValuesAtAndBeyondTheirRanges) {
  // Limits are tried on both sides where they matter: 30 is taken for a count and 31 is not, 200
  // for the detail and 201 is not. "nan", "1e-1" and "0x0.1p0" are numbers to strtod but not to
  // this parser, which takes plain decimals. Choices go by their exact name, so neither a code
  // such as "2" nor "Cubic" with a capital is accepted.
  const struct {
    std::vector<std::string> args;
    bool ok;
    double stored;  // when ok: the field's value
  } cases[] = {
      {{"--x-count", "3"}, true, 3},
      // One rule for the sign of every number: '+' or '-' may lead.
      {{"--x-count", "+5"}, true, 5},
      {{"--x-count", "++5"}, false, 0},
      {{"--x-count", "+"}, false, 0},
      {{"--x-count", "-+5"}, false, 0},
      {{"--node-size", "+0.5"}, true, 0.5},
      {{"--node-size", "+-0.5"}, false, 0},
      {{"--fog-density", "+70"}, true, 70},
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
      {{"--grid", "honeycomb"}, true, grid::SixSidedPrism},
      {{"--grid", "2"}, false, 0},
      {{"--grid", "Cubic"}, false, 0},
      {{"--links", "rod"}, true, links::Cylinder},
      {{"--color-mode", "fixed"}, true, colors::SinglePersistent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    THostOptions options;
    std::string error;
    ASSERT_EQ(Parse(c.args, options, error), c.ok) << error;
    if (!c.ok) {
      // The message names the option, the value and what it should be.
      EXPECT_NE(error.find(c.args[0]), std::string::npos) << error;
      // The value is looked for within its quotes, so that a short one such as "2" is not found by
      // chance inside another number of the message.
      EXPECT_NE(error.find("'" + c.args[1] + "'"), std::string::npos) << error;
      EXPECT_NE(error.find(" is not "), std::string::npos) << error;
      continue;
    }
    // Guards the settings[0] below, and shows that one option on the command line leaves one entry
    // in the list.
    ASSERT_EQ(options.settings.size(), 1u);
    TConfiguration r = DefaultConfiguration();
    Apply(options, r);
    // Reads the field through the option the parser itself chose, so this checks the value; that a
    // name leads to the right field is checked by EachOptionWritesItsOwnFieldOnly. The comparison
    // allows for rounding, as 0.2 has no exact binary form.
    EXPECT_DOUBLE_EQ(SettingValue(r, *options.settings[0].option), c.stored);
  }
}

TEST(OptionParser, UnknownOptionsAndMissingValues) {
  // A switch takes no value, so in "--fog on" the "on" is read as the next option and refused. An
  // option that needs a value takes the next argument even if it begins with a dash: "--delay -1"
  // is a value out of range, not an unknown option. The --no- form is refused for --grid, which is
  // no switch, and for --install.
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
      {{"--delay"}, "--delay needs a value: MICROSECONDS"},
      {{"--delay", "-1"}, "--delay: '-1' is not a whole number from 0 to 1000000"},
      {{"--delay", "1000001"}, "--delay: '1000001' is not a whole number from 0 to 1000000"},
      {{"--delay", "0.5"}, "--delay: '0.5' is not"},
      {{"--visual"}, "--visual needs a value"},
      {{"--visual", "colour"}, "--visual: 'colour' is not default, best, a visual class"},
      {{"--visual", "0x"}, "--visual: '0x' is not"},
      {{"--no-install"}, "unknown option '--no-install'"},
      {{"--color"}, "--color needs a value: a colour (a name, #RGB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    THostOptions options;
    std::string error;
    EXPECT_FALSE(Parse(c.args, options, error));
    // A search and not a comparison, so a row may give just the part of the message that matters.
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(OptionParser, THostOptions) {
  THostOptions o;
  std::string error;
  // One dash and two are mixed on purpose, and the options with values stand between those
  // without, so a value taken one argument too far would upset what follows.
  ASSERT_TRUE(Parse({"-root", "--window-id", "0x2A00007", "--display", ":5", "-verbose", "--record", "a.rec", "-window",
                     "--install", "-mono", "--pair", "-fps", "--delay", "+20000"},
                    o, error))
      << error;
  EXPECT_TRUE(o.root);
  EXPECT_EQ(o.windowId, 0x2A00007ul);
  EXPECT_EQ(o.display, ":5");
  EXPECT_TRUE(o.verbose);
  EXPECT_EQ(o.record, "a.rec");
  EXPECT_TRUE(o.window && o.install && o.mono && o.pair && o.fps);
  EXPECT_EQ(o.delayMicroseconds, 20000ul);
  // Host options go into members of their own; the settings list is for options that change the
  // record.
  EXPECT_TRUE(o.settings.empty());

  THostOptions d;
  ASSERT_TRUE(Parse({"--fps", "--no-fps", "--delay", "5", "--delay", "1000000"}, d, error)) << error;
  EXPECT_FALSE(d.fps) << "the last of --fps and --no-fps";
  // The upper limit is itself allowed: 1000000 is taken here, while 1000001 is refused in
  // UnknownOptionsAndMissingValues.
  EXPECT_EQ(d.delayMicroseconds, THostOptions::MaxDelayMicroseconds);
  THostOptions none;
  ASSERT_TRUE(Parse({}, none, error));
  EXPECT_FALSE(none.fps);
  EXPECT_EQ(none.delayMicroseconds, 0ul);
  EXPECT_EQ(none.visual.kind, TVisualRequest::Unset);
}

TEST(OptionParser, VisualsAsHacksTakeThem) {
  // The class numbers are those of X's own headers: StaticGray 0, PseudoColor 3, TrueColor 4,
  // DirectColor 5. Names are taken in either case. An id may be hexadecimal or decimal, and 0x21
  // and 33 are the same one.
  const struct {
    const char* text;
    TVisualRequest::Kind kind;
    int visualClass;
    unsigned long id;
  } cases[] = {
      {"default", TVisualRequest::Default, 0, 0}, {"Best", TVisualRequest::Best, 0, 0},
      {"TrueColor", TVisualRequest::Class, 4, 0}, {"truecolor", TVisualRequest::Class, 4, 0},
      {"StaticGray", TVisualRequest::Class, 0, 0}, {"directcolor", TVisualRequest::Class, 5, 0},
      {"PseudoColor", TVisualRequest::Class, 3, 0}, {"0x21", TVisualRequest::Id, 0, 0x21},
      {"33", TVisualRequest::Id, 0, 33},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    THostOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--visual", c.text}, o, error)) << error;
    EXPECT_EQ(o.visual.kind, c.kind);
    // The class is compared just for this kind, because 0 is a real class, StaticGray, and in the
    // other rows it is merely a filler. The id below is treated likewise.
    if (c.kind == TVisualRequest::Class) {
      EXPECT_EQ(o.visual.visualClass, c.visualClass);
    }
    if (c.kind == TVisualRequest::Id) {
      EXPECT_EQ(o.visual.id, c.id);
    }
  }
}

// Colours are kept as written and read by the host as X reads them; one
// that cannot be read leaves the colour the record had, with a warning that
// names the option, the text and the colour drawn in.
TEST(OptionParser, ColoursAreReadByTheHostAndAnUnreadableOneIsAWarning) {
  // The last two rows show that colours are applied in order. With the good one first, the warning
  // keeps #20A0FF, which has just been stored; with the bad one first, it keeps the record's
  // #FF1010 and the good one is stored afterwards. The name "red" is unreadable here because
  // HexColor knows no names.
  const struct {
    std::vector<std::string> colours;  // --color values, in order
    ColorRef recordColor;
    ColorRef stored;
    int warnings;
    const char* kept;  // the warning's colour: the one held when the bad one came
  } cases[] = {
      {{"#20A0FF"}, defaults::NodeColor, 0xFFA020, 0, ""},
      {{"red"}, defaults::NodeColor, defaults::NodeColor, 1, "keeping #FF1010"},
      {{"red"}, 0x563412, 0x563412, 1, "keeping #123456"},
      {{""}, defaults::NodeColor, defaults::NodeColor, 1, "keeping #FF1010"},
      {{"#20A0FF", "nonsense"}, defaults::NodeColor, 0xFFA020, 1, "keeping #20A0FF"},
      {{"nonsense", "#20A0FF"}, defaults::NodeColor, 0xFFA020, 1, "keeping #FF1010"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.colours));
    std::vector<std::string> args;
    for (const std::string& colour : c.colours) args.insert(args.end(), {"--color", colour});
    THostOptions o;
    std::string error;
    // Parsing succeeds even for a text that is no colour: the parser keeps the text, and it is
    // judged later, in ApplySettings.
    ASSERT_TRUE(Parse(args, o, error)) << error;
    TConfiguration record = DefaultConfiguration();
    record.NodeColor = c.recordColor;
    std::vector<std::string> warnings;
    ApplySettings(o, record, HexColor, warnings);
    EXPECT_EQ(record.NodeColor, c.stored);
    ASSERT_EQ(static_cast<int>(warnings.size()), c.warnings);
    if (c.warnings == 0) continue;
    // "#20A0FF" is the one readable text in the table, so if it comes first the bad one is the
    // second. Rows without a warning have left the loop by now, so the second entry exists when it
    // is asked for.
    const std::string bad = c.colours[0] == "#20A0FF" ? c.colours[1] : c.colours[0];
    // rfind with position 0 can match at the very start and nowhere else, so the warning must
    // begin with these words.
    EXPECT_EQ(warnings[0].rfind("--color: '" + bad + "' is not a colour X knows", 0), 0u) << warnings[0];
    EXPECT_NE(warnings[0].find(c.kept), std::string::npos) << warnings[0];
  }
}

// One table of host options: every name the help shows is taken, with a
// value where the help names one, and the help shows every name.
TEST(OptionParser, EveryHostOptionOfTheHelpIsTaken) {
  // Names that need a value and one the parser accepts for each. A host option missing from this
  // map is given alone, so a new one that takes a value needs an entry here or its parse fails.
  const std::string help = HelpText();
  const std::map<std::string, std::string> values = {{"window-id", "0x10"}, {"geometry", "10x10"}, {"visual", "best"},
                                                     {"delay", "0"},        {"display", ":1"},      {"record", "r"},
                                                     {"monitors", "each"}};
  for (const char* name : HostOptionNames()) {
    SCOPED_TRACE(name);
    const std::string dashed = std::string("--") + name;
    const auto value = values.find(name);
    std::vector<std::string> args = {dashed};
    if (value != values.end()) args.push_back(value->second);
    THostOptions o;
    std::string error;
    EXPECT_TRUE(Parse(args, o, error)) << error;
    // The new line and two spaces tie the name to the start of a row, and the space after it keeps
    // a longer name with the same beginning from counting as a match.
    EXPECT_NE(help.find("\n  " + dashed + " "), std::string::npos) << "its row of the help";
  }
}

// Within 80 columns, each option once at the start of a row.
TEST(OptionParser, TheHelpFitsEightyColumns) {
  const std::string help = HelpText();
  std::size_t start = 0, lines = 0;
  // The length is taken without the new line. After the loop start is just past the last new line,
  // so it equals the size of the text only if nothing follows that new line.
  for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1, ++lines)
    EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
  EXPECT_EQ(start, help.size()) << "ends with a new line";
  // Without a least number of rows an empty help would pass the checks on its width and its end.
  EXPECT_GT(lines, 40u);
  for (const TSettingOption& o : SettingOptions()) {
    if (!o.commandLine) continue;
    const std::string row = std::string("\n  --") + o.name + (o.kind == TValueKind::Switch ? ", --no-" : " ");
    EXPECT_NE(help.find(row), std::string::npos) << o.name;
  }
}

TEST(OptionParser, TGeometry) {
  // Offsets are stored without their sign, and the flags tell from which edge they count: "+5-7"
  // is 5 from the left and 7 from the bottom. The flags are needed for "-0", which means flush
  // with the right edge, where a signed 0 could not differ from "+0".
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
    THostOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--geometry", c.text}, o, error)) << error;
    const TGeometry& g = o.geometry;
    EXPECT_EQ(g.hasSize, c.size);
    EXPECT_EQ(g.hasPosition, c.position);
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.height, c.height);
    EXPECT_EQ(g.x, c.x);
    EXPECT_EQ(g.y, c.y);
    EXPECT_EQ(g.xFromRight, c.fromRight);
    EXPECT_EQ(g.yFromBottom, c.fromBottom);
  }
  // Half a size, a zero width, one offset without the other, a third offset, a doubled sign and
  // sizes too large are all refused with the same message, which states the form expected.
  for (const char* bad : {"300", "x200", "300x", "0x200", "300x200+", "300x200+1", "300x200+1+2+3", "20000x100", "",
                          "1234567x1", "+-1+2"}) {
    SCOPED_TRACE(bad);
    THostOptions o;
    std::string error;
    EXPECT_FALSE(Parse({"--geometry", bad}, o, error));
    EXPECT_NE(error.find("is not WIDTHxHEIGHT"), std::string::npos) << error;
  }
}

TEST(WindowIds, AsXscreensaverWritesThemOrInDecimal) {
  // 0 can mark a refusal because it is no window's id in X, and "0" and "0x0" are themselves
  // refused. 0x1A00007 and 27262983 are the same id. Ids end at 32 bits: 4294967296 is one more
  // than 0xFFFFFFFF and is refused, though a 64-bit unsigned long could hold it. A leading '+'
  // goes with decimal digits but not with 0x.
  const struct {
    const char* text;
    unsigned long id;  // 0: refused
  } cases[] = {
      {"0x1A00007", 0x1A00007}, {"0x1a00007", 0x1A00007}, {"0X10", 0x10}, {"27262983", 27262983},
      {"+16", 16}, {"+", 0}, {"+0x10", 0}, {"++16", 0},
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
  // A variable that is no window id is a fault under --root and does not fall back to the virtual
  // root. It does no harm beside --window-id, which is taken first, and without --root the
  // variable has no effect. In decimal, 768 is 0x300 and 512 is 0x200.
  const struct {
    std::vector<std::string> args;
    const char* variable;  // $XSCREENSAVER_WINDOW, null when unset
    bool ok;
    TTargetKind kind;
    unsigned long window;
  } cases[] = {
      {{"--root", "--window-id", "0x300"}, "0x200", true, TTargetKind::Window, 0x300},
      {{"--window-id", "768"}, nullptr, true, TTargetKind::Window, 768},
      {{"--root"}, "0x200", true, TTargetKind::Window, 0x200},
      {{"--root"}, "512", true, TTargetKind::Window, 512},
      {{"--root"}, nullptr, true, TTargetKind::VirtualRoot, 0},
      {{"--root"}, "", true, TTargetKind::VirtualRoot, 0},
      {{"--root"}, "junk", false, TTargetKind::VirtualRoot, 0},
      {{"--root", "--window-id", "0x300"}, "junk", true, TTargetKind::Window, 0x300},
      {{}, "0x200", true, TTargetKind::OwnWindow, 0},
      {{"--geometry", "300x200"}, nullptr, true, TTargetKind::OwnWindow, 0},
  };
  for (const auto& c : cases) {
    // The null pointer of an unset variable must not be added to a std::string, which is
    // undefined, so a word is put in its place.
    SCOPED_TRACE(::testing::PrintToString(c.args) + " with " + (c.variable ? c.variable : "(unset)"));
    THostOptions o;
    std::string error;
    // The command line is good in every row, the junk ones included: the variable is judged by
    // ChooseTarget, not by the parser.
    ASSERT_TRUE(Parse(c.args, o, error)) << error;
    TDrawTarget t;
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
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file, so it is complete before the path is handed back.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Runs after a failed ASSERT too, so the file does not outlive its test.
  void TearDown() override { std::remove(path.c_str()); }
  // The process id keeps test programs that run at the same time from writing to each other's
  // file.
  std::string path = ::testing::TempDir() + "quindle3d-record-" + std::to_string(getpid());
};

// The file's image replaces the whole record, filler and reserved bytes
// included; the command line's settings then go over it.
TEST_F(RecordFileTest, TheRecordComesFirstThenTheOptions) {
  TConfiguration stored = DefaultConfiguration();
  // XCount is not on the command line and must come through from the file; GridType is on it and
  // must be replaced. The two odd bytes lie in no setting, so they survive only if the image is
  // copied whole.
  stored.XCount = 9;
  stored.GridType = grid::Chaotic;
  stored.FillerY[1] = 0x5A;
  stored.Reserved[200] = 0xA5;
  Write(std::string(reinterpret_cast<const char*>(&stored), ConfigurationSize));

  THostOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"--grid", "cubic", "--record", path}, o, error)) << error;
  TConfiguration record = DefaultConfiguration();
  // The parser has merely noted the path, so the file is read here, and before Apply. The other
  // way round, the image would overwrite the option and leave the grid Chaotic instead of Cube.
  ASSERT_TRUE(ReadRecordFile(o.record, record, error)) << error;
  Apply(o, record);
  EXPECT_EQ(record.XCount, 9);
  EXPECT_EQ(record.GridType, grid::Cube);  // the option, wherever it stood on the command line
  EXPECT_EQ(record.FillerY[1], 0x5A);
  EXPECT_EQ(record.Reserved[200], 0xA5);
}

}  // namespace
}  // namespace quindle
