// quindle3d as a process on a private X server: where it draws, what the
// server shows, the phases of its structures one after another, and how it
// ends (signals, the window destroyed under it, the server going away,
// input on its own window) or refuses to start.
#include <fstream>
#include <string>
#include <vector>

// Before the X11 headers, whose None would rename the record's codes.
#include "settings/config_record.h"
#include "tests/linux/x_session.h"

namespace quindle::test {
namespace {

constexpr int ScreenWidth = 640, ScreenHeight = 480;

// One Xvfb for the suite; each test makes its own windows and programs.
class ProgramTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new Xvfb(ScreenWidth, ScreenHeight); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    QUINDLE_NEED_XVFB(*server);
    x = std::make_unique<XClient>(server->Name());
    ASSERT_NE(x->Get(), nullptr);
    // A plain black root, so that drawing on it can be told from its pattern.
    XSetWindowBackground(x->Get(), x->Root(), 0);
    XClearWindow(x->Get(), x->Root());
    XSync(x->Get(), False);
  }

  // quindle3d with these arguments on our display; --verbose reports phases.
  std::unique_ptr<Process> Start(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
    std::vector<std::string> argv = {Quindle3d(), "--verbose"};
    argv.insert(argv.end(), args.begin(), args.end());
    env.push_back("DISPLAY=" + server->Name());
    auto p = std::make_unique<Process>(argv, env);
    EXPECT_TRUE(p->Started());
    return p;
  }

  // Waits for the exit and expects status 0 with nothing said about X.
  void ExpectQuietEnd(Process& p) {
    int status = -1;
    ASSERT_TRUE(p.WaitForExit(status)) << p.Output();
    EXPECT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << p.Output();
    EXPECT_EQ(WEXITSTATUS(status), 0) << p.Output();
    EXPECT_EQ(p.Output().find("X error"), std::string::npos) << p.Output();
  }

  static Xvfb* server;
  std::unique_ptr<XClient> x;
};

Xvfb* ProgramTest::server = nullptr;

// A fifth of a small window's pixels: the 27 nodes and their rods.
constexpr int Structure = 320 * 240 / 20;

TEST_F(ProgramTest, DrawsOnTheWindowItIsGivenInEitherSpellingOfItsId) {
  const Window w = x->MakeWindow(0, 0, 320, 240);
  char lower[24];
  std::snprintf(lower, sizeof lower, "0x%lx", w);
  for (const std::string& id : {Hex(w), std::string(lower), std::to_string(w)}) {
    SCOPED_TRACE(id);
    auto p = Start(Join({"--window-id", id}, SmallStructure()));
    ASSERT_TRUE(p->WaitForText("structure 1: 320x240, growing")) << p->Output();
    ASSERT_TRUE(p->WaitForText("structure 1: 27 nodes, holding")) << p->Output();
    EXPECT_TRUE(x->WaitForLit(w, Structure));
    EXPECT_EQ(x->Read(x->Root()).Lit(320, 0, ScreenWidth, ScreenHeight), 0) << "nothing beside the window";
    p->Signal(SIGTERM);
    ExpectQuietEnd(*p);
  }
}

// Which window --root, --window-id and $XSCREENSAVER_WINDOW pick, judged by
// where the structure shows: window A at the left, B at the right, a
// virtual root V in the middle when there is one, the bare root below them.
TEST_F(ProgramTest, RootDrawsOnTheSaverWindowElseTheVirtualRootElseTheRoot) {
  const Window a = x->MakeWindow(0, 0, 200, 200), b = x->MakeWindow(440, 0, 200, 200);
  enum Where { A, B, V, Root };
  const struct {
    const char* name;
    std::vector<std::string> args;
    int variable;  // -1: unset, else the window whose id it holds
    bool virtualRoot;
    Where drawn;
  } cases[] = {
      {"the saver's window", {"--root"}, B, false, B},
      {"the window id over both", {"--root", "--window-id", Hex(a)}, B, true, A},
      {"the virtual root", {"--root"}, -1, true, V},
      {"the root", {"--root"}, -1, false, Root},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Window v = 0;
    if (c.virtualRoot) {
      v = x->MakeWindow(220, 0, 200, 200);
      const Atom vroot = XInternAtom(x->Get(), "__SWM_VROOT", False);
      XChangeProperty(x->Get(), v, vroot, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&v), 1);
      XSync(x->Get(), False);
    }
    std::vector<std::string> env = {"XSCREENSAVER_WINDOW"};
    if (c.variable >= 0) env = {"XSCREENSAVER_WINDOW=" + Hex(c.variable == A ? a : b)};
    auto p = Start(Join(c.args, SmallStructure()), env);
    ASSERT_TRUE(p->WaitForText("27 nodes, holding")) << p->Output();
    const Window target = c.drawn == A ? a : c.drawn == B ? b : c.drawn == V ? v : x->Root();
    // The root is covered by the windows above; its own part is below them.
    EXPECT_TRUE(x->WaitForLit(target, c.drawn == Root ? 500 : Structure / 4, 0, c.drawn == Root ? 200 : 0))
        << p->Output();
    const Picture screen = x->Read(x->Root());
    EXPECT_EQ(screen.Lit(0, 0, 200, 200) > 0, c.drawn == A) << "window A";
    EXPECT_EQ(screen.Lit(440, 0, 640, 200) > 0, c.drawn == B) << "window B";
    EXPECT_EQ(screen.Lit(0, 200, 640, 480) > 0, c.drawn == Root) << "the root";
    p->Signal(SIGTERM);
    ExpectQuietEnd(*p);
    if (v) XDestroyWindow(x->Get(), v);
    for (const Window clear : {a, b, x->Root()}) XClearWindow(x->Get(), clear);
    XSync(x->Get(), False);
  }
}

// Grown, held, wiped, and the next one grown: on and on, never ending on
// its own; each structure holds all its nodes on the screen.
TEST_F(ProgramTest, OneStructureAfterAnother) {
  const Window w = x->MakeWindow(0, 0, 320, 240);
  auto p = Start(Join({"--window-id", Hex(w)}, SmallStructure()));
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    const std::string s = "structure " + std::to_string(n) + ": ";
    for (const char* phase : {"320x240, growing", "27 nodes, holding"})
      ASSERT_TRUE(p->WaitForText(s + phase)) << p->Output();
    EXPECT_TRUE(x->WaitForLit(w, Structure));
    for (const char* phase : {"wiping", "wiped"}) ASSERT_TRUE(p->WaitForText(s + phase)) << p->Output();
  }
  EXPECT_TRUE(p->Running());
  p->Signal(SIGTERM);
  ExpectQuietEnd(*p);
}

// A record saved on Windows may ask for the desktop as the backdrop and for
// the wallpaper; on X neither exists, and the structures still come, are
// held and wiped.
TEST_F(ProgramTest, ARecordAskingForTheDesktopAndTheWallpaperStillRuns) {
  TConfiguration record = DefaultConfiguration();
  record.ClearScreen = 0;
  record.SaveWallpaper = 1;
  const std::string path = ::testing::TempDir() + "quindle3d-wallpaper-" + std::to_string(getpid()) + ".rec";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(&record), ConfigurationSize);
  const Window w = x->MakeWindow(0, 0, 320, 240);
  auto p = Start(Join({"--window-id", Hex(w), "--record", path}, SmallStructure()));
  for (const char* phase : {"structure 1: 27 nodes, holding", "structure 1: wiped", "structure 2: 320x240, growing"})
    ASSERT_TRUE(p->WaitForText(phase)) << p->Output();
  p->Signal(SIGTERM);
  ExpectQuietEnd(*p);
  std::remove(path.c_str());
}

// A signal ends it within a node's drawing, whatever it is doing: the
// growth of a structure too large to finish, its hold, between runs.
TEST_F(ProgramTest, SigtermOrSigintEndsItWithStatusZeroInAnyPhase) {
  const struct {
    const char* name;
    int signal;
    std::vector<std::string> structure;
    const char* waitFor;
  } cases[] = {
      {"SIGTERM while growing", SIGTERM, LargeStructure(), "structure 1: 160x120, growing"},
      {"SIGINT while growing", SIGINT, LargeStructure(), "structure 1: 160x120, growing"},
      {"SIGTERM while holding", SIGTERM, SmallStructure(), "holding"},
      {"SIGTERM while wiping", SIGTERM, SmallStructure(), "wiping"},
  };
  const Window w = x->MakeWindow(0, 0, 160, 120);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = Start(Join({"--window-id", Hex(w)}, c.structure));
    ASSERT_TRUE(p->WaitForText(c.waitFor)) << p->Output();
    p->Signal(c.signal);
    ExpectQuietEnd(*p);
    EXPECT_NE(p->Output().find("ended: a stop signal"), std::string::npos) << p->Output();
  }
}

// The two phases a window's change can meet on a 160x120 window: a
// structure too large to finish while it grows, a small one in its hold.
struct Phase {
  std::vector<std::string> structure;
  const char* phase;  // the line that says the program is in it
};
std::vector<Phase> GrowingAndHolding() {
  return {{LargeStructure(), "structure 1: 160x120, growing"}, {SmallStructure(), "structure 1: 27 nodes, holding"}};
}

TEST_F(ProgramTest, TheWindowDestroyedUnderItEndsItQuietly) {
  for (const auto& c : GrowingAndHolding()) {
    SCOPED_TRACE(c.phase);
    const Window w = x->MakeWindow(0, 0, 160, 120);
    auto p = Start(Join({"--window-id", Hex(w)}, c.structure));
    ASSERT_TRUE(p->WaitForText(c.phase)) << p->Output();
    XDestroyWindow(x->Get(), w);
    XSync(x->Get(), False);
    ExpectQuietEnd(*p);
    EXPECT_NE(p->Output().find("ended: the window went away"), std::string::npos) << p->Output();
  }
}

// A new size ends the structure at once, in its growth or its hold (no
// wipe), and the next one grows over the whole new size.
TEST_F(ProgramTest, AResizeStartsANewStructureAtTheNewSize) {
  for (const auto& c : GrowingAndHolding()) {
    SCOPED_TRACE(c.phase);
    const Window w = x->MakeWindow(0, 0, 160, 120);
    auto p = Start(Join({"--window-id", Hex(w)}, c.structure));
    ASSERT_TRUE(p->WaitForText(c.phase)) << p->Output();
    XResizeWindow(x->Get(), w, 480, 360);
    XSync(x->Get(), False);
    ASSERT_TRUE(p->WaitForText("structure 1: restarted")) << p->Output();
    ASSERT_TRUE(p->WaitForText("structure 2: 480x360, growing")) << p->Output();
    EXPECT_EQ(p->Output().find("structure 1: wiping"), std::string::npos) << p->Output();
    // The new structure reaches into the part the old size did not have.
    EXPECT_TRUE(x->WaitForLit(w, 2000, 160, 120, 480, 360)) << p->Output();
    p->Signal(SIGTERM);
    ExpectQuietEnd(*p);
    XDestroyWindow(x->Get(), w);
  }
}

// However the picture reaches the window: copied out of the kept back
// buffer (two ways) or drawn on a single-buffered visual's front buffer.
// The kept picture also comes back where another window lay over it.
TEST_F(ProgramTest, EveryWayOfPresentingShowsTheStructure) {
  const VisualID single = x->SingleBufferedVisual();
  ASSERT_NE(single, 0u) << "Xvfb's GLX offers single-buffered visuals";
  const struct {
    const char* name;
    VisualID visual;
    const char* present;  // $QUINDLE3D_PRESENT, null: unset
    bool restoresExposed;
  } cases[] = {
      {"copy-sub-buffer", 0, nullptr, true},
      {"copy-pixels", 0, "copy-pixels", true},
      {"front buffer asked for", 0, "front", false},
      {"single-buffered visual", single, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Window w = x->MakeWindow(0, 0, 320, 240, c.visual);
    std::vector<std::string> env = {"QUINDLE3D_PRESENT"};
    if (c.present) env = {std::string("QUINDLE3D_PRESENT=") + c.present};
    auto p = Start(Join({"--window-id", Hex(w)}, SmallStructure()), env);
    ASSERT_TRUE(p->WaitForText("27 nodes, holding")) << p->Output();
    // The finished structure, once two looks agree.
    Picture held;
    EXPECT_TRUE(WaitUntil([&] {
      const Picture now = x->Read(w);
      const bool same = now.Lit() >= Structure && now.rgb == held.rgb;
      held = now;
      return same;
    })) << p->Output();
    if (c.restoresExposed) {
      // Covered and uncovered during the hold: the very same picture comes
      // back (a new structure or a wipe would not be it).
      const Window cover = x->MakeWindow(0, 0, 320, 240);
      EXPECT_EQ(x->Read(x->Root()).Lit(0, 0, 320, 240), 0);
      XDestroyWindow(x->Get(), cover);
      XSync(x->Get(), False);
      EXPECT_TRUE(WaitUntil([&] { return x->Read(w).rgb == held.rgb; })) << "the picture back after the exposure";
    }
    p->Signal(SIGTERM);
    ExpectQuietEnd(*p);
    XDestroyWindow(x->Get(), w);
  }
}

// xscreensaver starts the next hack on the same window as the last one
// ends: the new one draws there, and the old one still ends cleanly.
// Pixels where one colour channel stands well above the other two.
int Tinted(const Picture& p, int channel) {
  int n = 0;
  for (std::size_t i = 0; i < p.rgb.size(); i += 3) {
    const int c = p.rgb[i + channel], o1 = p.rgb[i + (channel + 1) % 3], o2 = p.rgb[i + (channel + 2) % 3];
    n += c > 100 && c > 2 * o1 + 20 && c > 2 * o2 + 20;
  }
  return n;
}

TEST_F(ProgramTest, AProgramStartedOnTheWindowWhileTheLastOneEnds) {
  const Window w = x->MakeWindow(0, 0, 320, 240);
  const std::vector<std::string> red = {"--color-mode", "fixed", "--color", "#FF0000"};
  const std::vector<std::string> green = {"--color-mode", "fixed", "--color", "#00FF00"};
  auto first = Start(Join(Join({"--window-id", Hex(w)}, LargeStructure()), red));
  ASSERT_TRUE(first->WaitForText("growing")) << first->Output();
  ASSERT_TRUE(WaitUntil([&] { return Tinted(x->Read(w), 0) > 100; }));
  first->Signal(SIGTERM);
  auto second = Start(Join(Join({"--window-id", Hex(w)}, SmallStructure()), green));
  ExpectQuietEnd(*first);
  ASSERT_TRUE(second->WaitForText("structure 1: 27 nodes, holding")) << second->Output();
  // The second one's structure, and nothing left of the first one's.
  EXPECT_TRUE(WaitUntil([&] {
    const Picture p = x->Read(w);
    return Tinted(p, 1) > Structure / 4 && Tinted(p, 0) == 0;
  }));
  second->Signal(SIGTERM);
  ExpectQuietEnd(*second);
}

// Without --root or --window-id it opens a window of its own, where a key
// or a click ends it (real input through the server's XTEST, by xdotool).
TEST_F(ProgramTest, ItsOwnWindowEndsOnAKeyOrAClick) {
  for (const char* input : {"key", "click"}) {
    SCOPED_TRACE(input);
    auto p = Start(Join({"--geometry", "300x200+30+40"}, SmallStructure()));
    ASSERT_TRUE(p->WaitForText("structure 1: 300x200, growing")) << p->Output();
    ASSERT_TRUE(p->WaitForText("holding")) << p->Output();
    EXPECT_TRUE(x->WaitForLit(x->Root(), Structure / 2, 30, 40, 330, 240)) << "where --geometry put it";
    EXPECT_EQ(x->Read(x->Root()).Lit(340, 0, 640, 480), 0);
    const std::vector<std::string> command =
        std::string(input) == "key" ? std::vector<std::string>{"xdotool", "mousemove", "100", "100", "key", "space"}
                                    : std::vector<std::string>{"xdotool", "mousemove", "100", "100", "click", "1"};
    Process tool(command, {"DISPLAY=" + server->Name()});
    int status = -1;
    ASSERT_TRUE(tool.WaitForExit(status)) << tool.Output();
    ExpectQuietEnd(*p);
    EXPECT_NE(p->Output().find("ended: input on its window"), std::string::npos) << p->Output();
  }
}

TEST_F(ProgramTest, NoWindowOfThatIdIsAFault) {
  auto p = Start({"--window-id", "0x7FFFFFF0"});  // beyond the 29 bits of an X id
  int status = -1;
  ASSERT_TRUE(p->WaitForExit(status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_NE(p->Output().find("quindle3d: there is no window 0x7ffffff0"), std::string::npos) << p->Output();
}

// The server going away is the end of the saver too.
TEST(ProgramServerTest, TheServerGoingAwayEndsItQuietly) {
  Xvfb own(320, 240);
  QUINDLE_NEED_XVFB(own);
  Process p(Join({Quindle3d(), "--verbose", "--root"}, LargeStructure()), {"DISPLAY=" + own.Name(), "XSCREENSAVER_WINDOW"});
  ASSERT_TRUE(p.WaitForText("growing")) << p.Output();
  own.Stop();
  int status = -1;
  ASSERT_TRUE(p.WaitForExit(status)) << p.Output();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << p.Output();
}

// Faults of the command line and of what it names: status 1 and one line,
// before anything is drawn; no display is needed for most.
TEST(ProgramFaultTest, BadOptionsExitOneWithAMessage) {
  const std::string shortRecord = ::testing::TempDir() + "quindle3d-short-" + std::to_string(getpid()) + ".rec";
  std::ofstream(shortRecord, std::ios::binary) << std::string(100, '\0');
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> env;
    const char* message;
  } cases[] = {
      {{"--frobnicate"}, {}, "quindle3d: unknown option '--frobnicate' (see --help)"},
      {{"-x-count", "31"}, {}, "quindle3d: --x-count: '31' is not a whole number from 3 to 30"},
      {{"--grid", "hexagonal"}, {}, "quindle3d: --grid: 'hexagonal' is not triangular, cubic, honeycomb, chaotic or random"},
      {{"--node-size"}, {}, "quindle3d: --node-size needs a value"},
      {{"--record", "/no/such/file.rec"}, {}, "quindle3d: cannot read the settings record /no/such/file.rec"},
      {{"--record", shortRecord}, {}, "a settings record is 336 bytes, this file has 100"},
      {{"--root"}, {"XSCREENSAVER_WINDOW=window"}, "quindle3d: $XSCREENSAVER_WINDOW is 'window'"},
      {{"--root"}, {"DISPLAY", "XSCREENSAVER_WINDOW"}, "quindle3d: cannot open the X display (DISPLAY is not set)"},
      {{"--display", ":65000"}, {}, "quindle3d: cannot open the X display :65000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Process p(Join({Quindle3d()}, c.args), c.env);
    int status = -1;
    ASSERT_TRUE(p.WaitForExit(status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(p.Output().rfind("quindle3d: ", 0), 0u) << p.Output();
    EXPECT_NE(p.Output().find(c.message), std::string::npos) << p.Output();
    EXPECT_EQ(std::count(p.Output().begin(), p.Output().end(), '\n'), 1) << p.Output();
  }
  std::remove(shortRecord.c_str());
}

TEST(ProgramFaultTest, HelpListsEverySettingAndEndsWithZero) {
  Process p({Quindle3d(), "-help"}, {"DISPLAY"});
  int status = -1;
  ASSERT_TRUE(p.WaitForExit(status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(p.Output().find("usage: quindle3d"), std::string::npos);
  for (const char* name : {"--x-count 3..30", "--node-size 0..1", "--fog, --no-fog", "--grid NAME", "--color #RRGGBB"})
    EXPECT_NE(p.Output().find(name), std::string::npos) << name;
}

}  // namespace
}  // namespace quindle::test
