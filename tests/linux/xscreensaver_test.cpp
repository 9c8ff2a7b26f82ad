// End to end with Debian's xscreensaver on a private Xvfb, its daemon and
// its settings dialog as the callers:
//  - the daemon: a configuration that lists only quindle3d, as the README
//    writes its line, the daemon started, -activate, the structure on the
//    screen, -deactivate, and nothing in xscreensaver's log about the
//    program having crashed or exited by itself. Twice, so that the second
//    blanking starts the program again on a fresh window.
//  - the dialog: a line with every control of the description away from
//    its default, which the dialog reads into its controls and writes back
//    as the command line it runs in its preview, where the structure shows.
//
// xscreensaver runs no hacks for root: as root the daemon runs as nobody
// (runuser), with a home of its own that holds the configuration.
#include <pwd.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/linux/x_session.h"
#include "tests/linux/xml_elements.h"

namespace quindle::test {
namespace {

bool Exists(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

class XscreensaverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Exists("/usr/bin/xscreensaver") || !Exists("/usr/bin/xscreensaver-command"))
      GTEST_SKIP() << "xscreensaver is not installed (scripts/ensure-packages installs it)";
    server = std::make_unique<Xvfb>(1280, 800);  // the settings dialog whole on the screen
    QUINDLE_NEED_XVFB(*server);
    char dir[] = "/tmp/quindle3d-xscreensaver-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    home = dir;
    // A copy of the program that the daemon's user can surely run.
    program = home + "/quindle3d";
    {
      std::ifstream in(Quindle3d(), std::ios::binary);
      std::ofstream out(program, std::ios::binary);
      out << in.rdbuf();
    }
    chmod(program.c_str(), 0755);
    std::ofstream(home + "/.xscreensaver")
        << "mode: one\nselected: 0\nlock: False\nsplash: False\nfade: False\nunfade: False\n"
           "timeout: 0:30:00\ncycle: 0:00:00\n"
           "programs: GL: \"Quindle 3D\" "
        << program
        // What the settings dialog may write too: the rates, the pace, a colour by its X name.
        << " --root --verbose --x-count 3 --y-count 3 --z-count 3 --grid cubic --detail 8 --node-size 0.4"
           " --fps --delay 1000 --color-mode fixed --color orange \\n\n";
    if (getuid() == 0) {
      const passwd* nobody = getpwnam("nobody");
      ASSERT_NE(nobody, nullptr);
      for (const std::string& path : {home, home + "/.xscreensaver", program})
        ASSERT_EQ(chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0) << path;
    }
  }

  void TearDown() override {
    if (daemon && daemon->Running()) {
      Process exit(Command({"xscreensaver-command", "-exit"}));
      int status;
      exit.WaitForExit(status);
      daemon->WaitForExit(status, 30);
    }
    daemon.reset();
    server.reset();
    if (!home.empty()) {
      std::error_code ignored;  // a folder left behind in the temporary folder harms nothing
      std::filesystem::remove_all(home, ignored);
    }
  }

  // A command of xscreensaver's, as the daemon's user, on our display.
  std::vector<std::string> Command(const std::vector<std::string>& command) const {
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> argv;
    if (getuid() == 0) argv = {"runuser", "-u", "nobody", "--"};
    argv.insert(argv.end(), {"env", "HOME=" + home, "DISPLAY=" + server->Name(),
                             std::string("ASAN_OPTIONS=") + (asan ? asan : "detect_leaks=0")});
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
  }

  // xscreensaver-command with one switch; true when the daemon took it.
  bool Tell(const char* what) {
    Process p(Command({"xscreensaver-command", what}));
    int status = -1;
    return p.WaitForExit(status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  std::unique_ptr<Xvfb> server;
  std::unique_ptr<Process> daemon;
  std::string home, program;
};

// The pid of the hack that the daemon's log says it forked last, or 0.
pid_t ForkedPid(const std::string& log, std::size_t from) {
  const std::regex forked("forked \"[^\"]*quindle3d[^\"]*\" in pid ([0-9]+)");
  pid_t pid = 0;
  const std::string tail = log.substr(from);
  for (std::sregex_iterator m(tail.begin(), tail.end(), forked), end; m != end; ++m) pid = std::stoi((*m)[1]);
  return pid;
}

// Gone, or a zombie that its parent has yet to reap.
bool Ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

TEST_F(XscreensaverTest, ActivatedItRunsTheStructureAndDeactivatedItEndsCleanly) {
  daemon = std::make_unique<Process>(Command({"xscreensaver", "-no-splash", "-verbose"}));
  ASSERT_TRUE(daemon->Started());
  XClient x(server->Name());
  ASSERT_NE(x.Get(), nullptr);

  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    const std::size_t from = daemon->Output().size();
    // The daemon answers once it is up: until then the command finds none.
    ASSERT_TRUE(WaitUntil([&] { return Tell("-activate"); })) << daemon->Output();
    ASSERT_TRUE(daemon->WaitForText("quindle3d: structure 1: 27 nodes, holding", WaitSeconds, from))
        << daemon->Output().substr(from);
    EXPECT_TRUE(x.WaitForLit(x.Root(), 2000)) << "the structure on the screen";
    const pid_t pid = ForkedPid(daemon->Output(), from);
    ASSERT_GT(pid, 0) << daemon->Output().substr(from);
    EXPECT_FALSE(Ended(pid));

    ASSERT_TRUE(Tell("-deactivate"));
    // The daemon sends the stop signal and then, exiting, takes its window
    // away; which of the two the program notices first is the scheduler's
    // choice (seen both ways). Either is a clean end, and so is the end by
    // the stop's grace timer (status 0 too), which a loaded machine reaches
    // when the end takes longer than that (seen once beside 15 busy loops);
    // nothing else is.
    const std::string endText = "quindle3d: ended: ";
    ASSERT_TRUE(daemon->WaitForText(endText, WaitSeconds, from)) << daemon->Output().substr(from);
    const std::size_t at = daemon->Output().find(endText, from);
    ASSERT_TRUE(daemon->WaitForText("\n", WaitSeconds, at));
    const std::string ended = daemon->Output().substr(at, daemon->Output().find('\n', at) - at);
    EXPECT_TRUE(ended == endText + "a stop signal" || ended == endText + "the window went away" ||
                ended == endText + "a stop signal (the X connection was busy: not waiting for it)")
        << ended;
    EXPECT_TRUE(WaitUntil([&] { return Ended(pid); })) << "pid " << pid;
  }

  // Nothing from xscreensaver about the program but its start and its end.
  std::istringstream log(daemon->Output());
  for (std::string line; std::getline(log, line);) {
    if (line.rfind("xscreensaver", 0) != 0 || line.find("quindle3d") == std::string::npos) continue;
    EXPECT_FALSE(std::regex_search(line, std::regex("crash|exit|signal|abnormal|died|core|not found|no such",
                                                    std::regex::icase)))
        << line;
  }
}

// Two monitors (RandR's, as xrandr --setmonitor makes them): the daemon
// covers each with a window of its own and runs one copy of the program on
// each, every copy growing a structure of its monitor's size; deactivated,
// both end.
TEST_F(XscreensaverTest, OnTwoMonitorsTheDaemonRunsOneCopyOnEach) {
  server = std::make_unique<Xvfb>(1600, 600);
  QUINDLE_NEED_XVFB(*server);
  ASSERT_TRUE(SplitIntoTwoMonitors(*server)) << "xrandr --setmonitor";
  daemon = std::make_unique<Process>(Command({"xscreensaver", "-no-splash", "-verbose"}));
  ASSERT_TRUE(daemon->Started());
  XClient x(server->Name());
  ASSERT_NE(x.Get(), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return Tell("-activate"); })) << daemon->Output();
  // Two copies, each on an 800 x 600 window: the lines of both say so.
  ASSERT_TRUE(WaitUntil([&] {
    const std::string& log = daemon->Output();
    std::size_t n = 0;
    for (std::size_t at = log.find("structure 1: 800x600, growing"); at != std::string::npos;
         at = log.find("structure 1: 800x600, growing", at + 1))
      ++n;
    return n >= 2;
  })) << daemon->Output();
  EXPECT_EQ(daemon->Output().find("1600x600"), std::string::npos) << daemon->Output();
  std::set<pid_t> pids;
  const std::regex forked("forked \"[^\"]*quindle3d[^\"]*\" in pid ([0-9]+)");
  const std::string log = daemon->Output();
  for (std::sregex_iterator m(log.begin(), log.end(), forked), end; m != end; ++m) pids.insert(std::stoi((*m)[1]));
  EXPECT_EQ(pids.size(), 2u) << log;
  ASSERT_TRUE(Tell("-deactivate"));
  for (const pid_t pid : pids) EXPECT_TRUE(WaitUntil([&] { return Ended(pid); })) << "pid " << pid;
}

// The arguments that set every control of the description away from its
// default: a number to the middle of its range, a check box to the state
// that writes its argument, a list to its second choice that writes one
// (the first may be "none", which shows nothing), the colour to a name.
std::vector<std::string> EveryControlAwayFromItsDefault(const std::vector<Element>& elements) {
  std::vector<std::string> args;
  std::map<int, int> written;  // a <select>'s index: its choices that write an argument, so far
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const Element& e = elements[i];
    const auto attribute = [&](const char* key) {
      const auto found = e.attributes.find(key);
      return found == e.attributes.end() ? std::string() : found->second;
    };
    std::string arg;
    if (e.name == "number") {
      const bool real = attribute("low").find('.') != std::string::npos;
      const double middle = (std::stod(attribute("low")) + std::stod(attribute("high"))) / 2;
      char value[32];
      std::snprintf(value, sizeof value, real ? "%.2f" : "%.0f", real ? middle : std::floor(middle));
      arg = attribute("arg");
      arg.replace(arg.find('%'), 1, value);
      EXPECT_NE(std::stod(value), std::stod(attribute("default"))) << arg;
    } else if (e.name == "boolean") {
      arg = attribute("arg-set").empty() ? attribute("arg-unset") : attribute("arg-set");
    } else if (e.name == "option" && !attribute("arg-set").empty() && ++written[e.select] == 2) {
      arg = attribute("arg-set");
    } else if (e.name == "string") {
      arg = attribute("arg");
      arg.replace(arg.find('%'), 1, "orange");
    }
    for (const std::string& w : Words(arg)) args.push_back(w);
  }
  return args;
}

// Each option of a command line with its value ("" for a switch); numbers
// as numbers, so that "0.5" and "0.50" are the same.
std::map<std::string, std::string> OptionsOf(const std::vector<std::string>& words) {
  std::map<std::string, std::string> options;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i].rfind("--", 0) != 0) continue;
    const std::string name = words[i];
    std::string value;
    if (i + 1 < words.size() && words[i + 1].rfind("--", 0) != 0) {
      value = words[++i];
      char* end = nullptr;
      const double number = std::strtod(value.c_str(), &end);
      if (end != value.c_str() && *end == '\0') value = std::to_string(number);
    }
    options[name] = value;
  }
  return options;
}

TEST_F(XscreensaverTest, TheSettingsDialogReadsAndWritesEveryControlAndPreviewsIt) {
  if (!Exists("/usr/bin/xscreensaver-settings")) GTEST_SKIP() << "xscreensaver-settings is not installed";
  // The dialog reads descriptions from /usr/share/xscreensaver/config only:
  // ours is put there for the dialog alone, in a mount namespace of its own.
  if (getuid() != 0 || (!Exists("/usr/bin/unshare") && !Exists("/bin/unshare")))
    GTEST_SKIP() << "needs root and unshare, to show the dialog the description without installing it";
  const std::string config = home + "/config";
  ASSERT_EQ(mkdir(config.c_str(), 0755), 0);
  std::string xml;
  {
    std::ifstream in(QUINDLE_XML);
    std::ostringstream text;
    text << in.rdbuf();
    xml = text.str();
    std::ofstream(config + "/quindle3d.xml") << xml;
  }
  const std::string bind = "mount --bind \"$0\" /usr/share/xscreensaver/config";
  {
    Process probe({"unshare", "-m", "sh", "-c", bind, config});
    int status = -1;
    if (!probe.WaitForExit(status) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      GTEST_SKIP() << "no mount namespace here to show the dialog the description in: " << probe.Output();
  }
  const std::vector<std::string> args = EveryControlAwayFromItsDefault(ReadElements(xml));
  std::string line;
  for (const std::string& a : args) line += " " + a;
  std::ofstream(home + "/.xscreensaver") << "mode: one\nselected: 0\nlock: False\nsplash: False\n"
                                         << "programs: GL: \"Quindle 3D\" " << program << " --root" << line
                                         << " \\n\n";

  std::vector<std::string> argv = {"unshare", "-m", "sh", "-c", bind + " && exec \"$@\"", config};
  for (const std::string& a : Command({"xscreensaver-settings", "--debug"})) argv.push_back(a);
  Process dialog(argv);
  ASSERT_TRUE(dialog.Started());
  // It reads the description, then schedules the preview of the line it
  // makes from its controls, and forks it.
  const std::string reading = "reading /usr/share/xscreensaver/config/quindle3d.xml";
  ASSERT_TRUE(dialog.WaitForText(reading)) << dialog.Output();
  const std::size_t read = dialog.Output().find(reading);
  const std::string scheduled = "scheduling preview \"";
  ASSERT_TRUE(dialog.WaitForText(scheduled, WaitSeconds, read)) << dialog.Output();
  const std::size_t from = dialog.Output().find(scheduled, read) + scheduled.size();
  ASSERT_TRUE(dialog.WaitForText("\"\n", WaitSeconds, from)) << dialog.Output();
  const std::string written = dialog.Output().substr(from, dialog.Output().find('"', from) - from);
  const std::vector<std::string> words = Words(written);
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(words[0], program);
  std::vector<std::string> expected = {"--root"};
  expected.insert(expected.end(), args.begin(), args.end());
  EXPECT_EQ(OptionsOf(words), OptionsOf(expected)) << "written: " << written << "\ngiven: " << line;
  EXPECT_EQ(dialog.Output().find("no match"), std::string::npos) << dialog.Output();

  // The preview: the program on the window the dialog names, drawing there
  // (the structure, under the fog that the line asks for, and the rates).
  ASSERT_TRUE(dialog.WaitForText("forked")) << dialog.Output();
  const std::regex window("XSCREENSAVER_WINDOW=0x([0-9A-Fa-f]+)");
  std::smatch m;
  ASSERT_TRUE(dialog.WaitForText("XSCREENSAVER_WINDOW=")) << dialog.Output();
  ASSERT_TRUE(dialog.WaitForText("\n", WaitSeconds, dialog.Output().find("XSCREENSAVER_WINDOW=")));
  const std::string output = dialog.Output();
  ASSERT_TRUE(std::regex_search(output, m, window)) << output;
  XClient x(server->Name());
  ASSERT_NE(x.Get(), nullptr);
  EXPECT_TRUE(x.WaitForLit(static_cast<Window>(std::stoul(m[1], nullptr, 16)), 500)) << dialog.Output();
  EXPECT_EQ(dialog.Output().find("died"), std::string::npos) << dialog.Output();
  dialog.Signal(SIGTERM);
  int status;
  dialog.WaitForExit(status);
}

}  // namespace
}  // namespace quindle::test
