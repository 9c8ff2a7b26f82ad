// The scene's tables of kinds against the lists of their words: the same
// codes, row for row in the same order, so that a kind added to one and
// not the other, or in another place, is caught here; and what "Random"
// draws is a row of both.
#include "scene/kinds.h"

#include <gtest/gtest.h>

#include <string>

#include "settings/kinds.h"

namespace quindle {
namespace {

template <class Row>
void ExpectSameCodes(const char* what, const TKindList& words, const TCodeTable<Row>& scene) {
  SCOPED_TRACE(what);
  ASSERT_EQ(scene.Count, words.Count);
  for (std::size_t i = 0; i < words.Count; ++i) {
    EXPECT_EQ(scene[i].Code, words[i].Code) << "row " << i << ", " << words[i].Label;
    EXPECT_EQ(scene.Find(words[i].Code), &scene[i]) << "each code once";
  }
  EXPECT_EQ(scene.Find(words.RandomCode), nullptr) << "\"Random\" is no kind of its own";
}

TEST(SceneKinds, EachTableHoldsTheCodesOfItsListRowForRow) {
  ExpectSameCodes("grid types", GridTypes, GridGrowth);
  ExpectSameCodes("colour modes", ColorModes, NodeColoring);
  ExpectSameCodes("node shapes", NodeShapes, ShapeDrawing);
  ExpectSameCodes("link kinds", LinkKinds, LinkDrawing);
}

}  // namespace
}  // namespace quindle
