#include "dialogs/setup_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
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

// A combo box row's text is its own table's items, one per line: a second
// table of the same row type does not get the first one's.
TEST(Lists, EachTableGivesItsOwnItemText) {
  EXPECT_EQ(ListText(GridTypes), "3-sided prism\n4-sided prism (cube)\n6-sided prism\nchaotic\nRandom");
  const TKind rows[] = {GridTypes[3], GridTypes[1]};
  const TKindList two{{rows, 2}, -1};
  EXPECT_EQ(ListText(two), "chaotic\n4-sided prism (cube)");
  EXPECT_EQ(ListText(LinkKinds), "None\nWire\nCylinder\nRandom");
}

// A kind added later takes the next free code (5, since "Random" keeps 4)
// and its place before "Random": every stored record keeps its meaning.
TEST(Lists, AKindAddedAfterTheExistingCodesKeepsEveryStoredCode) {
  std::vector<TKind> rows(GridTypes.begin(), GridTypes.end());
  TKind added = rows[1];
  added.Code = 5;
  added.Label = "another grid";
  rows.push_back(added);
  const TKindList extended{{rows.data(), rows.size()}, grid::Random};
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

// What opening the dialog shows and writes back, for the default record and
// for stored records out of range; the filler bytes and Reserved hold what
// no release writes, and must come back as they were.
TEST(SetupOpening, ShowsTheStoredRecordInRangeAndWritesBackOnlyWhatTheControlsChange) {
  struct Case {
    const char* name;
    std::function<void(TConfiguration&)> stored;
    std::function<void(const TSetupOpening&)> shows;
    std::function<void(TConfiguration&)> writes;  // the change opening makes
  };
  const Case cases[] = {
      {"the default record",
       [](auto&) {},
       [](const TSetupOpening& o) {
         EXPECT_EQ(o.XPosition, 15);
         EXPECT_EQ(o.DetailLevelPosition, 30);
         EXPECT_EQ(o.NodeSizePosition, 20);
         EXPECT_EQ(o.FogDensityPosition, 70);
         EXPECT_FALSE(o.FogDensityEnabled);
         EXPECT_TRUE(o.ClearScreen && o.SeparateGroups && o.Solid && o.Smooth);
         EXPECT_FALSE(o.SaveWallpaper || o.IgnoreMouse || o.RandomOrientation || o.UseFog);
         EXPECT_EQ(o.GridTypeItem, grid::SixSidedPrism);
         EXPECT_EQ(o.NodesTypeItem, nodes::Sphere);
         EXPECT_EQ(o.LinksTypeItem, links::Cylinder);
         EXPECT_EQ(o.ColorModeChecked, colors::RandomPerGroup);
       },
       [](auto&) {}},
      {"counts and detail level beyond their ranges",
       [](auto& c) {
         c.XCount = 2;
         c.YCount = 0;
         c.ZCount = 40;
         c.DetailLevel = 1000;
       },
       [](const TSetupOpening& o) {
         EXPECT_EQ(o.XPosition, 3);
         EXPECT_EQ(o.YPosition, 3);
         EXPECT_EQ(o.ZPosition, 30);
         EXPECT_EQ(o.DetailLevelPosition, 200);
       },
       [](auto& c) {
         c.XCount = 3;
         c.YCount = 3;
         c.ZCount = 30;
         c.DetailLevel = 200;
       }},
      {"a negative detail level", [](auto& c) { c.DetailLevel = std::numeric_limits<std::int32_t>::min(); },
       [](const TSetupOpening& o) { EXPECT_EQ(o.DetailLevelPosition, 3); }, [](auto& c) { c.DetailLevel = 3; }},
      {"NodeSize 0.125 and fog density 150",
       [](auto& c) {
         c.NodeSize = 0.125;
         c.FogDensity = 150;
       },
       [](const TSetupOpening& o) {
         EXPECT_EQ(o.NodeSizePosition, 12);
         EXPECT_EQ(o.FogDensityPosition, 100);
       },
       [](auto& c) {
         c.NodeSize = 0.12;
         c.FogDensity = 100;
       }},
      {"sizes at position 0 keep their bytes",
       [](auto& c) { c.NodeSize = -0.3; },
       [](const TSetupOpening& o) { EXPECT_EQ(o.NodeSizePosition, 0); }, [](auto&) {}},
      {"NaN keeps its bytes", [](auto& c) { c.NodeSize = std::nan(""); },
       [](const TSetupOpening& o) { EXPECT_EQ(o.NodeSizePosition, 0); }, [](auto&) {}},
      {"an infinite size shows and stores 1.00",
       [](auto& c) { c.NodeSize = std::numeric_limits<double>::infinity(); },
       [](const TSetupOpening& o) { EXPECT_EQ(o.NodeSizePosition, 100); }, [](auto& c) { c.NodeSize = 1.0; }},
      {"booleans other than 0 and 1",
       [](auto& c) {
         c.SaveWallpaper = 9;
         c.UseFog = 0x80;
         c.Wireframe = 2;
         c.FlatShading = 1;
       },
       [](const TSetupOpening& o) {
         EXPECT_TRUE(o.SaveWallpaper);
         EXPECT_TRUE(o.UseFog);
         EXPECT_TRUE(o.FogDensityEnabled);
         EXPECT_TRUE(o.Solid);  // 2 xor 1 is nonzero
         EXPECT_FALSE(o.Smooth);
       },
       [](auto& c) {
         c.SaveWallpaper = 1;
         c.UseFog = 1;
         c.Wireframe = 0;
       }},
      {"codes that mean nothing",
       [](auto& c) {
         c.GridType = 9;
         c.LinksType = 4;
         c.ColorMode = 7;
       },
       [](const TSetupOpening& o) {
         EXPECT_EQ(o.GridTypeItem, -1);
         EXPECT_EQ(o.LinksTypeItem, -1);
         EXPECT_EQ(o.ColorModeChecked, colors::SinglePersistent);
       },
       [](auto&) {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TConfiguration stored = DefaultConfiguration();
    auto* bytes = reinterpret_cast<std::uint8_t*>(&stored);
    for (std::size_t i = 0; i < sizeof stored.Reserved; ++i) stored.Reserved[i] = static_cast<std::uint8_t>(i * 7 + 1);
    for (std::size_t offset = 0; offset < 28; offset += 4) std::memset(bytes + offset + 1, 0xA5, 3);
    test.stored(stored);
    const TSetupOpening opening = SetupOpening(stored);
    test.shows(opening);
    TConfiguration expected = stored;
    test.writes(expected);
    EXPECT_EQ(std::memcmp(&opening.Record, &expected, sizeof expected), 0);
  }
}

}  // namespace
}  // namespace quindle
