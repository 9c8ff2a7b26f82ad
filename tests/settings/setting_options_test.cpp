// The table of settings against the record it describes: every setting of
// the record is one row, each row writes its own field and no other byte,
// its default is the default record's, its range, step and choices are
// ones a control can offer; the words of the lists of kinds; and the
// monitors' ways, stored, listed and typed.
#include "settings/setting_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "settings/config_record.h"
#include "settings/kinds.h"
#include "settings/monitors.h"
#include "settings/on_battery.h"

namespace quindle {
namespace {

// A value of the row other than its default.
double OtherValue(const TSettingOption& o) {
  switch (o.kind) {
    case TValueKind::Integer:
    case TValueKind::Real:
      return o.fallback == o.high ? o.low : o.high;
    case TValueKind::Choice:
      return o.choices[0].code == o.fallback ? o.choices[1].code : o.choices[0].code;
    case TValueKind::Color:
      return 0x563412;
    case TValueKind::Switch:
      return 1 - o.fallback;
  }
  return 0;
}

TEST(SettingTable, EveryDefaultIsTheDefaultRecordsValue) {
  const TConfiguration defaults = DefaultConfiguration();
  for (const TSettingOption& o : SettingOptions()) {
    SCOPED_TRACE(o.name);
    EXPECT_EQ(SettingValue(defaults, o), o.fallback);
  }
}

// Each row changes its own field's bytes and no other; together with the
// three filler bytes after each one-byte field they are the whole record
// before Reserved, each byte once: no setting of the record lacks its row.
TEST(SettingTable, TheRowsWriteEveryFieldOfTheRecordEachByteOnce) {
  const TConfiguration defaults = DefaultConfiguration();
  const auto* before = reinterpret_cast<const unsigned char*>(&defaults);
  std::vector<int> owners(ConfigurationSize, 0);
  for (const TSettingOption& o : SettingOptions()) {
    SCOPED_TRACE(o.name);
    TConfiguration r = defaults;
    SetSetting(r, o, OtherValue(o));
    EXPECT_EQ(SettingValue(r, o), OtherValue(o));
    if (o.field.beside) {
      // Stored beside the record: the process-wide value, no byte of it.
      EXPECT_EQ(std::memcmp(&r, &defaults, sizeof r), 0);
      EXPECT_EQ(static_cast<double>(*o.field.beside), OtherValue(o));
      EXPECT_EQ(SettingValue(DefaultConfiguration(), o), OtherValue(o)) << "whatever the record";
      SetSetting(r, o, o.fallback);
      continue;
    }
    // The field's bytes: those that change when every bit of it is set.
    TConfiguration ones = defaults, zeros = defaults;
    const TRecordField& f = o.field;
    if (f.byte) ones.*f.byte = 0xFF, zeros.*f.byte = 0;
    if (f.integer) ones.*f.integer = -1, zeros.*f.integer = 0;
    if (f.color) ones.*f.color = 0xFFFFFFFF, zeros.*f.color = 0;
    if (f.real) std::memset(&(ones.*f.real), 0xFF, sizeof(double)), zeros.*f.real = 0;
    const auto* a = reinterpret_cast<const unsigned char*>(&ones);
    const auto* b = reinterpret_cast<const unsigned char*>(&zeros);
    const auto* written = reinterpret_cast<const unsigned char*>(&r);
    std::size_t first = ConfigurationSize, size = 0;
    for (std::size_t i = 0; i < ConfigurationSize; ++i) {
      if (a[i] == b[i]) {
        EXPECT_EQ(written[i], before[i]) << "byte " << i << " is not the field's";
        continue;
      }
      if (first == ConfigurationSize) first = i;
      ++size;
      ++owners[i];
    }
    ASSERT_EQ(size, f.byte ? 1u : f.real ? 8u : 4u);
    if (f.byte)
      for (std::size_t i = first + 1; i < first + 4; ++i) ++owners[i];
  }
  for (std::size_t i = 0; i < offsetof(TConfiguration, Reserved); ++i) EXPECT_EQ(owners[i], 1) << "byte " << i;
  for (std::size_t i = offsetof(TConfiguration, Reserved); i < ConfigurationSize; ++i) EXPECT_EQ(owners[i], 0);
}

// What a control needs: a range with the default on one of its steps, a
// choice for the default, the dialog's words.
TEST(SettingTable, EveryRowIsOneAControlCanShow) {
  std::set<std::string> names, words;
  for (const TSettingOption& o : SettingOptions()) {
    SCOPED_TRACE(o.name);
    EXPECT_TRUE(names.insert(o.name).second) << "a name once";
    EXPECT_STRNE(o.dialogLabel, "");
    EXPECT_TRUE(words.insert(ShownLabel(o.dialogLabel)).second) << "the dialog's words once";
    EXPECT_TRUE(!o.dialogInverted || o.kind == TValueKind::Switch);
    EXPECT_EQ(FindSettingOption(o.name), &o);
    switch (o.kind) {
      case TValueKind::Integer:
      case TValueKind::Real: {
        ASSERT_GT(o.step, 0);
        ASSERT_LT(o.low, o.high);
        EXPECT_STRNE(o.unit, "");
        const double steps = (o.high - o.low) / o.step, at = (o.fallback - o.low) / o.step;
        EXPECT_NEAR(steps, std::round(steps), 1e-9);
        EXPECT_NEAR(at, std::round(at), 1e-9) << "the default is on a step";
        EXPECT_GE(o.fallback, o.low);
        EXPECT_LE(o.fallback, o.high);
        if (o.kind == TValueKind::Integer) {
          EXPECT_EQ(o.step, 1);
        }
        break;
      }
      case TValueKind::Choice: {
        int defaults = 0;
        for (int i = 0; i < o.choiceCount; ++i) defaults += o.choices[i].code == o.fallback;
        EXPECT_EQ(defaults, 1);
        break;
      }
      case TValueKind::Color:
      case TValueKind::Switch:
        break;
    }
  }
}

// The Unix hosts take every row but the Windows saver's own, by its name,
// and a switch by no-NAME too; nothing else.
TEST(SettingTable, CommandLineNames) {
  for (const TSettingOption& o : SettingOptions()) {
    SCOPED_TRACE(o.name);
    double value = -1;
    EXPECT_EQ(CommandLineSetting(o.name, value), o.commandLine ? &o : nullptr);
    if (o.commandLine) {
      EXPECT_EQ(value, 1);
    }
    value = -1;
    const bool negated = o.commandLine && o.kind == TValueKind::Switch;
    EXPECT_EQ(CommandLineSetting(std::string("no-") + o.name, value), negated ? &o : nullptr);
    if (negated) {
      EXPECT_EQ(value, 0);
    }
  }
  const std::set<std::string> windowsOnly = {"clear-screen", "save-wallpaper", "ignore-mouse"};
  for (const TSettingOption& o : SettingOptions()) EXPECT_EQ(o.commandLine, windowsOnly.count(o.name) == 0) << o.name;
  double value;
  for (const char* name : {"", "no-", "X-count", "x-count ", "no-x-count", "no-no-fog", "nofog", "-fog"})
    EXPECT_EQ(CommandLineSetting(name, value), nullptr) << name;
}

// Each list gives its own choices, also two lists of the same rows; a
// choice carries the kind's keyword, code and label, "random" last.
TEST(SettingTable, EachListGivesItsOwnChoices) {
  const TKind rows[] = {GridTypes[3], GridTypes[1]};
  const TKindList two{{rows, 2}, -1};
  const std::vector<TChoice> all = ChoicesOf(GridTypes), some = ChoicesOf(two);
  ASSERT_EQ(all.size(), GridTypes.Count + 1);
  for (std::size_t i = 0; i < GridTypes.Count; ++i) {
    EXPECT_STREQ(all[i].name, GridTypes[i].Keyword);
    EXPECT_STREQ(all[i].label, GridTypes[i].Label);
    EXPECT_EQ(all[i].code, GridTypes[i].Code);
  }
  EXPECT_STREQ(all.back().name, "random");
  EXPECT_STREQ(all.back().label, "Random");
  EXPECT_EQ(all.back().code, grid::Random);
  ASSERT_EQ(some.size(), 2u);
  EXPECT_STREQ(some[0].name, "chaotic");
  EXPECT_EQ(some[0].code, grid::Chaotic);
  EXPECT_STREQ(some[1].name, "cubic");
  EXPECT_EQ(ChoicesOf(ColorModes).size(), ColorModes.Count) << "no Random colour mode";
}

TEST(KindWords, ShownLabelsLoseTheirAcceleratorMark) {
  const struct {
    const char* label;
    const char* shown;
  } cases[] = {
      {"&Random per Node", "Random per Node"}, {"Lin&ks Type:", "Links Type:"}, {"Fish && Chips", "Fish & Chips"},
      {"no mark", "no mark"}, {"end&", "end"}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ShownLabel(c.label), c.shown) << c.label;
}

// Keywords are command-line words: lower case, no blanks, each once in its
// list, none the word of "Random".
TEST(KindWords, KeywordsAreOneWordEachOnce) {
  for (const TKindList* list : {&GridTypes, &NodeShapes, &LinkKinds, &ColorModes}) {
    std::set<std::string> seen;
    for (const TKind& kind : *list) {
      SCOPED_TRACE(kind.Keyword);
      EXPECT_TRUE(seen.insert(kind.Keyword).second);
      for (const char* c = kind.Keyword; *c; ++c) EXPECT_TRUE((*c >= 'a' && *c <= 'z') || *c == '-') << *c;
      if (list->RandomCode >= 0) {
        EXPECT_STRNE(kind.Keyword, RandomKeyword);
      }
    }
  }
}

// Each way read back from its stored code, its list position and its
// keyword; anything else is the default (codes, positions) or refused
// (keywords), so that a hostile registry value or a mistyped option never
// names a way.
TEST(MonitorsWays, EachWayReadsBackFromItsCodePositionAndKeyword) {
  std::set<std::string> labels, keywords;
  for (const TMonitorsRow& row : MonitorsWays) {
    SCOPED_TRACE(row.Label);
    labels.insert(row.Label);
    keywords.insert(row.Keyword);
    EXPECT_EQ(MonitorsWayOf(static_cast<std::uint32_t>(row.Way)), row.Way);
    EXPECT_EQ(MonitorsWayAt(MonitorsPosition(row.Way)), row.Way);
    EXPECT_STREQ(MonitorsLabel(row.Way), row.Label);
    TMonitorsWay named = row.Way == TMonitorsWay::Each ? TMonitorsWay::Across : TMonitorsWay::Each;
    EXPECT_TRUE(MonitorsWayNamed(row.Keyword, named));
    EXPECT_EQ(named, row.Way);
  }
  EXPECT_EQ(labels.size(), MonitorsWayCount);
  EXPECT_EQ(keywords.size(), MonitorsWayCount);
  EXPECT_EQ(static_cast<std::uint32_t>(MonitorsWays[0].Way), 0u) << "the list in the order of the codes";

  for (std::uint32_t stored : {3u, 0x80000000u, 0xFFFFFFFFu}) EXPECT_EQ(MonitorsWayOf(stored), defaults::Monitors);
  for (int position : {-1, 3, 1 << 30}) EXPECT_EQ(MonitorsWayAt(position), defaults::Monitors);
  for (const char* text : {"", "Each", "each ", "mirror", "1"}) {
    TMonitorsWay way = TMonitorsWay::Across;
    EXPECT_FALSE(MonitorsWayNamed(text, way)) << text;
    EXPECT_EQ(way, TMonitorsWay::Across);
  }
}

// The same for the choices on battery; the table's row carries them with
// their stored codes, and an unknown code through the row is the default.
TEST(OnBatteryChoices, EachReadsBackFromItsCodeAndKeywordThroughTheTable) {
  const TSettingOption* row = FindSettingOption("on-battery");
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->choiceCount, static_cast<int>(OnBatteryChoiceCount));
  EXPECT_TRUE(row->commandLine);
  TConfiguration record = DefaultConfiguration();
  for (std::size_t i = 0; i < OnBatteryChoiceCount; ++i) {
    const TOnBatteryRow& c = OnBatteryChoices[i];
    SCOPED_TRACE(c.Label);
    EXPECT_EQ(static_cast<std::uint32_t>(c.Choice), i) << "the list in the order of the codes";
    EXPECT_EQ(OnBatteryOf(static_cast<std::uint32_t>(c.Choice)), c.Choice);
    EXPECT_STREQ(OnBatteryLabel(c.Choice), c.Label);
    EXPECT_STREQ(OnBatteryKeyword(c.Choice), c.Keyword);
    EXPECT_STREQ(row->choices[i].name, c.Keyword);
    EXPECT_STREQ(row->choices[i].label, c.Label);
    double value = -1;
    ASSERT_TRUE(ParseSettingValue(*row, c.Keyword, value));
    SetSetting(record, *row, value);
    EXPECT_EQ(OnBatteryChoice, c.Choice);
  }
  SetSetting(record, *row, 7);
  EXPECT_EQ(OnBatteryChoice, defaults::OnBattery);
  for (std::uint32_t stored : {3u, 0x01000000u, 0xFFFFFFFFu}) EXPECT_EQ(OnBatteryOf(stored), TOnBattery::Usual);
  for (const char* text : {"", "Black", "black ", "battery", "2"}) {
    TOnBattery choice = TOnBattery::Slower;
    EXPECT_FALSE(OnBatteryNamed(text, choice)) << text;
    EXPECT_EQ(choice, TOnBattery::Slower);
    double value;
    EXPECT_FALSE(ParseSettingValue(*row, text, value)) << text;
  }
}

// Slower stretches every phase alike: a step of each kind (its busy time,
// its own wait) takes 1 / SlowerBusyShare times as long, rest included, as
// it does under Run as usual; the hold's ticks, mostly wait, too, not only
// the growth's nodes. Never a rest for a clock that went back or jumped.
TEST(OnBatteryChoices, SlowerStretchesEveryPhaseByTheSameFactor) {
  struct TCase {
    const char* step;
    double busy, wait;  // seconds
  } cases[] = {
      {"a node", 0.004, 0},
      {"a hold tick", 0.0005, 0.100},
      {"a pair of wipe rows", 0.0002, 0.001},
      {"a growth step that found no place", 0.0001, 0},
  };
  for (const TCase& c : cases) {
    const double usual = c.busy + c.wait;
    const double slower = c.busy + SlowerRest(c.busy, c.wait) + c.wait;
    EXPECT_NEAR(slower / usual, 1 / SlowerBusyShare, 1e-9) << c.step;
  }
  EXPECT_DOUBLE_EQ(SlowerRest(0.004), 0.012);
  for (double bad : {0.0, -0.5, 5.0, 1e300}) {
    EXPECT_EQ(SlowerRest(bad), 0) << bad;
    EXPECT_NEAR(SlowerRest(bad, 0.1), 0.3, 1e-9) << bad << ": the wait still counts";
  }
  EXPECT_EQ(SlowerRest(0.004, -1), 0.012) << "a negative wait is none";
  EXPECT_EQ(OnBatteryInEffect(TOnBattery::Black, false), TOnBattery::Usual);
  EXPECT_EQ(OnBatteryInEffect(TOnBattery::Black, true), TOnBattery::Black);
}

// The watch reads the power state at its first question and then once a
// poll, follows it both ways, takes a notification at once, and never reads
// under Run as usual.
TEST(OnBatteryChoices, TheWatchFollowsThePowerSourceAtMostOnceAPoll) {
  bool battery = false;
  int reads = 0;
  TBatteryWatch watch(TOnBattery::Black, [&] { return ++reads, battery; }, 1.0);
  EXPECT_EQ(watch.At(10.0), TOnBattery::Usual);
  EXPECT_EQ(reads, 1);
  battery = true;  // the plug pulled
  EXPECT_EQ(watch.At(10.5), TOnBattery::Usual) << "not before the poll is due";
  EXPECT_EQ(watch.At(11.0), TOnBattery::Black);
  EXPECT_EQ(reads, 2);
  battery = false;  // put back, and the system says so
  watch.Changed();
  EXPECT_EQ(watch.At(11.1), TOnBattery::Usual);
  battery = true;
  EXPECT_EQ(watch.At(5.0), TOnBattery::Black) << "a clock that went back reads again";

  int usualReads = 0;
  TBatteryWatch usual(TOnBattery::Usual, [&] { return ++usualReads, true; }, 1.0);
  EXPECT_EQ(usual.At(0), TOnBattery::Usual);
  EXPECT_EQ(usual.At(5), TOnBattery::Usual);
  EXPECT_EQ(usualReads, 0);
  TBatteryWatch unread(TOnBattery::Slower, nullptr, 1.0);
  EXPECT_EQ(unread.At(0), TOnBattery::Usual) << "no reader: mains";
}

// Slower's rests come after a display frame's worth of steps, not
// after each: nodes of 2 ms run on (as usual, sharing the host's
// presenting) until they owe SlowerOwedBeforeRest, then rest three times
// what they owe; a hold tick, its wait longer than that, rests at once; the
// host's own sleeps are no work but keep what is owed (the waits in it); a
// gap of over a second is none.
TEST(OnBatteryChoices, SlowerRestsAfterABurstOfSteps) {
  TBatteryWatch slower(TOnBattery::Slower, [] { return true; }, 1.0);
  double now = 100.0;
  slower.Rested(now);
  int steps = 0;
  do {
    now += 0.002;
    ++steps;
  } while (!slower.StepTaken(now, 0));
  const int nodes = static_cast<int>(std::ceil(SlowerOwedBeforeRest / 0.002 - 1e-9));
  EXPECT_GT(nodes, 1);
  EXPECT_EQ(steps, nodes);
  EXPECT_NEAR(slower.RestOwed(now + 0.001), 3 * (nodes * 0.002 + 0.001), 1e-9)
      << "the presenting waited for after the last step counts";
  slower.Rested(now += 0.057);

  EXPECT_TRUE(slower.StepTaken(now += 0.0005, 0.1)) << "a hold tick";
  EXPECT_NEAR(slower.RestOwed(now), 3 * 0.1005, 1e-9);
  slower.Rested(now += 0.3015);

  // Wipe rows: 0.2 ms each and a 1 ms wait, slept by the host in between.
  steps = 0;
  do {
    now += 0.0002;
    ++steps;
    if (slower.StepTaken(now, 0.001)) break;
    slower.Slept(now += 0.001);
  } while (steps < 100);
  const int rows = static_cast<int>(std::ceil(SlowerOwedBeforeRest / 0.0012 - 1e-9));
  EXPECT_EQ(steps, rows) << "rows and their waits";
  EXPECT_NEAR(slower.RestOwed(now), 3 * rows * 0.0012, 1e-9);
  slower.Rested(now);

  EXPECT_FALSE(slower.StepTaken(now + 2.0, 0)) << "a second and more since the last rest is a gap, not a step";
  EXPECT_EQ(slower.RestOwed(now + 2.0), 0);
}

}  // namespace
}  // namespace quindle
