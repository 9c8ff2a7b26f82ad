// The page's settings: every setting of the record as a control of the
// page's panel and as a word of its address (index.html?grid=cubic&...),
// one row each, with the setup dialog's words, the ranges and defaults of
// settings/config_record.h (limits::, defaults::) and the choices of the
// tables of kinds (scene/kinds.h). The panel is built from SchemaJson; an
// address is read into a record and the record through Bounded, so that a
// link with values out of range, unknown codes or garbage shows what a
// stored record with those values shows, never a broken page.
//
// Portable C++ (no Emscripten, no OpenGL): tested natively.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/scene_settings.h"
#include "settings/config_record.h"

namespace quindle {

enum class TPageKind { Integer, Real, Choice, Color, Switch };

// One item of a list setting.
struct TPageChoice {
  const char* Keyword;  // in an address: the kind's keyword, as the Unix hosts take it
  int Code;             // the record's code
  const char* Label;    // the setup dialog's words, accelerator mark included
};

struct TPageSetting {
  const char* Name;  // in the address: "x-count"
  TPageKind Kind;
  double Low, High, Step;  // Integer and Real; a switch 0..1
  double Fallback;         // the default: a number, a choice's code, a COLORREF, 0 / 1
  std::vector<TPageChoice> Choices;
  const char* DialogLabel;  // accelerator mark included
  bool Inverted;            // the dialog's check box shows the opposite of the field
  const char* Unit;         // of Low, High and Step; "" for none
  const char* Note;         // what the browser does with it, where it differs; "" for nothing
  // Writes a value into the record's field as the record stores it (a
  // byte field takes the value clamped into 0..255, a choice's code
  // included: Bounded decides what it means).
  void (*Store)(TConfiguration& record, double value);
  // The value in the settings as the scene uses them.
  double (*Value)(const TSceneSettings& settings);
};

// Every setting of the record, in the setup dialog's order of groups.
const std::vector<TPageSetting>& PageSettings();
const TPageSetting* FindPageSetting(std::string_view name);

// The panel's description: [{"name", "kind", "label", "low", "high",
// "step", "default", "unit", "note", "inverted", "choices": [{"keyword",
// "code", "label"}]}], labels without their accelerator marks.
std::string SchemaJson();

// What an address says.
struct TPageAddress {
  TConfiguration Record;              // the default record with the address's settings written in
  std::optional<std::uint64_t> Seed;  // seed=N: a decimal number of 64 bits
};

// Reads a query string ("grid=cubic&seed=7", with or without its '?'),
// percent-escapes and '+' decoded. A setting whose text is no value of its
// kind is left at its default; a number outside its range is stored as the
// record would hold it and bounded by Bounded; names that mean nothing are
// left out.
TPageAddress ReadAddress(std::string_view query);

// The address of settings (after Bounded) and a seed: the settings that
// differ from their defaults, in table order, then the seed; "" for the
// defaults without a seed. ReadAddress of it gives the same settings.
std::string AddressOf(const TSceneSettings& settings, const std::optional<std::uint64_t>& seed);

// The settings' values as the panel shows them: {"x-count": 15, ...}.
std::string ValuesJson(const TSceneSettings& settings);

// Reads one value typed for a setting (a number, a keyword or code, #RRGGBB,
// a switch's on / off words or a number); false for text that is none.
bool ParsePageValue(const TPageSetting& setting, std::string_view text, double& value);

}  // namespace quindle
