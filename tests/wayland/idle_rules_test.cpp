// quindle3d-idle's command line and its autostart entry's Exec quoting.
// The entry is also read back by GLib's own launcher (idle_test.py), which
// is what GNOME starts it with.
#include <gtest/gtest.h>

#include "wayland/idle_options.h"

namespace quindle {
namespace {

// Each row is parsed into fresh outputs. An accepted row is checked for its action and seconds, a
// refused one only for a fragment of its error, so the Run and 0 in refused rows are fillers that
// nothing compares.
TEST(IdleOptions, ReadsWhatEachActionTakesAndRefusesTheRest) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    TIdleOptions::Action action;
    unsigned seconds;
    std::string says;  // in the error, when refused
  };
  // The rows 0 and 86401 sit just outside the accepted 1..86400, a day in seconds. An accepted row
  // that takes no time, such as --help, expects seconds to be 0.
  const std::vector<Case> cases = {
      {{"300"}, true, TIdleOptions::Run, 300, ""},
      {{"--enable", "60", "--fps", "--x-count", "5"}, true, TIdleOptions::Enable, 60, ""},
      {{"-disable"}, true, TIdleOptions::Disable, 0, ""},
      {{"--help", "junk"}, true, TIdleOptions::Help, 0, ""},
      {{}, false, TIdleOptions::Run, 0, "missing"},
      {{"--enable"}, false, TIdleOptions::Run, 0, "missing"},
      {{"0"}, false, TIdleOptions::Run, 0, "1..86400"},
      {{"86401"}, false, TIdleOptions::Run, 0, "1..86400"},
      {{"5s"}, false, TIdleOptions::Run, 0, "'5s'"},
      {{"--fps", "5"}, false, TIdleOptions::Run, 0, "'--fps'"},  // the time comes first
      {{"5", "--x-count", "99"}, false, TIdleOptions::Run, 0, "the saver's options: --x-count"},
      {{"5", "--window"}, false, TIdleOptions::Run, 0, "--window"},
      {{"5", "--help"}, false, TIdleOptions::Run, 0, "--help"},
      {{"--disable", "5"}, false, TIdleOptions::Run, 0, "nothing after"},
  };
  for (const Case& c : cases) {
    TIdleOptions o;
    std::string error;
    // Printed as a whole list, so that a failure can be told apart even for the row with no
    // arguments.
    const std::string line = ::testing::PrintToString(c.args);
    ASSERT_EQ(ParseIdleOptions(c.args, o, error), c.ok) << line << ": " << error;
    if (!c.ok) {
      EXPECT_NE(error.find(c.says), std::string::npos) << line << ": " << error;
      continue;
    }
    EXPECT_EQ(o.action, c.action) << line;
    EXPECT_EQ(o.seconds, c.seconds) << line;
  }
}

// Reading verbose, display and record for itself must not take them out of saverArgs: the list has
// to come back whole, in order and in its given spelling, single dash included, without the
// leading time.
TEST(IdleOptions, PassesTheSaversOptionsOnAsGivenAndReadsWhatItNeeds) {
  TIdleOptions o;
  std::string error;
  const std::vector<std::string> saver = {"-verbose", "--display", "wayland-9", "--record", "/r/q.rec", "--fps"};
  std::vector<std::string> args = {"7"};
  args.insert(args.end(), saver.begin(), saver.end());
  ASSERT_TRUE(ParseIdleOptions(args, o, error)) << error;
  EXPECT_EQ(o.saverArgs, saver);
  EXPECT_TRUE(o.verbose);
  EXPECT_EQ(o.display, "wayland-9");
  EXPECT_EQ(o.record, "/r/q.rec");
}

TEST(IdleOptions, HelpFitsAnEightyColumnTerminal) {
  const std::string help = IdleHelpText();
  std::size_t start = 0;
  while (start < help.size()) {
    const std::size_t end = help.find('\n', start);
    // A last line without a newline ends at the text's end. For "ab\ncd" the stops are 2 and 5,
    // and start then becomes 6, past the size of 5, which ends the loop. Lengths are counted in
    // bytes.
    const std::size_t stop = end == std::string::npos ? help.size() : end;
    EXPECT_LE(stop - start, 80u) << help.substr(start, stop - start);
    start = stop + 1;
  }
}

TEST(AutostartEntry, QuotesEachArgumentByTheDesktopEntryRules) {
  // Left is the raw argument, right the text in the file, with C++ escaping on top: the four
  // backslashes written for $HOME are two in the entry. The newline gets a single backslash, as it
  // is escaped only at the string level.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"--fps", "--fps"},
      {"", "\"\""},
      {"dark slate gray", "\"dark slate gray\""},
      {"#ff8000", "\"#ff8000\""},
      {"50%", "50%%"},                                // a field code otherwise
      {"a\"b", "\"a\\\\\"b\""},                       // \" in the Exec form, its \ doubled as a string
      {"$HOME", "\"\\\\$HOME\""},
      {"`id`", "\"\\\\`id\\\\`\""},
      {"back\\slash", "\"back\\\\\\\\slash\""},       // \\ in the Exec form, each doubled
      {"two\nlines", "\"two\\nlines\""},
      {"semi;colon", "\"semi;colon\""},
  };
  for (const auto& [arg, written] : cases)
    EXPECT_EQ(DesktopExecArgument(arg), written) << "argument: " << arg;
}

TEST(AutostartEntry, IsOneEntryThatRunsTheProgramWithTheTimeFirst) {
  const std::string entry = AutostartEntry("/usr/bin/quindle3d-idle", 300, {"--color", "dark slate gray"});
  // rfind from position 0 can match only at the start, so this is a prefix test. The searches
  // below include the newlines on both sides and so match whole lines.
  EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
  EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos);
  EXPECT_NE(entry.find("\nExec=/usr/bin/quindle3d-idle 300 --color \"dark slate gray\"\n"), std::string::npos);
}

// The second argument replaces the home's .config only when it is an absolute path; a relative one
// is passed over. With neither a home nor a config folder the path is empty.
TEST(AutostartEntry, LivesInTheUsersConfigFolder) {
  EXPECT_EQ(AutostartPath("/home/u", nullptr), "/home/u/.config/autostart/quindle3d-idle.desktop");
  EXPECT_EQ(AutostartPath("/home/u", "/cfg"), "/cfg/autostart/quindle3d-idle.desktop");
  EXPECT_EQ(AutostartPath("/home/u", "relative"), "/home/u/.config/autostart/quindle3d-idle.desktop");
  EXPECT_EQ(AutostartPath(nullptr, ""), "");
}

}  // namespace
}  // namespace quindle
