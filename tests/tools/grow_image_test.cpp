// quindle-grow --image's drawing: one whole run into an offscreen surface,
// written as a BMP.
#include "tools/grow_image.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "bmp/bmp_file.h"
#include "scene/growth.h"
#include "scene/random.h"
#include "scene/scene_settings.h"
#include "settings/config_record.h"
#include "tests/support/program_state.h"

namespace quindle {
namespace {

namespace fs = std::filesystem;

// Renders small runs through RenderRunToBmp and judges them by the returned error, the node count
// left in the test's own TGrowth and the file on disk. Before each test the fixture restores the
// program's load-time state, shrinks Config and empties a temporary folder, which is removed
// afterwards.
class GrowImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first because it puts the default record back into Config, which would undo the
    // assignments below.
    ResetProgramState();
    Config.XCount = Config.YCount = Config.ZCount = 4;
    Config.DetailLevel = 8;
    Config.ClearScreen = 0;  // no saver window: black all the same
    Config.SaveWallpaper = 1;  // and nothing saved by the run itself
    dir = fs::temp_directory_path() / "quindle-grow-image-test";
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(GrowImageTest, WritesTheWholeStructureOnBlackAtTheAskedSize) {
  const fs::path path = dir / "s.bmp";
  TGrowth growth;
  const TImageRun result = RenderRunToBmp(path.string(), 96, 64, growth, Bounded(Config));
  ASSERT_EQ(result.Error, "");
  EXPECT_EQ(growth.NodeCount(), result.Run.TargetCount) << "the whole structure";
  quindle::TBmpImage image;
  ASSERT_TRUE(quindle::ReadBmpFile(path.string(), image));
  EXPECT_EQ(image.Width, 96);
  EXPECT_EQ(image.Height, 64);
  int lit = 0, black = 0;
  // Three bytes a pixel, so 96 x 64 gives 6144 pixels; one nonzero channel is enough to count a
  // pixel as lit.
  for (std::size_t i = 0; i < image.Bgr.size(); i += 3) {
    const bool any = image.Bgr[i] || image.Bgr[i + 1] || image.Bgr[i + 2];
    lit += any;
    black += !any;
  }
  EXPECT_GT(lit, 200);
  EXPECT_GT(black, 200);
  EXPECT_EQ(fs::directory_iterator(dir)->path(), path) << "no other file";
}

TEST_F(GrowImageTest, ReportsWhatWentWrong) {
  TGrowth growth;
  const TSceneSettings settings = Bounded(Config);
  EXPECT_NE(RenderRunToBmp((dir / "a.bmp").string(), 0, 64, growth, settings).Error, "");
  EXPECT_NE(RenderRunToBmp((dir / "a.bmp").string(), 64, 100000, growth, settings).Error, "");
  EXPECT_FALSE(fs::exists(dir / "a.bmp"));
  // The size is valid here but the parent folder is never made, so it is the writing that fails,
  // and the message must name the path.
  const std::string unwritable = (dir / "missing" / "b.bmp").string();
  const std::string message = RenderRunToBmp(unwritable, 32, 32, growth, settings).Error;
  EXPECT_NE(message.find(unwritable), std::string::npos) << message;
}

}  // namespace
}  // namespace quindle
