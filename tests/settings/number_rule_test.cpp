// The one number rule, against every place that reads a number: the rule
// itself, the Windows command line's preview handle, quindle3d's options
// and quindle-grow's (run as a process). Each place has its own range; a
// text means the same number at every place that takes it, and a text the
// rule refuses is refused everywhere.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/cmdline.h"
#include "linux/options.h"
#include "settings/numbers.h"
#include "settings/setting_options.h"

namespace quindle {
namespace {

constexpr long long Int32Max = std::numeric_limits<std::int32_t>::max();
constexpr long long Int32Min = std::numeric_limits<std::int32_t>::min();

// A text and the number the rule reads in it; none: the rule refuses it,
// or the number is beyond every range below.
struct TNumberCase {
  std::string text;
  std::optional<long long> value;
};

const TNumberCase WholeNumbers[] = {
    {"3", 3},
    {"+3", 3},
    {"-3", -3},
    {"03", 3},  // never octal
    {"0000000000000000000000003", 3},
    {"0", 0},
    {"-0", 0},
    {"+0", 0},
    {"30", 30},
    {"31", 31},
    {"2147483647", Int32Max},
    {"2147483648", Int32Max + 1},
    {"-2147483648", Int32Min},
    {"-2147483649", Int32Min - 1},
    {"4294967295", 4294967295ll},
    {"4294967296", 4294967296ll},
    {"9223372036854775807", std::numeric_limits<long long>::max()},
    {"9223372036854775808", std::nullopt},  // a number, beyond every range here
    {"99999999999999999999999999", std::nullopt},
    {"", std::nullopt},
    {"+", std::nullopt},
    {"-", std::nullopt},
    {"++3", std::nullopt},
    {"+-3", std::nullopt},
    {"--3", std::nullopt},
    {" 3", std::nullopt},
    {"3 ", std::nullopt},
    {"\t3", std::nullopt},
    {"3\n", std::nullopt},
    {"0x3", std::nullopt},
    {"3e0", std::nullopt},
    {"3.0", std::nullopt},
    {"3.", std::nullopt},
    {"1,000", std::nullopt},
    {"1_000", std::nullopt},
    {"3a", std::nullopt},
    {"\xEF\xBC\x93", std::nullopt},  // a fullwidth three
};

struct TResult {
  int status;
  std::string out;
};

TResult RunGrow(const std::string& args) {
  const std::string out = ::testing::TempDir() + "number_rule_" + std::to_string(getpid());
  const int raw = std::system(("ASAN_OPTIONS=detect_leaks=0 '" QUINDLE_GROW "' " + args + " >'" + out +
                               "' 2>/dev/null </dev/null")
                                  .c_str());
  std::ifstream file(out);
  std::stringstream text;
  text << file.rdbuf();
  std::remove(out.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
}

// The text as one argument of a shell's command line.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// quindle3d's record after one setting option, when the option is taken.
std::optional<TConfiguration> Quindle3d(const std::string& option, const std::string& text) {
  THostOptions options;
  std::string error;
  if (!ParseHostOptions({option, text}, options, error)) return std::nullopt;
  TConfiguration record = DefaultConfiguration();
  std::vector<std::string> warnings;
  ApplySettings(options, record, nullptr, warnings);
  return record;
}

std::optional<long long> Quindle3dSetting(const char* name, const std::string& text) {
  const std::optional<TConfiguration> record = Quindle3d(std::string("--") + name, text);
  if (!record) return std::nullopt;
  return static_cast<long long>(SettingValue(*record, *FindSettingOption(name)));
}

// Where a whole number is read: the range the place takes, and what it read.
struct TPlace {
  const char* name;
  long long low, high;
  std::function<std::optional<long long>(const std::string&)> read;
  bool hexToo = false;  // also takes X's 0x notation of an id
};

const std::vector<TPlace>& WholePlaces() {
  static const std::vector<TPlace> places = {
      {"the rule, into 32 bits", Int32Min, Int32Max,
       [](const std::string& text) -> std::optional<long long> {
         std::int32_t v = 0;
         if (!ParseWhole(text, v)) return std::nullopt;
         return v;
       }},
      {"the Windows command line's /p HANDLE", 1, Int32Max,
       [](const std::string& text) -> std::optional<long long> {
         const TCommandLine line = DecodeCommandLine({"/p", text});
         EXPECT_EQ(line.Mode, TSaverMode::Preview);
         if (!line.PreviewParentValid) return std::nullopt;
         return line.PreviewParent;
       }},
      {"quindle3d --x-count", limits::CountMin, limits::CountMax,
       [](const std::string& text) { return Quindle3dSetting("x-count", text); }},
      {"quindle3d --detail", limits::DetailMin, limits::DetailMax,
       [](const std::string& text) { return Quindle3dSetting("detail", text); }},
      {"quindle3d --fog-density", limits::FogDensityMin, limits::FogDensityMax,
       [](const std::string& text) { return Quindle3dSetting("fog-density", text); }},
      {"quindle3d --delay", 0, static_cast<long long>(THostOptions::MaxDelayMicroseconds),
       [](const std::string& text) -> std::optional<long long> {
         THostOptions options;
         std::string error;
         if (!ParseHostOptions({"--delay", text}, options, error)) return std::nullopt;
         return static_cast<long long>(options.delayMicroseconds);
       }},
      {"quindle3d --window-id", 1, 0xFFFFFFFFll,
       [](const std::string& text) -> std::optional<long long> {
         THostOptions options;
         std::string error;
         if (!ParseHostOptions({"--window-id", text}, options, error)) return std::nullopt;
         return static_cast<long long>(*options.windowId);
       },
       true},
      // The cube grid's target is X * Y * Z: the run's first line shows X.
      {"quindle-grow --size X,3,3", limits::CountMin, limits::CountMax,
       [](const std::string& text) -> std::optional<long long> {
         const TResult r = RunGrow("--grid 1 --separate 0 --size " + Quoted(text + ",3,3"));
         if (r.status != 0) return std::nullopt;
         int grid = -1, target = -1;
         EXPECT_EQ(std::sscanf(r.out.c_str(), "grid %d target %d", &grid, &target), 2) << r.out;
         return target / 9;
       }},
      {"quindle-grow --grid", 0, grid::Chaotic,  // a grid's code; "Random" (4) shows the grid it drew
       [](const std::string& text) -> std::optional<long long> {
         const TResult r = RunGrow("--size 3,3,3 --grid " + Quoted(text));
         if (r.status != 0) return std::nullopt;
         int grid = -1;
         EXPECT_EQ(std::sscanf(r.out.c_str(), "grid %d", &grid), 1) << r.out;
         return grid;
       }},
  };
  return places;
}

TEST(NumberRule, AWholeNumberMeansTheSameWhereverItIsTyped) {
  for (const TPlace& place : WholePlaces()) {
    for (const TNumberCase& c : WholeNumbers) {
      SCOPED_TRACE(std::string(place.name) + " '" + c.text + "'");
      std::optional<long long> expected;
      if (c.value && *c.value >= place.low && *c.value <= place.high) expected = c.value;
      if (place.hexToo && c.text == "0x3") expected = 3;
      EXPECT_EQ(place.read(c.text), expected);
    }
  }
}

// The seed is 64 bits without a sign: the same text, the same structure;
// one the rule refuses is refused.
TEST(NumberRule, QuindleGrowsSeedIsTheSameNumberAsTyped) {
  const std::string run = " --grid 1 --size 3,3,3";
  const std::string seven = RunGrow("--seed 7" + run).out, most = RunGrow("--seed 18446744073709551615" + run).out;
  ASSERT_FALSE(seven.empty());
  EXPECT_NE(seven, most);
  const struct {
    const char* text;
    const std::string* same;  // null: refused
  } cases[] = {
      {"+7", &seven}, {"07", &seven}, {"000000000000000000000000007", &seven},
      {"18446744073709551615", &most}, {"18446744073709551616", nullptr},
      {"-7", nullptr}, {"0x7", nullptr}, {"7 ", nullptr}, {"7e0", nullptr}, {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const TResult r = RunGrow("--seed " + Quoted(c.text) + run);
    if (!c.same) {
      EXPECT_EQ(r.status, 2);
      continue;
    }
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, *c.same);
  }
}

TEST(NumberRule, WholeNumbersAtTheEdgesOfTheirTypes) {
  std::int64_t s = 0;
  EXPECT_TRUE(ParseWhole("-9223372036854775808", s));
  EXPECT_EQ(s, std::numeric_limits<std::int64_t>::min());
  EXPECT_FALSE(ParseWhole("-9223372036854775809", s));
  EXPECT_FALSE(ParseWhole("9223372036854775808", s));
  std::uint64_t u = 0;
  EXPECT_TRUE(ParseWhole("18446744073709551615", u));
  EXPECT_EQ(u, std::numeric_limits<std::uint64_t>::max());
  EXPECT_FALSE(ParseWhole("18446744073709551616", u));
  EXPECT_FALSE(ParseWhole("-1", u));
  EXPECT_TRUE(ParseWhole("-0", u));
  EXPECT_EQ(u, 0u);
  std::uint8_t b = 9;
  EXPECT_FALSE(ParseWhole("256", b));
  EXPECT_FALSE(ParseWhole("-1", b));
  EXPECT_EQ(b, 9) << "a refused text leaves the value alone";
  // A range entirely above or below zero.
  int n = 0;
  EXPECT_FALSE(ParseWhole("-4", -3, -1, n));
  EXPECT_TRUE(ParseWhole("-3", -3, -1, n));
  EXPECT_EQ(n, -3);
  EXPECT_FALSE(ParseWhole("0", -3, -1, n));
  EXPECT_FALSE(ParseWhole("-5", 2, 9, n));
}

// Decimal numbers: the same rule with one point.
const struct TDecimalCase {
  const char* text;
  std::optional<double> value;
} Decimals[] = {
    {"0.25", 0.25}, {"+0.25", 0.25}, {".25", 0.25}, {"00.250", 0.25}, {"-0.25", -0.25}, {"1.", 1.0},
    {"1", 1.0}, {"0", 0.0}, {"-0.0", 0.0}, {"1.01", 1.01}, {"0.333", 0.333}, {"0.2", 0.2},
    {"0.25 ", std::nullopt}, {" 0.25", std::nullopt}, {"2.5e-1", std::nullopt}, {"0x0.4p0", std::nullopt},
    {"nan", std::nullopt}, {"inf", std::nullopt}, {".", std::nullopt}, {"+.", std::nullopt},
    {"0..25", std::nullopt}, {"0.2.5", std::nullopt}, {"0,25", std::nullopt}, {"", std::nullopt},
    {"++0.25", std::nullopt},
};

TEST(NumberRule, ADecimalNumberMeansTheSameWhereverItIsTyped) {
  for (const TDecimalCase& c : Decimals) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    double v = 7;
    ASSERT_EQ(ParseDecimal(c.text, -10, 10, v), c.value.has_value());
    EXPECT_EQ(v, c.value.value_or(7));
    if (v == 0) {
      EXPECT_FALSE(std::signbit(v)) << "no negative zero";
    }

    const bool inRange = c.value && *c.value >= 0 && *c.value <= 1;
    const std::optional<TConfiguration> record = Quindle3d("--node-size", c.text);
    ASSERT_EQ(record.has_value(), inRange);
    if (record) {
      EXPECT_EQ(record->NodeSize, *c.value);
      EXPECT_FALSE(std::signbit(record->NodeSize));
    }
    // quindle-grow takes the dialog's hundredths only.
    const bool hundredths = inRange && std::fabs(*c.value * 100 - std::round(*c.value * 100)) < 1e-9;
    EXPECT_EQ(RunGrow("--node-size " + Quoted(c.text) + " --help").status, hundredths ? 0 : 2);
  }
}

}  // namespace
}  // namespace quindle
