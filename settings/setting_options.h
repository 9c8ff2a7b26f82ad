// The table of the record's settings: every field of the settings record
// that a user sets, as one row with its name, the kind of value it takes,
// its range, step and unit, its default, its choices, the field it writes,
// and the words the setup dialog shows for it. The Unix hosts' command
// lines (quindle3d on X11, and on Wayland) take a row as --name VALUE, and
// a settings page shows a row as a control, both from this one table; the
// ranges and defaults are those of limits:: and defaults::
// (settings/config_record.h), the choices those of the lists of kinds
// (settings/kinds.h).
//
// A value is always a double as the record's field holds it: a count, a
// code, the colour as a COLORREF, a size in grid units, 0 / 1 for a switch.
// Numbers typed for a row follow the one number rule (settings/numbers.h).
//
// Portable: no I/O, no exceptions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "settings/config_record.h"
#include "settings/kinds.h"
#include "settings/on_battery.h"

namespace quindle {

// What a setting takes.
enum class TValueKind {
  Integer,  // a whole number in [low, high]
  Real,     // a decimal number in [low, high]
  Choice,   // one of the row's choices
  Color,    // a colour; on a command line any text, read by the host
  Switch,   // on or off: --name sets the field to 1, --no-name to 0
};

// One item of a list setting, from its list of kinds.
struct TChoice {
  const char* name;   // on a command line: the kind's keyword
  std::uint8_t code;  // the record's code
  const char* label;  // in the setup dialog's list, accelerator mark included
};

// A list's choices: its kinds in the list's order, then "random" when the
// list has it.
std::vector<TChoice> ChoicesOf(const TKindList& list);

// The field of the settings record that a setting writes: exactly one of
// the members is set, by the field's type. A setting stored beside the
// record, as a number of its own in the same key ("OnBattery"), has no
// field: its value is the process-wide one it names, which SettingValue
// reads and SetSetting writes whatever record they are given.
struct TRecordField {
  std::uint8_t TConfiguration::*byte = nullptr;   // counts, codes, switches, percent
  std::int32_t TConfiguration::*integer = nullptr;
  ColorRef TConfiguration::*color = nullptr;
  double TConfiguration::*real = nullptr;
  TOnBattery* beside = nullptr;  // OnBatteryChoice (settings/on_battery.h)
};

// One row of the table.
struct TSettingOption {
  const char* name;  // without the dashes, lower case: "x-count"
  TValueKind kind;
  double low, high;  // Integer and Real: the accepted range, both ends included
  double fallback;   // the record's default: the number, the choice's code,
                     // the colour as a COLORREF, or 0 / 1 for a switch
  const TChoice* choices = nullptr;  // Choice: the list, in the list's order, "random" last
  int choiceCount = 0;
  const char* label = "";  // what the setting is, for a command line's help
  TRecordField field;
  // The setup dialog's words for it, accelerator mark included ("Along &X:",
  // "&Solid Graphics"): the caption of its check box, or of the label
  // beside its control.
  const char* dialogLabel = "";
  // A switch whose check box shows the opposite of the field: "Solid
  // Graphics" is checked when Wireframe is 0.
  bool dialogInverted = false;
  double step = 0;        // Integer and Real: the difference of two neighbouring values a control offers
  const char* unit = "";  // of low, high and step: "places", "slices", "grid units", "percent"; "" for none
  // Whether the Unix hosts take it as an option. The Windows saver alone
  // draws over the desktop, sets the wallpaper and watches the mouse;
  // elsewhere the saver draws on black and leaves input to its caller.
  bool commandLine = true;
};

// Every setting of the record, in the order of the command line's help.
const std::vector<TSettingOption>& SettingOptions();

// The row of a name ("x-count"), or null.
const TSettingOption* FindSettingOption(std::string_view name);

// The setting's value in a record, as the row's values are written (a
// switch: the stored byte, nonzero is on).
double SettingValue(const TConfiguration& record, const TSettingOption& option);

// Writes value into the row's field of record, and no other byte (a row
// stored beside the record: into its process-wide value, record untouched).
// value must be one the row accepts (ParseSettingValue's, a choice's code,
// the colour as a COLORREF, 0 or 1).
void SetSetting(TConfiguration& record, const TSettingOption& option, double value);

// --- a command line's words ---------------------------------------------

// The row that a command-line option names without its dashes: "x-count",
// "fog", or "no-fog" for a switch, which sets switchValue to 0 (else 1).
// Only rows the Unix hosts take (commandLine); null for any other name.
const TSettingOption* CommandLineSetting(std::string_view name, double& switchValue);

// Reads a row's value as typed: a number by the one number rule within the
// row's range, a choice by its keyword (exactly, lower case). A colour's
// text is the host's to read (true, value untouched); a switch takes no
// value (false).
bool ParseSettingValue(const TSettingOption& option, std::string_view text, double& value);

// What a row's value must be, for messages: "a whole number from 3 to 30",
// "a number from 0 to 1", "triangular, cubic, honeycomb, chaotic or random",
// "a colour"; "" for a switch.
std::string ExpectedValue(const TSettingOption& option);

// A number as the messages and the help write it: "30", "0.20".
std::string NumberText(double v);

// A colour as #RRGGBB, red first.
std::string ColorText(ColorRef c);

// The names of a row's choices joined by ", ", the last by lastJoin.
std::string ChoiceNames(const TSettingOption& option, const char* lastJoin);

}  // namespace quindle
