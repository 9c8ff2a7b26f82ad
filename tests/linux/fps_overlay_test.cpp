// The --fps overlay's counting and its box, without a display: the rates
// are over the time since the last text, a text comes about once a second
// and only when a second has passed, and the box keeps one place and size
// on a window whatever the text, in the lower left corner.
#include <gtest/gtest.h>

#include "linux/fps_overlay.h"

namespace quindle {
namespace {

void Count(TFpsOverlay& o, int nodes, int frames) {
  o.CountNodes(static_cast<std::uint64_t>(nodes));
  for (int i = 0; i < frames; ++i) o.CountFrame();
}

TEST(TFpsOverlay, RatesOverTheTimeSinceTheLastText) {
  TFpsOverlay o;
  Count(o, 500, 500);  // before the first update: not counted
  EXPECT_FALSE(o.Update(100.0));
  EXPECT_EQ(o.Text(), "");
  Count(o, 30, 60);
  EXPECT_FALSE(o.Update(100.5)) << "not a second yet";
  EXPECT_EQ(o.Text(), "");
  EXPECT_TRUE(o.Update(101.0));
  EXPECT_EQ(o.Text(), "30.0 nodes/s  60.0 fps");
  Count(o, 30, 60);
  EXPECT_FALSE(o.Update(102.0)) << "the same rates: the same text";
  Count(o, 5, 9);
  EXPECT_TRUE(o.Update(104.0)) << "two seconds since the last text";
  EXPECT_EQ(o.Text(), "2.5 nodes/s  4.5 fps");
  EXPECT_TRUE(o.Update(105.25));
  EXPECT_EQ(o.Text(), "0.0 nodes/s  0.0 fps") << "a hold: nothing drawn";
}

TEST(TFpsOverlay, OneBoxInTheLowerLeftCornerWhateverTheText) {
  TFpsOverlay o;
  EXPECT_EQ(o.Area(320, 240).width, 0) << "no box before the first text";
  o.Update(0);
  Count(o, 1, 1);
  o.Update(1);
  const TFpsOverlay::Rect small = o.Area(320, 240);
  Count(o, 99999, 99999);
  o.Update(2);
  EXPECT_EQ(o.Text(), "99999.0 nodes/s  99999.0 fps");
  EXPECT_TRUE(o.Area(320, 240) == small) << "a longer text in the same box";
  EXPECT_GT(small.width, 0);
  EXPECT_LE(small.left, 4);
  EXPECT_EQ(small.top + small.height + small.left, 240) << "as far from the bottom as from the left";
  const TFpsOverlay::Rect large = o.Area(3840, 2160);
  EXPECT_GT(large.height, 3 * small.height) << "legible on a large screen";
  EXPECT_EQ(large.top + large.height + large.left, 2160);
  // What meets the box: a row through it, not the rows next to it.
  EXPECT_TRUE(small.Meets(0, small.top, 320, 1));
  EXPECT_TRUE(small.Meets(0, small.top + small.height - 1, 320, 1));
  EXPECT_FALSE(small.Meets(0, small.top - 1, 320, 1));
  EXPECT_FALSE(small.Meets(0, small.top + small.height, 320, 1));
  EXPECT_FALSE(small.Meets(small.left + small.width, 0, 10, 240));
  EXPECT_FALSE(small.Meets(0, 0, 0, 0));
}

}  // namespace
}  // namespace quindle
