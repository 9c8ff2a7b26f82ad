// The Wayland host's pure parts: colours read as X reads them without an X
// server, the input rule the saver ends by, and the command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "wayland/colors.h"
#include "wayland/input_rule.h"
#include "wayland/options.h"

namespace quindle::test {
namespace {

constexpr ColorRef Rgb(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }

// A small colour database in rgb.txt's own layout: a comment, names with
// spaces and tabs, a line that is no colour.
class ColorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = ::testing::TempDir() + "/rgb.txt";
    std::ofstream(path_) << "! a comment\n255 165   0\t\torange\n173 216 230\t\tlight blue\n"
                            "173 216 230\t\tLightBlue\n  0   0 128\t\tnavy  \nnot a colour\n300 0 0\t\ttoo red\n";
  }
  std::string path_;
};

TEST_F(ColorsTest, ReadsEveryFormXReads) {
  const TColorNames names(path_);
  ASSERT_TRUE(names.Loaded());
  struct {
    const char* text;
    std::optional<ColorRef> color;
  } cases[] = {
      {"orange", Rgb(255, 165, 0)},
      {"ORANGE", Rgb(255, 165, 0)},       // names ignore case
      {"light blue", Rgb(173, 216, 230)},  // spelled apart: its own entry
      {"lightblue", Rgb(173, 216, 230)},
      {"navy", Rgb(0, 0, 128)},  // trailing blanks are not part of the name
      {"too red", std::nullopt},  // a component beyond 255: no entry
      {"not", std::nullopt},
      {"#FF8800", Rgb(0xFF, 0x88, 0x00)},
      {"#f80", Rgb(0xF0, 0x80, 0x00)},             // digits are the high bits, as in X
      {"#FFF888000", Rgb(0xFF, 0x88, 0x00)},       // three digits a component
      {"#FFFF88880000", Rgb(0xFF, 0x88, 0x00)},
      {"rgb:f/8/0", Rgb(0xFF, 0x88, 0x00)},        // each scaled to the full range
      {"rgb:ffff/8080/0", Rgb(0xFF, 0x80, 0x00)},
      {"RGB:ff/00/00", Rgb(0xFF, 0, 0)},
      {"#FF880", std::nullopt},  // not three equal parts
      {"#GG8800", std::nullopt},
      {"#", std::nullopt},
      {"rgb:f/8", std::nullopt},
      {"rgb:fffff/0/0", std::nullopt},
      {"rgb://0", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadXColor(c.text, names), c.color) << c.text;
}

TEST_F(ColorsTest, WithoutTheDatabaseOnlyNumbersRead) {
  const TColorNames none("/nonexistent/rgb.txt");
  EXPECT_FALSE(none.Loaded());
  EXPECT_EQ(ReadXColor("orange", none), std::nullopt);
  EXPECT_EQ(ReadXColor("#102030", none), Rgb(0x10, 0x20, 0x30));
}

// Five moves are let pass and the sixth ends it; the position where the
// pointer enters a surface, and repeated positions, are no moves.
TEST(InputRuleTest, TheSixthMoveEndsItAndEnteringIsNone) {
  int a = 0, b = 0;
  TInputRule rule(false, false);
  rule.Enter(&a, 10, 10);
  rule.Motion(&a, 10, 10);  // the same place
  for (int i = 1; i <= 4; ++i) rule.Motion(&a, 10 + i, 10);
  rule.Leave(&a);
  rule.Enter(&b, 0, 0);    // crossing to another output
  rule.Motion(&b, 0, 0);
  EXPECT_EQ(rule.Moves(), 4);
  rule.Motion(&b, 1, 0);
  EXPECT_FALSE(rule.Ended()) << "the fifth move is let pass";
  rule.Motion(&b, 2, 0);
  EXPECT_TRUE(rule.Ended());
}

TEST(InputRuleTest, KeysAndButtonsEndItWhereMovesCountForNothing) {
  for (const bool windowed : {false, true}) {
    TInputRule ignoring(!windowed, windowed);
    ignoring.Enter(&ignoring, 0, 0);
    for (int i = 1; i <= 20; ++i) ignoring.Motion(&ignoring, i, i);
    EXPECT_FALSE(ignoring.Ended());
    ignoring.ButtonPressed();
    EXPECT_TRUE(ignoring.Ended());
    TInputRule keyed(!windowed, windowed);
    keyed.KeyPressed();
    EXPECT_TRUE(keyed.Ended());
  }
}

TEST(WaylandOptionsTest, TakesTheX11HostsOptionsTheWaylandWay) {
  TWaylandOptions o;
  std::string error;
  ASSERT_TRUE(ParseWaylandOptions({"--window", "-geometry", "320x200+10+10", "--display", "wayland-7", "--fps",
                                   "--delay", "5000", "--grid", "cubic", "--color", "orange"},
                                  o, error))
      << error;
  EXPECT_TRUE(o.window);
  EXPECT_EQ(o.windowWidth, 320);
  EXPECT_EQ(o.windowHeight, 200);
  EXPECT_EQ(o.display, "wayland-7");
  EXPECT_TRUE(o.host.fps);
  EXPECT_EQ(o.host.delayMicroseconds, 5000u);
  EXPECT_EQ(o.host.settings.size(), 2u);

  ASSERT_TRUE(ParseWaylandOptions({"--window", "--root"}, o, error));
  EXPECT_FALSE(o.window) << "--root covers every output, as it wins on X";

  struct {
    std::vector<std::string> args;
    const char* says;
  } refused[] = {
      {{"--window-id", "0x1200007"}, "--window-id"},
      {{"--visual", "TrueColor"}, "--visual"},
      {{"--x-count", "31"}, "--x-count"},
      {{"--delay"}, "--delay needs a value"},
  };
  for (const auto& r : refused) {
    EXPECT_FALSE(ParseWaylandOptions(r.args, o, error)) << r.args[0];
    EXPECT_NE(error.find(r.says), std::string::npos) << error;
  }
}

TEST(WaylandOptionsTest, HelpNamesEverySettingWithinEightyColumns) {
  const std::string help = WaylandHelpText();
  for (const TSettingOption& s : SettingOptions()) {
    const std::string row = std::string("\n  --") + s.name;
    EXPECT_TRUE(help.find(row + " ") != std::string::npos || help.find(row + ",") != std::string::npos) << s.name;
  }
  EXPECT_NE(help.find("quindle3d-wayland"), std::string::npos);
  EXPECT_EQ(help.find("--window-id"), std::string::npos);
  std::size_t start = 0;
  for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
}

}  // namespace
}  // namespace quindle::test
