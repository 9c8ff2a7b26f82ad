#include "dialogs/setup_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quindle {
namespace {

TEST(NodeSizePosition, RoundsHalvesToEvenAndClampsIntoTheTrackBar) {
  struct Case {
    double stored;
    int position;
  };
  const Case cases[] = {
      {0.125, 12}, {0.375, 38}, {0.2, 20}, {0.0, 0}, {1.0, 100}, {1.004, 100},
      // Not ties in extended precision: the stored doubles lie just above
      // 0.005 and just below 0.015. (In double arithmetic both products round
      // to exact halves, which would give 0 and 2.)
      {0.005, 1}, {0.015, 1},
      {7.5, 100}, {-0.3, 0}, {1e300, 100}, {-1e300, 0},
      {std::numeric_limits<double>::infinity(), 100}, {std::nan(""), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(NodeSizePosition(c.stored), c.position) << c.stored;
}

// The dialog writes position / 100 back; opening the dialog again on that
// value must show the same position and write back the same double, or every
// open of the dialog would drift the setting.
TEST(NodeSizePosition, EveryPositionSurvivesARoundTrip) {
  for (int p = 0; p <= 100; ++p) {
    const double stored = NodeSizeOf(p);
    EXPECT_EQ(NodeSizePosition(stored), p);
    EXPECT_EQ(NodeSizeOf(NodeSizePosition(stored)), stored);
  }
  EXPECT_EQ(NodeSizeOf(20), 0.2);  // the default's exact bytes
}

}  // namespace
}  // namespace quindle
