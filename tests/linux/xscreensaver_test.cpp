// End to end with Debian's xscreensaver on a private Xvfb: a configuration
// that lists only quindle3d, the daemon started, -activate, the structure on
// the screen, -deactivate, and nothing in xscreensaver's log about the
// program having crashed or exited by itself. Twice, so that the second
// blanking starts the program again on a fresh window.
//
// xscreensaver runs no hacks for root: as root the daemon runs as nobody
// (runuser), with a home of its own that holds the configuration.
#include <pwd.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/linux/x_session.h"

namespace quindle::test {
namespace {

bool Exists(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

class XscreensaverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Exists("/usr/bin/xscreensaver") || !Exists("/usr/bin/xscreensaver-command"))
      GTEST_SKIP() << "xscreensaver is not installed (scripts/ensure-packages installs it)";
    server = std::make_unique<Xvfb>(640, 480);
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
           "programs: GL: "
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
    // choice (seen both ways). Either is a clean end, and nothing else is.
    const std::string endText = "quindle3d: ended: ";
    ASSERT_TRUE(daemon->WaitForText(endText, WaitSeconds, from)) << daemon->Output().substr(from);
    const std::size_t at = daemon->Output().find(endText, from);
    ASSERT_TRUE(daemon->WaitForText("\n", WaitSeconds, at));
    const std::string ended = daemon->Output().substr(at, daemon->Output().find('\n', at) - at);
    EXPECT_TRUE(ended == endText + "a stop signal" || ended == endText + "the window went away") << ended;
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

}  // namespace
}  // namespace quindle::test
