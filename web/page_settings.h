// The page's settings: every setting of the record (the table of settings,
// settings/setting_options.h: its names, the setup dialog's words, the
// ranges, steps, units and defaults of limits:: and defaults::, the choices
// of the kinds' lists) as a control of the page's panel and as a word of
// its address (index.html?grid=cubic&...). The panel is built from
// SchemaJson; an address is read into a record and the record through
// Bounded, so that a link with values out of range, unknown codes or
// garbage shows what a stored record with those values shows, never a
// broken page.
//
// Portable C++ (no Emscripten, no OpenGL): tested natively.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "scene/scene_settings.h"
#include "settings/config_record.h"
#include "settings/setting_options.h"

namespace quindle {

// What the browser does with a setting where it differs from the Windows
// saver ("" where it does not), shown beside its control.
const char* PageNote(const TSettingOption& option);

// The setting whose value makes this one matter, and that value ("" where
// it always matters): the panel greys the control otherwise.
std::pair<const char*, double> PageActiveWhen(const TSettingOption& option);

// The panel's description: [{"name", "kind", "label", "low", "high",
// "step", "default", "unit", "note", "inverted", "activeWhen": null or
// {"name", "value"}, "choices": [{"keyword", "code", "label"}]}], in the
// table's order, labels without their accelerator marks.
std::string SchemaJson();

// The record that holds settings as Bounded made them: Bounded of it is
// settings again, and each setting's value in it (SettingValue) is the
// one the scene uses.
TConfiguration RecordOf(const TSceneSettings& settings);

// What an address says.
struct TPageAddress {
  TConfiguration Record;              // the default record with the address's settings written in
  std::optional<std::uint64_t> Seed;  // seed=N: a whole number of 64 bits
};

// Reads one value as an address or the panel gives it into the setting's
// field of record, by the rule the native programs read the same text with
// (ParseSettingValue: quindle3d --x-count 999 is refused): a number by the
// one number rule (settings/numbers.h) within the row's range, a choice by
// its keyword (quindle3d's) or its code (quindle-grow's); a colour as RRGGBB (with or without '#'); a switch as 1, 0,
// on, off, true, false, yes or no. False, record untouched, for a text that
// is none of these or out of range: an address's setting then keeps its
// default, the panel's its value.
bool StorePageValue(TConfiguration& record, const TSettingOption& option, std::string_view text);

// Reads a query string ("grid=cubic&seed=7", with or without its '?'),
// percent-escapes and '+' decoded, over the default record (and the
// default choice on battery, which is process-wide: OnBatteryChoice,
// settings/on_battery.h, set from on-battery=usual|slower|black). A setting whose
// text is no value is left at its default; names that mean nothing are
// left out; of a name given twice, the last value that is one counts.
TPageAddress ReadAddress(std::string_view query);

// The address of settings (after Bounded) and a seed: the settings that
// differ from their defaults, in the table's order, then the seed; "" for
// the defaults without a seed. ReadAddress of it gives the same settings.
std::string AddressOf(const TSceneSettings& settings, const std::optional<std::uint64_t>& seed);

// The settings' values as the panel shows them: {"x-count": 15, ...}.
std::string ValuesJson(const TSceneSettings& settings);

}  // namespace quindle
