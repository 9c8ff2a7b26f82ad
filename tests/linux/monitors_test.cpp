// quindle3d drawing on the root by hand over two monitors (a private Xvfb
// 1600 x 600 whose screen RandR lists as two monitors of 800 x 600, the
// primary on the right), each way of --monitors: the pixels the server shows
// on each monitor, and the structures the program says it grows.
#include <sys/wait.h>

#include <cstring>

#include <string>
#include <vector>

#include "tests/linux/x_session.h"

namespace quindle::test {
namespace {

constexpr int Width = 1600, Height = 600, Half = 800;

class MonitorsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new Xvfb(Width, Height);
    if (!server->Ok()) return;
    // The left one first in the server's list; the right one the primary.
    monitorsMade = SplitIntoTwoMonitors(*server);
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    QUINDLE_NEED_XVFB(*server);
    ASSERT_TRUE(monitorsMade) << "xrandr --setmonitor";
    x = std::make_unique<XClient>(server->Name());
    ASSERT_NE(x->Get(), nullptr);
    XSetWindowBackground(x->Get(), x->Root(), 0);
    XClearWindow(x->Get(), x->Root());
    XSync(x->Get(), False);
  }

  std::unique_ptr<Process> Start(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {Quindle3d(), "--verbose", "--root", "--x-count", "3", "--y-count", "3",
                                     "--z-count", "3", "--grid", "cubic", "--detail", "8", "--node-size", "0.4"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto p = std::make_unique<Process>(argv, std::vector<std::string>{"DISPLAY=" + server->Name()});
    EXPECT_TRUE(p->Started());
    return p;
  }

  void Stop(Process& p) {
    p.Signal(SIGTERM);
    int status = -1;
    ASSERT_TRUE(p.WaitForExit(status)) << p.Output();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << p.Output();
    EXPECT_EQ(p.Output().find("X error"), std::string::npos) << p.Output();
  }

  static Xvfb* server;
  static bool monitorsMade;
  std::unique_ptr<XClient> x;
};

Xvfb* MonitorsTest::server = nullptr;
bool MonitorsTest::monitorsMade = true;

// Each monitor its own structure (the default): two runs of the monitor's
// size, both holding, a structure on each half, and not the same one.
TEST_F(MonitorsTest, EachMonitorGrowsAStructureOfItsOwn) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"--monitors", "each"}}) {
    SCOPED_TRACE(args.empty() ? "the default" : "--monitors each");
    auto p = Start(args);
    ASSERT_TRUE(p->WaitForText("structure 1: 800x600, growing")) << p->Output();
    ASSERT_TRUE(p->WaitForText("structure 2: 800x600, growing")) << p->Output();
    ASSERT_TRUE(p->WaitForText("structure 1: 27 nodes, holding")) << p->Output();
    ASSERT_TRUE(p->WaitForText("structure 2: 27 nodes, holding")) << p->Output();
    EXPECT_EQ(p->Output().find("1600x600"), std::string::npos) << p->Output();
    ASSERT_TRUE(x->WaitForLit(x->Root(), 500, 0, 0, Half, Height)) << "the left monitor";
    ASSERT_TRUE(x->WaitForLit(x->Root(), 500, Half, 0, Width, Height)) << "the right monitor";
    const Picture shown = x->Read(x->Root());
    int differ = 0;
    for (int y = 0; y < Height; ++y)
      for (int i = 0; i < Half; ++i)
        differ += std::memcmp(shown.At(i, y), shown.At(Half + i, y), 3) != 0;
    EXPECT_GT(differ, 500) << "the same picture on both monitors";
    Stop(*p);
  }
}

// One across all: one run of the whole screen, whose structure reaches
// across the border between the monitors.
TEST_F(MonitorsTest, OneAcrossAllIsOneStructureOverTheBorder) {
  auto p = Start({"--monitors", "across"});
  ASSERT_TRUE(p->WaitForText("structure 1: 1600x600, growing")) << p->Output();
  ASSERT_TRUE(p->WaitForText("structure 1: 27 nodes, holding")) << p->Output();
  EXPECT_EQ(p->Output().find("structure 2"), std::string::npos) << p->Output();
  // The box's middle is the screen's: the border runs through the structure.
  EXPECT_TRUE(x->WaitForLit(x->Root(), 50, Half - 60, 0, Half, Height));
  EXPECT_TRUE(x->WaitForLit(x->Root(), 50, Half, 0, Half + 60, Height));
  Stop(*p);
}

// The primary's alone: one run of the primary's size on the right, and the
// left monitor black the whole time.
TEST_F(MonitorsTest, PrimaryOnlyLeavesTheOtherMonitorBlack) {
  auto p = Start({"--monitors", "primary"});
  ASSERT_TRUE(p->WaitForText("structure 1: 800x600, growing")) << p->Output();
  ASSERT_TRUE(p->WaitForText("structure 1: 27 nodes, holding")) << p->Output();
  EXPECT_EQ(p->Output().find("structure 2"), std::string::npos) << p->Output();
  ASSERT_TRUE(x->WaitForLit(x->Root(), 500, Half, 0, Width, Height)) << "the primary";
  EXPECT_EQ(x->Read(x->Root()).Lit(0, 0, Half, Height), 0) << "the other monitor";
  Stop(*p);
}

TEST_F(MonitorsTest, AWayItDoesNotKnowIsAFault) {
  auto p = Start({"--monitors", "mirror"});
  int status = -1;
  ASSERT_TRUE(p->WaitForExit(status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << p->Output();
  EXPECT_NE(p->Output().find("--monitors: 'mirror' is not primary, each or across"), std::string::npos) << p->Output();
}

}  // namespace
}  // namespace quindle::test
