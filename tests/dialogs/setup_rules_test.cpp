#include "dialogs/setup_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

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

// The lists show every kind of their table, in table order, "Random" last,
// and stand for the stored codes: today position and code agree.
TEST(Lists, ShowTheKindsThenRandomAndStandForTheirCodes) {
  EXPECT_EQ(ListItems(GridTypes), (std::vector<std::string>{"3-sided prism", "4-sided prism (cube)", "6-sided prism",
                                                            "chaotic", "Random"}));
  EXPECT_EQ(ListItems(NodeShapes),
            (std::vector<std::string>{"None", "Sphere", "Cube", "Cylinder", "Dual Cone", "Random"}));
  EXPECT_EQ(ListItems(LinkKinds), (std::vector<std::string>{"None", "Wire", "Cylinder", "Random"}));
  for (int code = 0; code <= 255; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(ListPosition(GridTypes, code), code <= grid::Random ? code : -1);
    EXPECT_EQ(ListPosition(NodeShapes, code), code <= nodes::Random ? code : -1);
    EXPECT_EQ(ListPosition(LinkKinds, code), code <= links::Random ? code : -1);
  }
  for (const int position : {-1, 4, 5, 6, 100}) {
    SCOPED_TRACE(position);
    EXPECT_EQ(ListCode(GridTypes, position), position >= 0 && position <= 4 ? position : -1);
    EXPECT_EQ(ListCode(NodeShapes, position), position >= 0 && position <= 5 ? position : -1);
  }
}

// A kind added later takes the next free code (5, since "Random" keeps 4)
// and its place before "Random": every stored record keeps its meaning.
TEST(Lists, AKindAddedAfterTheExistingCodesKeepsEveryStoredCode) {
  std::vector<TGridType> rows(GridTypes.begin(), GridTypes.end());
  TGridType added = rows[1];
  added.Code = 5;
  added.Label = "another grid";
  rows.push_back(added);
  const TKindTable<TGridType> extended{rows.data(), rows.size(), grid::Random};
  EXPECT_EQ(ListItems(extended).at(4), "another grid");
  EXPECT_EQ(ListItems(extended).at(5), "Random");
  for (int code = 0; code < 4; ++code) EXPECT_EQ(ListPosition(extended, code), code);
  EXPECT_EQ(ListPosition(extended, 5), 4);
  EXPECT_EQ(ListPosition(extended, grid::Random), 5);
  EXPECT_EQ(ListCode(extended, 4), 5);
  EXPECT_EQ(ListCode(extended, 5), grid::Random);
  EXPECT_EQ(extended.MaxCode(), 5);
  EXPECT_TRUE(extended.Known(5));
  EXPECT_FALSE(extended.Known(6));
}

}  // namespace
}  // namespace quindle
