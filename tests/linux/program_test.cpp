// quindle3d as a process on a private X server: where it draws, what the
// server shows, the phases of its structures one after another, and how it
// ends (signals, the window destroyed under it, the server going away,
// input on its own window) or refuses to start.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <fstream>
#include <optional>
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

// Under a screen saver (its window in $XSCREENSAVER_WINDOW with --root, or
// --window-id), a settings record it cannot read is one warning, and the
// saver runs from the defaults with the options given over them, as with a
// colour it cannot read: the daemon starts a hack that exits at once again
// and again over a black screen. Started by hand it is refused
// (ProgramFaultTest).
TEST_F(ProgramTest, ARecordItCannotReadUnderAScreenSaverIsAWarning) {
  const Window w = x->MakeWindow(0, 0, 320, 240);
  const std::string folder = ::testing::TempDir();
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string warning;
  } cases[] = {
      {"the daemon's window, no such file", {"--root", "--record", "/no/such/file.rec"},
       {"XSCREENSAVER_WINDOW=" + Hex(w)},
       "quindle3d: cannot read the settings record /no/such/file.rec: No such file or directory; starting from the "
       "defaults\n"},
      {"a window id, a folder", {"--window-id", Hex(w), "--record", folder}, {"XSCREENSAVER_WINDOW"},
       "quindle3d: " + folder + " is a folder, not a settings record; starting from the defaults\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = Start(Join(c.args, SmallStructure()), c.env);
    ASSERT_TRUE(p->WaitForText("structure 1: 27 nodes, holding")) << p->Output();
    EXPECT_TRUE(x->WaitForLit(w, Structure / 8)) << p->Output();
    const std::string& out = p->Output();
    EXPECT_EQ(out.rfind(c.warning, 0), 0u) << out;  // its first line, before anything is drawn
    EXPECT_EQ(out.find("settings record", c.warning.size()), std::string::npos) << "once: " << out;
    EXPECT_TRUE(p->Running());
    p->Signal(SIGTERM);
    ExpectQuietEnd(*p);
    XClearWindow(x->Get(), w);
    XSync(x->Get(), False);
  }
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

// The window's picture once two looks in a row agree, all within the hold
// of structure n (no "wiping" for it yet when the second look is back);
// nothing when the hold ended first (a loaded machine), and the caller
// looks at a later structure. A structure's brightness depends on its
// random colours and camera: settling, not a count of lit pixels, says
// that it is whole (the next structure's hold would pass such a count).
std::optional<Picture> SettledInHold(XClient& x, Window w, Process& p, int n) {
  const std::string wiping = "structure " + std::to_string(n) + ": wiping";
  std::optional<Picture> settled;
  Picture last;
  WaitUntil([&] {
    const Picture now = x.Read(w);
    if (p.Output().find(wiping) != std::string::npos) return true;
    if (!last.rgb.empty() && now.rgb == last.rgb) settled = now;
    last = now;
    return settled.has_value();
  });
  return settled;
}

// However the picture reaches the window: copied out of the kept back
// buffer (two ways, each on the copy thread and on the drawing thread) or
// drawn on a single-buffered visual's front buffer. When the hold is told,
// the picture is on the screen whole: what was read then is what the hold
// settles on. The kept picture also comes back where another window lay
// over it.
TEST_F(ProgramTest, EveryWayOfPresentingShowsTheStructure) {
  const VisualID single = x->SingleBufferedVisual();
  ASSERT_NE(single, 0u) << "Xvfb's GLX offers single-buffered visuals";
  const struct {
    const char* name;
    VisualID visual;
    std::vector<std::string> env;  // a name alone: unset
    const char* presenting;        // what --verbose says of it
    bool copied;                   // out of the kept back buffer
  } cases[] = {
      {"copy-sub-buffer", 0, {"QUINDLE3D_PRESENT", "QUINDLE3D_COPY_THREAD"},
       "presenting: copy-sub-buffer, copied on a thread of its own", true},
      {"copy-sub-buffer on the drawing thread", 0, {"QUINDLE3D_PRESENT", "QUINDLE3D_COPY_THREAD=off"},
       "presenting: copy-sub-buffer, copied on the drawing thread: QUINDLE3D_COPY_THREAD=off", true},
      {"copy-pixels", 0, {"QUINDLE3D_PRESENT=copy-pixels", "QUINDLE3D_COPY_THREAD"},
       "presenting: copy-pixels, copied on a thread of its own", true},
      {"copy-pixels on the drawing thread", 0, {"QUINDLE3D_PRESENT=copy-pixels", "QUINDLE3D_COPY_THREAD=off"},
       "presenting: copy-pixels, copied on the drawing thread", true},
      {"front buffer asked for", 0, {"QUINDLE3D_PRESENT=front"}, "presenting: front", false},
      {"single-buffered visual", single, {"QUINDLE3D_PRESENT"}, "presenting: front", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Window w = x->MakeWindow(0, 0, 320, 240, c.visual);
    auto p = Start(Join({"--window-id", Hex(w)}, SmallStructure()), c.env);
    ASSERT_TRUE(p->WaitForText("27 nodes, holding")) << p->Output();
    EXPECT_NE(p->Output().find(c.presenting), std::string::npos) << p->Output();
    // Each check within one hold; a hold that ends before it is done (a
    // loaded machine) leaves it to the next structure's.
    bool told = false, exposed = !c.copied;
    for (int n = 1; n <= 4 && !(told && exposed); ++n) {
      const std::string s = "structure " + std::to_string(n) + ": ";
      ASSERT_TRUE(p->WaitForText(s + "27 nodes, holding")) << p->Output();
      const Picture atTold = x->Read(w);
      if (p->Output().find(s + "wiping") != std::string::npos) continue;  // read too late to say
      const std::optional<Picture> held = SettledInHold(*x, w, *p, n);
      if (!held) continue;
      EXPECT_GE(held->Lit(), Structure / 8) << "a structure on the screen";
      if (!told) {
        EXPECT_TRUE(atTold.rgb == held->rgb) << "the whole structure on the screen when the hold is told";
        told = true;
      }
      if (!exposed) {
        // Covered and uncovered during the hold: the very same picture
        // comes back (a new structure or a wipe would not be it).
        const Window cover = x->MakeWindow(0, 0, 320, 240);
        EXPECT_EQ(x->Read(x->Root()).Lit(0, 0, 320, 240), 0);
        XDestroyWindow(x->Get(), cover);
        XSync(x->Get(), False);
        bool back = false;
        WaitUntil([&] {
          back = x->Read(w).rgb == held->rgb;
          return back || p->Output().find(s + "wiping") != std::string::npos;
        });
        exposed = back;
      }
    }
    EXPECT_TRUE(told && exposed) << "no hold of four long enough to look at\n" << p->Output();
    p->Signal(SIGTERM);
    ExpectQuietEnd(*p);
    XDestroyWindow(x->Get(), w);
  }
}

// $QUINDLE3D_SEED grows the very same structure every time (what the
// presenting benchmark compares its ways on), and another seed another one.
TEST_F(ProgramTest, ASeedGivenGrowsTheSameStructureEachTime) {
  const Window w = x->MakeWindow(0, 0, 320, 240);
  const auto heldWith = [&](const char* seed) {
    auto p = Start(Join({"--window-id", Hex(w)}, SmallStructure()), {std::string("QUINDLE3D_SEED=") + seed});
    EXPECT_TRUE(p->WaitForText("27 nodes, holding")) << p->Output();
    const Picture held = x->Read(w);
    p->Signal(SIGTERM);
    ExpectQuietEnd(*p);
    return held;
  };
  const Picture first = heldWith("7"), again = heldWith("7"), other = heldWith("8");
  EXPECT_GE(first.Lit(), Structure);
  EXPECT_TRUE(first.rgb == again.rgb);
  EXPECT_FALSE(first.rgb == other.rgb);
  XDestroyWindow(x->Get(), w);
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

// A window without pixels is refused before anything is drawn, with one
// line and status 1 (it used to run on, printing an error for every node).
TEST_F(ProgramTest, AnInputOnlyWindowIsRefused) {
  XSetWindowAttributes a = {};
  const Window w = XCreateWindow(x->Get(), x->Root(), 0, 0, 320, 240, 0, 0, InputOnly, CopyFromParent, 0, &a);
  XMapWindow(x->Get(), w);
  XSync(x->Get(), False);
  auto p = Start(Join({"--window-id", Hex(w)}, SmallStructure()));
  int status = -1;
  ASSERT_TRUE(p->WaitForExit(status)) << p->Output();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << p->Output();
  EXPECT_EQ(p->Output(), "quindle3d: window " + Hex(w) + " is an InputOnly window, which nothing can be drawn on\n");
  EXPECT_EQ(x->Read(x->Root()).Lit(), 0);
  XDestroyWindow(x->Get(), w);
}

// Colours as X users write them, read by the server's own rules; one that
// cannot be read is a warning, and the saver runs in the default colour.
TEST_F(ProgramTest, ColoursAsXReadsThem) {
  const struct {
    const char* colour;
    int channel;  // the one that stands out: 0 red (the default's), 1 green
    bool warning;
  } cases[] = {
      {"green", 1, false},        {"#0f0", 1, false},          {"#00FF00", 1, false},
      {"#0000FFFF0000", 1, false}, {"rgb:0/ff/0", 1, false},     {"no-such-colour", 0, true},
  };
  const Window w = x->MakeWindow(0, 0, 320, 240);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colour);
    auto p = Start(Join({"--window-id", Hex(w), "--color-mode", "fixed", "--color", c.colour}, SmallStructure()));
    ASSERT_TRUE(p->WaitForText("structure 1: 27 nodes, holding")) << p->Output();
    EXPECT_TRUE(WaitUntil([&] {
      const Picture shown = x->Read(w);
      return Tinted(shown, c.channel) > Structure / 4 && Tinted(shown, 1 - c.channel) == 0;
    })) << p->Output();
    const std::string warning = std::string("quindle3d: --color: '") + c.colour + "' is not a colour X knows";
    EXPECT_EQ(p->Output().find(warning) != std::string::npos, c.warning) << p->Output();
    p->Signal(SIGTERM);
    ExpectQuietEnd(*p);
  }
}

// The rates' box in the lower left corner of a 320x240 window (fps_overlay.cpp:
// 28 characters of 6 pixels and a border of 2, 2 pixels from the edges).
constexpr int BoxLeft = 2, BoxTop = 240 - 2 - 11, BoxRight = BoxLeft + 171, BoxBottom = BoxTop + 11;

// The box as the overlay draws it: white text on black and nothing else,
// so that no node shows through it, and every row of the text lit (its
// first character is a digit, lit in each of its rows), so that no wipe row
// ran through it.
bool OnlyTheRates(const Picture& p) {
  int white = 0;
  for (int y = BoxTop; y < BoxBottom; ++y) {
    bool lit = false;
    for (int x = BoxLeft; x < BoxRight; ++x) {
      const unsigned char* c = p.At(x, y);
      const bool isBlack = c[0] == 0 && c[1] == 0 && c[2] == 0, isWhite = c[0] == 255 && c[1] == 255 && c[2] == 255;
      if (!isBlack && !isWhite) return false;
      white += isWhite;
      lit = lit || isWhite;
    }
    const bool textRow = y >= BoxTop + 2 && y < BoxBottom - 2;
    if (textRow && !lit) return false;
  }
  return white > 100;
}

// --fps shows the rates over the picture: on top of every node drawn in its
// corner while the structure grows, a node at a time or many a frame (when
// more rectangles wait for a copy than one copy takes, they are joined:
// never over the box), through the wipe's rows crossing it, and back over a
// picture put back after an exposure; without --fps the structure fills
// that corner.
TEST_F(ProgramTest, TheRatesLieOverThePictureNotInIt) {
  const Window w = x->MakeWindow(0, 0, 320, 240);
  const std::vector<std::string> filling = {"--x-count", "4", "--y-count", "4", "--z-count", "4", "--grid",
                                            "cubic",     "--detail", "6", "--node-size", "1", "--nodes", "cube"};
  {
    auto plain = Start(Join({"--window-id", Hex(w)}, filling));
    ASSERT_TRUE(plain->WaitForText("structure 1: 64 nodes, holding")) << plain->Output();
    EXPECT_TRUE(WaitUntil([&] { return x->Read(w).Lit(BoxLeft, BoxTop, BoxRight, BoxBottom) > 200; }))
        << "the structure reaches the corner";
    EXPECT_FALSE(OnlyTheRates(x->Read(w)));
    plain->Signal(SIGTERM);
    ExpectQuietEnd(*plain);
  }
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool hold;  // the exposure and the wipe looked at too
  } paces[] = {
      {"a node every 20 ms", Join({"--delay", "20000"}, filling), true},
      // 18,000 nodes: a few seconds of nodes, many in each frame.
      {"at full speed", {"--x-count", "30", "--y-count", "30", "--z-count", "30"}, false},
  };
  for (const auto& pace : paces) {
    SCOPED_TRACE(pace.name);
    const Window fresh = x->MakeWindow(0, 0, 320, 240);  // no box left by the last program
    auto p = Start(Join({"--window-id", Hex(fresh), "--fps"}, pace.args));
    ASSERT_TRUE(WaitUntil([&] { return OnlyTheRates(x->Read(fresh)); })) << p->Output();
    // While it grows, every look finds the box whole.
    int looks = 0;
    while (p->Output().find("holding") == std::string::npos) {
      const Picture now = x->Read(fresh);
      ASSERT_TRUE(OnlyTheRates(now)) << "look " << looks;
      ++looks;
    }
    EXPECT_GT(looks, 3) << "the box was up while the structure grew";
    if (pace.hold) {
      // Covered and uncovered in the hold: the kept picture comes back, the rates over it.
      const Window cover = x->MakeWindow(0, 0, 320, 240);
      XDestroyWindow(x->Get(), cover);
      XSync(x->Get(), False);
      EXPECT_TRUE(
          WaitUntil([&] { return OnlyTheRates(x->Read(fresh)) && x->Read(fresh).Lit(0, 0, 320, BoxTop) > Structure; }));
      // The wipe's rows cross the box; it stays whole, and the rest turns black.
      ASSERT_TRUE(p->WaitForText("structure 1: wiping")) << p->Output();
      while (p->Output().find("structure 1: wiped") == std::string::npos) {
        ASSERT_TRUE(OnlyTheRates(x->Read(fresh)));
        p->WaitForText("wiped", 0);
      }
    }
    p->Signal(SIGTERM);
    ExpectQuietEnd(*p);
    XDestroyWindow(x->Get(), fresh);
  }
}

// The rates cost nothing of the picture: in the hold, once the box is up,
// everything outside it is what the same structure shows without --fps, by
// every way of copying (drawing the box into the front buffer of a
// double-buffered window would show Mesa's own front buffer, black but for
// the box, each time the box is drawn).
TEST_F(ProgramTest, TheRatesCostNothingOfThePicture) {
  const Window w = x->MakeWindow(0, 0, 320, 240);
  const auto outsideTheBox = [](const Picture& p) {
    std::vector<unsigned char> rest;
    for (int row = 0; row < p.height; ++row)
      for (int column = 0; column < p.width; ++column)
        if (row < BoxTop || row >= BoxBottom || column < BoxLeft || column >= BoxRight)
          rest.insert(rest.end(), p.At(column, row), p.At(column, row) + 3);
    return rest;
  };
  const struct {
    const char* name;
    std::vector<std::string> env;
  } ways[] = {
      {"copy-sub-buffer", {"QUINDLE3D_PRESENT", "QUINDLE3D_COPY_THREAD"}},
      {"copy-sub-buffer on the drawing thread", {"QUINDLE3D_PRESENT", "QUINDLE3D_COPY_THREAD=off"}},
      {"copy-pixels", {"QUINDLE3D_PRESENT=copy-pixels", "QUINDLE3D_COPY_THREAD"}},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    // The hold of structure n of one seed, with or without the rates; a
    // hold that ends before it is seen (a loaded machine) leaves it to the next.
    const auto held = [&](bool rates, int n) -> std::optional<Picture> {
      std::vector<std::string> env = Join(way.env, {"QUINDLE3D_SEED=11"});
      auto p = Start(Join({"--window-id", Hex(w)}, Join(SmallStructure(), rates ? std::vector<std::string>{"--fps"}
                                                                                : std::vector<std::string>{})),
                     env);
      EXPECT_TRUE(p->WaitForText("structure " + std::to_string(n) + ": 27 nodes, holding")) << p->Output();
      if (rates) WaitUntil([&] { return OnlyTheRates(x->Read(w)) || p->Output().find(": wiping") != std::string::npos; });
      std::optional<Picture> picture = SettledInHold(*x, w, *p, n);
      if (picture && rates) {
        EXPECT_TRUE(OnlyTheRates(*picture));
      }
      p->Signal(SIGTERM);
      ExpectQuietEnd(*p);
      return picture;
    };
    bool compared = false;
    for (int n = 1; n <= 3 && !compared; ++n) {
      const std::optional<Picture> plain = held(false, n), withRates = held(true, n);
      if (!plain || !withRates) continue;
      EXPECT_GE(plain->Lit(), Structure / 8);
      EXPECT_TRUE(outsideTheBox(*plain) == outsideTheBox(*withRates)) << "the picture beside the box";
      compared = true;
    }
    EXPECT_TRUE(compared) << "no hold of three long enough to look at";
  }
}

// A pause after each node, cut short by a stop: a second a node, and the
// stop in the middle of one still ends it cleanly (not by the grace timer).
TEST_F(ProgramTest, TheDelayPausesAfterEachNodeAndAStopCutsItShort) {
  const Window w = x->MakeWindow(0, 0, 160, 120);
  auto p = Start(Join({"--window-id", Hex(w), "--delay", "1000000"}, SmallStructure()));
  ASSERT_TRUE(p->WaitForText("structure 1: 160x120, growing")) << p->Output();
  ASSERT_TRUE(x->WaitForLit(w, 1)) << "the first node";
  p->Signal(SIGTERM);
  ExpectQuietEnd(*p);
  EXPECT_NE(p->Output().find("quindle3d: ended: a stop signal\n"), std::string::npos) << p->Output();
  EXPECT_EQ(p->Output().find("holding"), std::string::npos) << p->Output();
}

// --visual for a window of its own: the forms hacks take; one the screen
// does not have is a fault before anything is drawn.
TEST_F(ProgramTest, VisualsForAWindowOfItsOwn) {
  const struct {
    std::string visual;
    bool draws;
    const char* message;
  } cases[] = {
      {"best", true, ""},
      {"default", true, ""},
      {"TrueColor", true, ""},
      {Hex(x->SingleBufferedVisual()), true, ""},
      {"StaticGray", false, "quindle3d: the screen has no StaticGray visual that OpenGL can draw on in RGBA\n"},
      {"0x7777", false, "quindle3d: visual 0x7777 is not on this screen, or not one OpenGL can draw on in RGBA\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.visual);
    auto p = Start(Join({"--window", "--geometry", "200x150+10+10", "--visual", c.visual}, SmallStructure()));
    if (!c.draws) {
      int status = -1;
      ASSERT_TRUE(p->WaitForExit(status)) << p->Output();
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
      EXPECT_EQ(p->Output(), c.message);
      continue;
    }
    ASSERT_TRUE(p->WaitForText("structure 1: 27 nodes, holding")) << p->Output();
    EXPECT_TRUE(x->WaitForLit(x->Root(), Structure / 8, 10, 10, 210, 160)) << p->Output();
    p->Signal(SIGTERM);
    ExpectQuietEnd(*p);
    XClearWindow(x->Get(), x->Root());
    XSync(x->Get(), False);
  }
}

// Elapsed milliseconds since start, for the report line of the stop tests.
long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A stop that does not wait for the X connection: blocked inside Xlib while
// another client holds a server grab, the program still ends on SIGTERM,
// with status 0. Without its grace timer it would wait for the grab, which
// is held until it has ended: the test waits for the end with the suites'
// generous deadline (a loaded machine took more than 5 s once). It should
// be gone within half a second; the measured time is printed, and timing is
// for benchmarks.
TEST_F(ProgramTest, AStopEndsItUnderAnotherClientsServerGrab) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    const Window w = x->MakeWindow(0, 0, 160, 120);
    auto p = Start(Join({"--window-id", Hex(w)}, LargeStructure()));
    ASSERT_TRUE(p->WaitForText("structure 1: 160x120, growing")) << p->Output();
    ASSERT_TRUE(x->WaitForLit(w, 100));
    XGrabServer(x->Get());
    XSync(x->Get(), False);
    // Its next round trip to the server (one a node at least) waits for the grab.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto start = Clock::now();
    p->Signal(signal);
    int status = -1;
    const bool ended = p->WaitForExit(status);
    std::printf("quindle3d ended %lld ms after the signal, under a server grab\n", MsSince(start));
    XUngrabServer(x->Get());
    XSync(x->Get(), False);
    ASSERT_TRUE(ended) << p->Output();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << p->Output();
    EXPECT_NE(p->Output().find("quindle3d: ended: a stop signal (the X connection was busy"), std::string::npos)
        << p->Output();
    XDestroyWindow(x->Get(), w);
  }
}

// A server that accepts the connection and never answers: the program
// waits inside XOpenDisplay, and a stop still ends it with status 0.
TEST(ProgramServerTest, AStopEndsItOnAServerThatNeverAnswers) {
  // A display number of our own: a listening Unix socket where X keeps them.
  mkdir("/tmp/.X11-unix", 01777);
  int number = 900, fd = -1;
  std::string path;
  for (; number < 1000 && fd < 0; ++number) {
    path = "/tmp/.X11-unix/X" + std::to_string(number);
    if (access(path.c_str(), F_OK) == 0 || access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0)
      continue;
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) {
      close(fd);
      fd = -1;
    }
  }
  ASSERT_GE(fd, 0) << "no free display number from 900 to 999";
  const std::string display = ":" + std::to_string(number - 1);
  Process p(Join({Quindle3d(), "--verbose", "--root"}, SmallStructure()), {"DISPLAY=" + display, "XSCREENSAVER_WINDOW"});
  // Accepted, and its connection request (the first bytes) read and left unanswered.
  int connection = -1;
  ASSERT_TRUE(WaitUntil([&] {
    pollfd waiting = {fd, POLLIN, 0};
    if (connection < 0 && poll(&waiting, 1, 0) > 0) connection = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    pollfd request = {connection, POLLIN, 0};
    return connection >= 0 && poll(&request, 1, 0) > 0;
  })) << p.Output();
  EXPECT_TRUE(p.Running()) << p.Output();
  const auto start = Clock::now();
  p.Signal(SIGTERM);
  int status = -1;
  const bool ended = p.WaitForExit(status);
  std::printf("quindle3d ended %lld ms after the signal, on a server that never answers\n", MsSince(start));
  close(connection);
  close(fd);
  unlink(path.c_str());
  ASSERT_TRUE(ended) << p.Output();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << p.Output();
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
  const std::string fifo = ::testing::TempDir() + "quindle3d-fifo-" + std::to_string(getpid());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> env;
    const char* message;
  } cases[] = {
      {{"--frobnicate"}, {}, "quindle3d: unknown option '--frobnicate' (see --help)"},
      {{"-x-count", "31"}, {}, "quindle3d: --x-count: '31' is not a whole number from 3 to 30"},
      {{"--grid", "hexagonal"}, {}, "quindle3d: --grid: 'hexagonal' is not triangular, cubic, honeycomb, chaotic or random"},
      {{"--node-size"}, {}, "quindle3d: --node-size needs a value"},
      // Started by hand (no screen saver's window): a record it cannot read is refused.
      {{"--record", "/no/such/file.rec"}, {"XSCREENSAVER_WINDOW"}, "quindle3d: cannot read the settings record /no/such/file.rec"},
      {{"--record", shortRecord}, {"XSCREENSAVER_WINDOW"}, "a settings record is 336 bytes, this file has 100"},
      {{"--root"}, {"XSCREENSAVER_WINDOW=window"}, "quindle3d: $XSCREENSAVER_WINDOW is 'window'"},
      {{"--root"}, {"DISPLAY", "XSCREENSAVER_WINDOW"}, "quindle3d: cannot open the X display (DISPLAY is not set)"},
      {{"--display", ":65000"}, {}, "quindle3d: cannot open the X display :65000"},
      {{"--record", ::testing::TempDir()}, {"XSCREENSAVER_WINDOW"}, " is a folder, not a settings record"},
      // A FIFO without a writer: refused at once, not waited on.
      {{"--record", fifo}, {"XSCREENSAVER_WINDOW"}, " is not a regular file, so not a settings record"},
      {{"--delay", "-5"}, {}, "quindle3d: --delay: '-5' is not a whole number from 0 to 1000000"},
      {{"--visual", "colour"}, {}, "quindle3d: --visual: 'colour' is not default, best, a visual class"},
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
  std::remove(fifo.c_str());
}

TEST(ProgramFaultTest, HelpListsEverySettingAndEndsWithZero) {
  Process p({Quindle3d(), "-help"}, {"DISPLAY"});
  int status = -1;
  ASSERT_TRUE(p.WaitForExit(status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(p.Output().find("usage: quindle3d"), std::string::npos);
  for (const char* name : {"--x-count 3..30", "--node-size 0..1", "--fog, --no-fog", "--grid NAME", "--color COLOUR",
                           "--fps", "--delay MICROSECONDS", "--visual VISUAL"})
    EXPECT_NE(p.Output().find(name), std::string::npos) << name;
}

}  // namespace
}  // namespace quindle::test
