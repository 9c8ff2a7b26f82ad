// quindle3d on a battery of the test's own (tests/linux/battery_test.h):
// each choice of --on-battery on battery and on mains, as the server shows
// it and as --verbose counts its nodes; the plug pulled and put back while
// it runs; a class it cannot read is mains.
#include <csignal>
#include <string>
#include <vector>

#include "tests/linux/battery_test.h"
#include "tests/linux/x_session.h"

namespace quindle::test {
namespace {

class BatteryProgramTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new Xvfb(640, 480); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    QUINDLE_NEED_XVFB(*server);
    if (!TestBattery::Possible()) GTEST_SKIP() << "no mount namespace here (root and unshare needed)";
    x = std::make_unique<XClient>(server->Name());
    ASSERT_NE(x->Get(), nullptr);
  }

  // A window grey before the program draws, so that a black cover shows.
  Window GreyWindow(int left, int width = 200, int height = 150) {
    const Window w = x->MakeWindow(left, 0, width, height);
    XSetWindowBackground(x->Get(), w, 0x808080);
    XClearWindow(x->Get(), w);
    XSync(x->Get(), False);
    return w;
  }

  std::unique_ptr<Process> Start(const TestBattery& battery, Window w, const std::string& choice,
                                 const std::vector<std::string>& structure, const char* seed = "7") {
    std::vector<std::string> argv = {Quindle3d(), "--verbose", "--window-id", Hex(w), "--on-battery", choice};
    argv.insert(argv.end(), structure.begin(), structure.end());
    auto p = std::make_unique<Process>(battery.Around(argv),
                                       std::vector<std::string>{"DISPLAY=" + server->Name(), std::string("QUINDLE3D_SEED=") + seed});
    EXPECT_TRUE(p->Started());
    return p;
  }

  static void End(Process& p) {
    p.Signal(SIGTERM);
    int status = -1;
    ASSERT_TRUE(p.WaitForExit(status)) << p.Output();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << p.Output();
  }

  bool AllBlack(Window w) {
    const Picture p = x->Read(w);
    return p.width > 0 && p.Lit() == 0;
  }

  static Xvfb* server;
  std::unique_ptr<XClient> x;
};

Xvfb* BatteryProgramTest::server = nullptr;

// A fifth of the window: the small structure's 27 nodes and their rods.
constexpr int Structure = 200 * 150 / 20;

TEST_F(BatteryProgramTest, EachChoiceOnBatteryAndOnMains) {
  const struct Case {
    const char* choice;
    bool onBattery;
    const char* said;  // what --verbose says of the power, "" for nothing
  } cases[] = {
      {"usual", true, ""},          {"slower", false, ""},       {"black", false, ""},
      {"slower", true, "power: slower"}, {"black", true, "power: black"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.choice) + (c.onBattery ? " on battery" : " on mains"));
    TestBattery battery;
    if (c.onBattery) battery.Unplug();
    const Window w = GreyWindow(0);
    auto p = Start(battery, w, c.choice, SmallStructure());
    if (std::string(c.choice) == "black" && c.onBattery) {
      ASSERT_TRUE(p->WaitForText("power: black")) << p->Output();
      EXPECT_TRUE(WaitUntil([&] { return AllBlack(w); })) << "the grey covered in black";
      // Nothing grows there: not one structure begins within a few seconds.
      EXPECT_FALSE(p->WaitForText("growing", 3)) << p->Output();
      EXPECT_TRUE(AllBlack(w));
    } else {
      ASSERT_TRUE(p->WaitForText("structure 1: 27 nodes, holding")) << p->Output();
      EXPECT_TRUE(x->WaitForLit(w, Structure));
      if (*c.said) {
        EXPECT_NE(p->Output().find(c.said), std::string::npos) << p->Output();
      } else {
        EXPECT_EQ(p->Output().find("power:"), std::string::npos) << "as usual, quietly\n" << p->Output();
      }
    }
    End(*p);
    XDestroyWindow(x->Get(), w);
  }
}

// Slower beside Run as usual, both on battery, the same structure from the
// same seed at the same time on the same server (whatever the load, both
// share it): the usual one holds its structure while the slower one is
// still growing, and the slower one finishes it too.
TEST_F(BatteryProgramTest, SlowerGrowsTheSameStructureBehindRunAsUsual) {
  TestBattery battery;
  battery.Unplug();
  const std::vector<std::string> structure = {"--x-count", "8", "--y-count", "8", "--z-count", "8",
                                              "--grid",    "cubic", "--detail", "12", "--node-size", "0.4"};
  const Window usualWindow = GreyWindow(0), slowerWindow = GreyWindow(220);
  auto slower = Start(battery, slowerWindow, "slower", structure);
  auto usual = Start(battery, usualWindow, "usual", structure);
  ASSERT_TRUE(usual->WaitForText("structure 1: 512 nodes, holding")) << usual->Output();
  EXPECT_EQ(slower->Output().find("holding"), std::string::npos) << slower->Output();
  EXPECT_NE(slower->Output().find("power: slower"), std::string::npos) << slower->Output();
  EXPECT_TRUE(slower->WaitForText("structure 1: 512 nodes, holding")) << slower->Output();
  End(*usual);
  End(*slower);
}

// Slower stretches the hold too, not only the growth: started first, beside
// Run as usual on the same battery and server, the slower one is still
// holding its small structure when the usual one has held its own, wiped it
// and begun the next (the usual hold is five seconds, the slower one four
// times that: a margin of more than twice); and it holds and wipes in the
// end.
TEST_F(BatteryProgramTest, SlowerHoldsLongerThanRunAsUsual) {
  TestBattery battery;
  battery.Unplug();
  const Window usualWindow = GreyWindow(0), slowerWindow = GreyWindow(220);
  auto slower = Start(battery, slowerWindow, "slower", SmallStructure());
  ASSERT_TRUE(slower->WaitForText("structure 1: 27 nodes, holding")) << slower->Output();
  auto usual = Start(battery, usualWindow, "usual", SmallStructure());
  ASSERT_TRUE(usual->WaitForText("structure 2: ")) << usual->Output();
  EXPECT_EQ(slower->Output().find("structure 1: wiping"), std::string::npos) << slower->Output();
  EXPECT_TRUE(slower->WaitForText("structure 1: wiped", 90)) << slower->Output();
  End(*usual);
  End(*slower);
}

// The plug pulled during a growth: Black covers the window at the next
// step, Slower slows from there; put back, a new structure grows as usual.
TEST_F(BatteryProgramTest, ThePlugPulledAndPutBackWhileItRuns) {
  for (const char* choice : {"black", "slower"}) {
    SCOPED_TRACE(choice);
    TestBattery battery;
    const Window w = GreyWindow(0);
    auto p = Start(battery, w, choice, LargeStructure());
    ASSERT_TRUE(p->WaitForText("structure 1: 200x150, growing")) << p->Output();
    ASSERT_TRUE(x->WaitForLit(w, 200));
    battery.Unplug();
    ASSERT_TRUE(p->WaitForText(std::string("power: ") + choice)) << p->Output();
    if (std::string(choice) == "black") {
      EXPECT_TRUE(WaitUntil([&] { return AllBlack(w); }));
    }
    const std::size_t unplugged = p->Output().size();
    battery.PlugIn();
    ASSERT_TRUE(p->WaitForText("power: usual", WaitSeconds, unplugged)) << p->Output();
    if (std::string(choice) == "black") {
      EXPECT_TRUE(p->WaitForText("structure 2: 200x150, growing", WaitSeconds, unplugged)) << p->Output();
      EXPECT_TRUE(x->WaitForLit(w, 200)) << "drawing again";
    }
    EXPECT_TRUE(p->Running());
    End(*p);
    XDestroyWindow(x->Get(), w);
  }
}

// No supply at all, or a battery whose status cannot be read: mains, the
// structure grows as usual under Black.
TEST_F(BatteryProgramTest, AClassItCannotReadIsMains) {
  for (const bool noSupplies : {true, false}) {
    SCOPED_TRACE(noSupplies ? "no supplies" : "an unreadable status");
    TestBattery battery;
    if (noSupplies) {
      battery.RemoveSupplies();
    } else {
      battery.MakeStatusUnreadable();
    }
    const Window w = GreyWindow(0);
    auto p = Start(battery, w, "black", SmallStructure());
    ASSERT_TRUE(p->WaitForText("structure 1: 27 nodes, holding")) << p->Output();
    EXPECT_TRUE(x->WaitForLit(w, Structure));
    EXPECT_EQ(p->Output().find("power:"), std::string::npos) << p->Output();
    End(*p);
    XDestroyWindow(x->Get(), w);
  }
}

}  // namespace
}  // namespace quindle::test
