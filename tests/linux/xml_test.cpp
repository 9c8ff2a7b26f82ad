// The settings dialog's description (linux/quindle3d.xml) against the
// option table, both ways: every value a control of the dialog can write is
// accepted by the parser with the meaning the control shows, and every
// setting the parser takes has its control, with the same range and default.
// The dialog writes no argument for a control at its default, and a check
// box writes only one of arg-set and arg-unset; so what runs is what the
// dialog shows only when no value comes from elsewhere (a record).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "linux/options.h"
#include "settings/config_record.h"
#include "settings/record_file.h"
#include "tests/linux/xml_elements.h"

namespace quindle {
namespace {

const TSettingOption* Find(const std::string& name) {
  for (const TSettingOption& o : SettingOptions())
    if (name == o.name) return &o;
  return nullptr;
}

// Stands in for the display's XParseColor: #RRGGBB only.
std::optional<ColorRef> HexColor(const std::string& text) {
  unsigned r, g, b;
  char end;
  if (text.size() != 7 || std::sscanf(text.c_str(), "#%2x%2x%2x%c", &r, &g, &b, &end) != 3) return std::nullopt;
  return static_cast<ColorRef>(r | g << 8 | b << 16);
}

class DialogDescription : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream file(QUINDLE_XML);
    ASSERT_TRUE(file) << QUINDLE_XML;
    std::stringstream text;
    text << file.rdbuf();
    elements = ReadElements(text.str());
    ASSERT_FALSE(elements.empty());
  }

  // The dialog's command line: the <command> arguments, then the control's.
  // True when it parses; record then holds the settings over the defaults.
  bool Accepts(const std::string& controlArgs, TConfiguration& record, std::string& error) {
    std::vector<std::string> args = {"--root"};
    for (const std::string& w : Words(controlArgs)) args.push_back(w);
    THostOptions options;
    if (!ParseHostOptions(args, options, error)) return false;
    // A program's start: the default record, and the default of the
    // choice stored beside it (process-wide, not in the record).
    record = DefaultConfiguration();
    OnBatteryChoice = defaults::OnBattery;
    std::vector<std::string> warnings;
    ApplySettings(options, record, HexColor, warnings);
    return warnings.empty();
  }

  // The host's options a control writes, parsed from its arguments.
  bool AcceptsHost(const std::string& controlArgs, THostOptions& options, std::string& error) {
    std::vector<std::string> args = {"--root"};
    for (const std::string& w : Words(controlArgs)) args.push_back(w);
    return ParseHostOptions(args, options, error);
  }

  std::vector<Element> elements;
};

TEST_F(DialogDescription, NamesTheProgramAndRunsItOnTheRoot) {
  ASSERT_EQ(elements[0].name, "screensaver");
  EXPECT_EQ(elements[0].attributes["name"], "quindle3d");
  EXPECT_EQ(elements[0].attributes["gl"], "yes") << "a GL hack: the daemon gives it a GL visual";
  EXPECT_FALSE(elements[0].attributes["_label"].empty());
  int commands = 0, descriptions = 0;
  for (Element& e : elements) {
    if (e.name == "command") {
      ++commands;
      EXPECT_EQ(e.attributes["arg"], "--root");
    }
    if (e.name == "_description") {
      ++descriptions;
      EXPECT_GT(Words(e.text).size(), 20u) << e.text;
    }
  }
  EXPECT_EQ(commands, 1);
  EXPECT_EQ(descriptions, 1);
}

// Every slider writes whole numbers (or, with a point in its range, numbers
// of three decimals) from low to high; every one of them is accepted and
// stored as shown.
TEST_F(DialogDescription, EverySliderValueIsAcceptedAsShown) {
  int sliders = 0;
  for (Element& e : elements) {
    if (e.name != "number") continue;
    ++sliders;
    SCOPED_TRACE(e.attributes["id"]);
    const std::vector<std::string> arg = Words(e.attributes["arg"]);
    ASSERT_EQ(arg.size(), 2u);
    ASSERT_EQ(arg[1], "%");
    if (arg[0] == "--delay") {
      // The pace: xscreensaver's inverted slider (right is fast, a short
      // delay), inside the option's range, at no delay by default.
      EXPECT_EQ(e.attributes["convert"], "invert");
      EXPECT_EQ(e.attributes["_high-label"], "Fast");
      const long low = std::stol(e.attributes["low"]), high = std::stol(e.attributes["high"]);
      EXPECT_EQ(low, 0);
      EXPECT_LE(high, static_cast<long>(THostOptions::MaxDelayMicroseconds));
      EXPECT_EQ(std::stol(e.attributes["default"]), 0);
      for (long value = low; value <= high; value += (high - low) / 1000) {
        THostOptions options;
        std::string error;
        ASSERT_TRUE(AcceptsHost("--delay " + std::to_string(value), options, error)) << error;
        ASSERT_EQ(options.delayMicroseconds, static_cast<unsigned long>(value));
      }
      continue;
    }
    const TSettingOption* o = Find(arg[0].substr(2));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(arg[0], "--" + std::string(o->name));
    const bool real = e.attributes["low"].find('.') != std::string::npos;
    ASSERT_EQ(o->kind, real ? TValueKind::Real : TValueKind::Integer);
    EXPECT_EQ(std::stod(e.attributes["low"]), o->low);
    EXPECT_EQ(std::stod(e.attributes["high"]), o->high);
    EXPECT_EQ(std::stod(e.attributes["default"]), o->fallback);
    const int steps = real ? static_cast<int>(std::lround((o->high - o->low) * 1000)) : static_cast<int>(o->high - o->low);
    for (int k = 0; k <= steps; ++k) {
      const double value = real ? o->low + k / 1000.0 : o->low + k;
      char text[32];
      std::snprintf(text, sizeof text, real ? "%.3f" : "%.0f", value);
      std::string args = e.attributes["arg"];
      args.replace(args.find('%'), 1, text);
      TConfiguration record;
      std::string error;
      ASSERT_TRUE(Accepts(args, record, error)) << args << ": " << error;
      ASSERT_NEAR(SettingValue(record, *o), value, 1e-9) << args;
    }
  }
  EXPECT_GT(sliders, 0);
}

// A check box writes its switch when it differs from the default: --name
// for one that is off by default, --no-name for one that is on.
TEST_F(DialogDescription, EveryCheckBoxFlipsItsSettingFromTheDefault) {
  for (Element& e : elements) {
    if (e.name != "boolean") continue;
    SCOPED_TRACE(e.attributes["id"]);
    const bool set = e.attributes.count("arg-set") > 0;
    ASSERT_NE(set, e.attributes.count("arg-unset") > 0) << "one of arg-set and arg-unset";
    const std::string arg = set ? e.attributes["arg-set"] : e.attributes["arg-unset"];
    const std::string name = set ? arg.substr(2) : arg.substr(5);
    ASSERT_EQ(arg, (set ? "--" : "--no-") + name);
    if (name == "fps") {
      EXPECT_EQ(e.attributes["_label"], "Show frame rate");
      ASSERT_TRUE(set) << "off by default";
      THostOptions options;
      std::string error;
      ASSERT_TRUE(AcceptsHost(arg, options, error)) << error;
      EXPECT_TRUE(options.fps);
      continue;
    }
    const TSettingOption* o = Find(name);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->kind, TValueKind::Switch);
    EXPECT_EQ(o->fallback, set ? 0 : 1) << "the box shows the default when unchanged";
    TConfiguration record;
    std::string error;
    ASSERT_TRUE(Accepts(arg, record, error)) << error;
    EXPECT_EQ(SettingValue(record, *o), set ? 1 : 0);
  }
}

// A list offers every choice once; the default is the item that writes
// nothing, and every other item writes a choice the parser takes as its own.
TEST_F(DialogDescription, EveryListOffersEachChoiceOnceWithTheDefaultWritingNothing) {
  std::map<int, std::vector<const Element*>> lists;
  for (const Element& e : elements)
    if (e.name == "option") lists[e.select].push_back(&e);
  ASSERT_EQ(lists.count(-1), 0u) << "an <option> outside a <select>";
  for (const auto& [select, items] : lists) {
    SCOPED_TRACE(elements[static_cast<std::size_t>(select)].attributes["id"]);
    if (elements[static_cast<std::size_t>(select)].attributes["id"] == "monitors") {
      // A host option's list: each item is a way the parser takes, the
      // silent one its default.
      int silent = 0;
      for (const Element* item : items) {
        THostOptions o;
        o.monitors = TMonitorsWay::PrimaryOnly;
        std::string error;
        if (item->attributes.count("arg-set") == 0) {
          ++silent;
          EXPECT_EQ(item->attributes.at("id"), "each") << "the item that writes nothing is the default";
          continue;
        }
        EXPECT_EQ(item->attributes.at("arg-set"), "--monitors " + item->attributes.at("id"));
        EXPECT_TRUE(ParseHostOptions(Words(item->attributes.at("arg-set")), o, error)) << error;
      }
      EXPECT_EQ(silent, 1);
      EXPECT_EQ(items.size(), 3u);
      continue;
    }
    const TSettingOption* o = Find(elements[static_cast<std::size_t>(select)].attributes["id"]);
    ASSERT_NE(o, nullptr) << "a list's id is its option's name";
    ASSERT_EQ(o->kind, TValueKind::Choice);
    std::set<std::string> offered;
    int silent = 0;
    for (const Element* item : items) {
      const std::string id = item->attributes.at("id");
      EXPECT_TRUE(offered.insert(id).second) << id << " twice";
      const TChoice* choice = nullptr;
      for (int i = 0; i < o->choiceCount; ++i)
        if (id == o->choices[i].name) choice = &o->choices[i];
      ASSERT_NE(choice, nullptr) << id << " is no choice of --" << o->name;
      if (item->attributes.count("arg-set") == 0) {
        ++silent;
        EXPECT_EQ(choice->code, o->fallback) << id << " writes nothing, so it must be the default";
        continue;
      }
      const std::string arg = item->attributes.at("arg-set");
      EXPECT_EQ(arg, "--" + std::string(o->name) + " " + id);
      TConfiguration record;
      std::string error;
      ASSERT_TRUE(Accepts(arg, record, error)) << error;
      EXPECT_EQ(SettingValue(record, *o), choice->code) << arg;
    }
    EXPECT_EQ(silent, 1);
    EXPECT_EQ(offered.size(), static_cast<std::size_t>(o->choiceCount));
  }
}

TEST_F(DialogDescription, TheColourFieldWritesItsOption) {
  int fields = 0;
  for (Element& e : elements) {
    if (e.name != "string" && e.name != "file") continue;
    ++fields;
    SCOPED_TRACE(e.attributes["id"]);
    const std::vector<std::string> arg = Words(e.attributes["arg"]);
    ASSERT_EQ(arg.size(), 2u);
    EXPECT_EQ(arg[1], "%");
    THostOptions options;
    std::string error;
    ASSERT_EQ(e.name, "string") << "a file control: the dialog offers no settings record";
    {
      const TSettingOption* o = Find(arg[0].substr(2));
      ASSERT_NE(o, nullptr);
      EXPECT_EQ(o->kind, TValueKind::Color);
      // The field starts empty (the dialog shows no default for text), so
      // its label names the colour that an empty field leaves.
      const auto c = static_cast<ColorRef>(o->fallback);
      char fallback[8];
      std::snprintf(fallback, sizeof fallback, "#%02X%02X%02X", static_cast<unsigned>(c & 0xFF),
                    static_cast<unsigned>((c >> 8) & 0xFF), static_cast<unsigned>((c >> 16) & 0xFF));
      EXPECT_NE(e.attributes["_label"].find(fallback), std::string::npos) << e.attributes["_label"];
      TConfiguration record;
      ASSERT_TRUE(Accepts(arg[0] + " #20A0FF", record, error)) << error;
      EXPECT_EQ(SettingValue(record, *o), 0xFFA020);
    }
  }
  EXPECT_EQ(fields, 1);
}

// The other way: nothing the parser takes is missing from the dialog, but
// for the options a dialog has no use for.
TEST_F(DialogDescription, EveryOptionOfTheParserHasItsControl) {
  std::set<std::string> inDialog;
  for (Element& e : elements) {
    for (const char* key : {"arg", "arg-set", "arg-unset"}) {
      if (!e.attributes.count(key)) continue;
      const std::vector<std::string> words = Words(e.attributes[key]);
      std::string name = words.at(0).substr(2);
      if (std::string(key) == "arg-unset") name = name.substr(3);  // --no-NAME
      inDialog.insert(name);
    }
    if (e.name == "select") inDialog.insert(e.attributes["id"]);
  }
  for (const TSettingOption& o : SettingOptions())
    EXPECT_EQ(inDialog.count(o.name), o.commandLine ? 1u : 0u) << "--" << o.name;
  // The preview appends --window-id itself; xscreensaver adds --window,
  // --install, --visual, --mono and --pair where it wants them; a record
  // would win over every control at its default (the dialog writes nothing
  // for those), so it is for a command line only; the rest is for a terminal.
  const std::set<std::string> notForTheDialog = {"window-id", "window", "geometry", "visual", "install", "mono",
                                                 "pair",      "no-fps", "display",  "record", "verbose", "help",
                                                 "version"};
  for (const char* name : HostOptionNames())
    EXPECT_NE(inDialog.count(name) == 1, notForTheDialog.count(name) == 1) << "--" << name;
}


// What runs is what the dialog shows. Each control is put in each state it
// can show (a slider at its ends, its default and between; each item of a
// list; a box on and off; the colour field empty and filled) with every
// other control at its default, and the command line the dialog writes for
// that (nothing for a control at its default) is run through the parser:
// without a record, every setting is then what its control shows. No
// control writes a record, since with one the controls at their defaults
// would show what does not run; a record given on a command line by hand
// is the starting point that the options given apply over: what a control
// writes wins over it, and what no control writes is the record's.
TEST_F(DialogDescription, WhatRunsIsWhatTheDialogShows) {
  struct State {
    std::string args;  // what the dialog writes for it
    double shown;      // the value the control shows: the setting's as stored, fps 0 / 1, the delay
  };
  struct Control {
    std::string option;  // the option it stands for
    std::vector<State> states;
  };
  std::vector<Control> controls;
  std::map<int, std::size_t> lists;  // a <select>'s index: its control
  for (std::size_t i = 0; i < elements.size(); ++i) {
    Element& e = elements[i];
    for (const char* key : {"arg", "arg-set", "arg-unset"}) {
      if (e.attributes.count(key)) {
        EXPECT_EQ(e.attributes[key].find("--record"), std::string::npos) << e.attributes[key];
      }
    }
    EXPECT_NE(e.name, "file");
    if (e.name == "number") {
      const std::string arg = e.attributes["arg"];
      const bool real = e.attributes["low"].find('.') != std::string::npos;
      const double low = std::stod(e.attributes["low"]), high = std::stod(e.attributes["high"]),
                   fallback = std::stod(e.attributes["default"]);
      Control c{Words(arg)[0].substr(2), {}};
      for (double v : {low, fallback, (low + high) / 2, high}) {
        if (!real) v = std::floor(v);
        char text[32];
        std::snprintf(text, sizeof text, real ? "%.3f" : "%.0f", v);
        std::string written = arg;
        written.replace(written.find('%'), 1, text);
        c.states.push_back({v == fallback ? "" : written, v});
      }
      controls.push_back(c);
    } else if (e.name == "boolean") {
      const bool set = e.attributes.count("arg-set") > 0;
      const std::string arg = set ? e.attributes["arg-set"] : e.attributes["arg-unset"];
      // Unchanged, the box shows the default; the other state writes its argument.
      controls.push_back({set ? arg.substr(2) : arg.substr(5), {{"", set ? 0.0 : 1.0}, {arg, set ? 1.0 : 0.0}}});
    } else if (e.name == "select") {
      if (e.attributes["id"] == "monitors") continue;  // a host option, no setting: its own test above
      lists[static_cast<int>(i)] = controls.size();
      controls.push_back({e.attributes["id"], {}});
    } else if (e.name == "option") {
      if (lists.count(e.select) == 0) continue;
      const TSettingOption* o = Find(controls[lists.at(e.select)].option);
      ASSERT_NE(o, nullptr);
      for (int k = 0; k < o->choiceCount; ++k)
        if (e.attributes["id"] == o->choices[k].name)
          controls[lists.at(e.select)].states.push_back({e.attributes["arg-set"], static_cast<double>(o->choices[k].code)});
    } else if (e.name == "string") {
      const std::string arg = e.attributes["arg"];
      std::string filled = arg;
      filled.replace(filled.find('%'), 1, "#20A0FF");
      controls.push_back({Words(arg)[0].substr(2), {{"", static_cast<double>(defaults::NodeColor)}, {filled, 0xFFA020}}});
    }
  }
  const auto settings = std::count_if(SettingOptions().begin(), SettingOptions().end(),
                                      [](const TSettingOption& o) { return o.commandLine; });
  ASSERT_EQ(controls.size(), static_cast<std::size_t>(settings) + 2) << "every setting, the pace and the rates";

  // A record whose every setting differs from the default, as a command
  // line by hand may give it.
  TConfiguration stored = DefaultConfiguration();
  for (const TSettingOption& o : SettingOptions()) {
    double v = o.kind == TValueKind::Switch ? 1 - o.fallback : o.kind == TValueKind::Color ? 0x563412 : o.low;
    if (o.kind == TValueKind::Choice) v = o.choices[o.choices[0].code == o.fallback ? 1 : 0].code;
    if (o.kind != TValueKind::Switch && o.kind != TValueKind::Color && o.kind != TValueKind::Choice && v == o.fallback)
      v = o.high;
    SetSetting(stored, o, v);
    ASSERT_NE(SettingValue(stored, o), o.fallback) << o.name;
  }
  const std::string recordPath = ::testing::TempDir() + "quindle3d-dialog-" + std::to_string(getpid()) + ".rec";
  std::ofstream(recordPath, std::ios::binary).write(reinterpret_cast<const char*>(&stored), ConfigurationSize);

  for (const Control& control : controls) {
    for (const State& state : control.states) {
      SCOPED_TRACE("--" + control.option + " shown as " + std::to_string(state.shown) + ", writing '" + state.args + "'");
      THostOptions options;
      TConfiguration record;
      std::string error;
      ASSERT_TRUE(AcceptsHost(state.args, options, error)) << error;
      ASSERT_TRUE(Accepts(state.args, record, error)) << error;
      EXPECT_TRUE(options.record.empty());
      // Every control shows its default but this one.
      for (const TSettingOption& o : SettingOptions())
        EXPECT_EQ(SettingValue(record, o), control.option == o.name ? state.shown : o.fallback) << "--" << o.name;
      EXPECT_EQ(options.fps, control.option == "fps" && state.shown == 1);
      EXPECT_EQ(static_cast<double>(options.delayMicroseconds), control.option == "delay" ? state.shown : 0.0);

      // With that record before the dialog's arguments: what the control
      // writes wins, and what it does not write is the record's.
      THostOptions withRecord;
      ASSERT_TRUE(AcceptsHost("--record " + recordPath + " " + state.args, withRecord, error)) << error;
      TConfiguration fromRecord = DefaultConfiguration();
      OnBatteryChoice = defaults::OnBattery;
      ASSERT_TRUE(ReadRecordFile(withRecord.record, fromRecord, error)) << error;
      std::vector<std::string> warnings;
      ApplySettings(withRecord, fromRecord, HexColor, warnings);
      for (const TSettingOption& o : SettingOptions()) {
        const bool written = control.option == o.name && !state.args.empty();
        // A setting stored beside the record is not in the record's file.
        const double unwritten = o.field.beside ? o.fallback : SettingValue(stored, o);
        EXPECT_EQ(SettingValue(fromRecord, o), written ? state.shown : unwritten) << "--" << o.name;
      }
    }
  }
  std::remove(recordPath.c_str());
  OnBatteryChoice = defaults::OnBattery;
}

}  // namespace
}  // namespace quindle
