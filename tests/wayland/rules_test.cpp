// The Wayland host's pure parts: colours read as X reads them without an X
// server, the input rule the saver ends by, the command line, and the
// tiles that say what a buffer lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "wayland/colors.h"
#include "wayland/input_rule.h"
#include "wayland/options.h"
#include "wayland/tile_damage.h"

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

  ASSERT_TRUE(ParseWaylandOptions({"--root", "--monitors", "each"}, o, error)) << error;
  ASSERT_TRUE(ParseWaylandOptions({"--window", "--root"}, o, error));
  EXPECT_FALSE(o.window) << "--root covers every output, as it wins on X";

  struct {
    std::vector<std::string> args;
    const char* says;
  } refused[] = {
      {{"--window-id", "0x1200007"}, "--window-id"},
      {{"--visual", "TrueColor"}, "--visual"},
      {{"--monitors", "across"}, "every output has a structure of its own"},
      {{"--monitors", "primary"}, "every output has a structure of its own"},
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
    if (!s.commandLine) continue;  // the Windows saver's alone
    const std::string row = std::string("\n  --") + s.name;
    EXPECT_TRUE(help.find(row + " ") != std::string::npos || help.find(row + ",") != std::string::npos) << s.name;
  }
  EXPECT_NE(help.find("quindle3d-wayland"), std::string::npos);
  EXPECT_EQ(help.find("--window-id"), std::string::npos);
  std::size_t start = 0;
  for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
}

// The tiles of a surface whose edge tiles are cut short (100 x 70 pixels:
// 4 x 3 tiles of 32), told by the pixels they hold.
class TileDamageTest : public ::testing::Test {
 protected:
  static constexpr int W = 100, H = 70, S = TTileDamage::TileSide;
  static constexpr int Columns = (W + S - 1) / S, Rows = (H + S - 1) / S;

  // Which tiles the rectangles' pixels fall in, pixel by pixel.
  static std::vector<int> TilesOf(const std::vector<TPixelRect>& rects) {
    std::vector<int> tiles(Columns * Rows, 0);
    for (const TPixelRect& r : rects)
      for (int y = std::max(r.Top, 0); y < std::min(r.Bottom, H); ++y)
        for (int x = std::max(r.Left, 0); x < std::min(r.Right, W); ++x) tiles[(y / S) * Columns + x / S] = 1;
    return tiles;
  }
  // Every pixel of the surface covered by how many of the rectangles.
  static std::vector<int> Cover(const std::vector<TPixelRect>& rects) {
    std::vector<int> cover(W * H, 0);
    for (const TPixelRect& r : rects)
      for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) ++cover[y * W + x];
    return cover;
  }
};

// What Rects gives covers the changed tiles' pixels once each and nothing
// else, inside the surface, in as few rectangles as the shapes allow.
TEST_F(TileDamageTest, RectanglesCoverTheChangedTilesOnceAndNothingElse) {
  struct {
    const char* shape;
    std::vector<TPixelRect> changed;
    std::size_t rects;  // the fewest that cover them
  } cases[] = {
      {"nothing", {}, 0},
      {"outside the surface", {{-50, -50, -1, -1}, {W, 0, W + 40, H}}, 0},
      {"one pixel", {{40, 40, 41, 41}}, 1},
      {"the whole surface, and beyond it", {{-10, -10, W + 10, H + 10}}, 1},
      {"the cut-short corner tile", {{W - 1, H - 1, W, H}}, 1},
      {"a block of two by two", {{10, 10, 40, 40}}, 1},
      {"a column down the rows", {{70, 0, 71, H}}, 1},
      {"an L", {{0, 0, 10, 70}, {0, 64, 100, 70}}, 2},
      {"a plus", {{40, 0, 41, H}, {0, 40, W, 41}}, 3},
      {"apart in one row", {{0, 0, 1, 1}, {96, 0, 97, 1}}, 2},
      {"a checkerboard", {{0, 0, 1, 1}, {64, 0, 65, 1}, {32, 32, 33, 33}, {96, 32, 97, 33}, {0, 64, 1, 65}}, 5},
  };
  for (const auto& c : cases) {
    TTileDamage damage(W, H);
    for (const TPixelRect& r : c.changed) damage.Add(r);
    const std::vector<TPixelRect> rects = damage.Rects();
    EXPECT_EQ(rects.size(), c.rects) << c.shape;
    const std::vector<int> want = TilesOf(c.changed);
    EXPECT_EQ(damage.Tiles(), std::count(want.begin(), want.end(), 1)) << c.shape;
    EXPECT_EQ(damage.Empty(), c.rects == 0) << c.shape;
    for (const TPixelRect& r : rects)
      EXPECT_TRUE(r.Left >= 0 && r.Top >= 0 && r.Right <= W && r.Bottom <= H && !r.Empty()) << c.shape;
    const std::vector<int> cover = Cover(rects);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const int tile = want[(y / S) * Columns + x / S];
        ASSERT_EQ(cover[y * W + x], tile) << c.shape << ": pixel " << x << "," << y;
      }
  }
}

// A buffer's tiles: what changed since it was filled, less what the last
// commit's buffer holds as it is now; another size trusts nothing.
TEST_F(TileDamageTest, AddRemoveAndAnotherSize) {
  TTileDamage stale(W, H), gathered(W, H);
  stale.Add(TPixelRect{0, 0, 64, 32});      // tiles (0,0) and (1,0)
  gathered.Add(TPixelRect{40, 10, 41, 11});  // tile (1,0)
  gathered.Add(TPixelRect{0, 40, 1, 41});    // tile (0,1)
  TTileDamage kept = stale;
  kept.Remove(gathered);
  EXPECT_EQ(kept.Rects(), (std::vector<TPixelRect>{{0, 0, 32, 32}}));
  stale.Add(gathered);
  EXPECT_EQ(stale.Tiles(), 3);
  stale.Remove(stale);
  EXPECT_TRUE(stale.Empty());

  TTileDamage other(W + 1, H);
  other.Add(TPixelRect{0, 0, 1, 1});
  TTileDamage mixed(W, H);
  mixed.Add(other);
  EXPECT_EQ(mixed.Tiles(), Columns * Rows) << "of another size: the whole surface is stale";
  mixed.Remove(other);
  EXPECT_EQ(mixed.Tiles(), Columns * Rows) << "of another size: nothing known to be held";
  mixed.Clear();
  EXPECT_TRUE(mixed.Empty());
  EXPECT_TRUE(mixed.Rects().empty());
}

}  // namespace
}  // namespace quindle::test
