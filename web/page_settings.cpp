/*
 * Carries settings between query text, the configuration record and JSON. Coming in, ReadAddress
 * splits and decodes the query and passes each name found in the settings table to StorePageValue,
 * which checks the text by the setting's kind before writing the record. Going out, AddressOf and
 * ValuesJson have RecordOf rebuild a record from scene settings, then walk the table reading each
 * value as a double. SchemaJson walks the same table but needs no record. The battery choice is
 * process-wide state outside the record, so ReadAddress has an effect beyond its return value.
 */
#include "web/page_settings.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "settings/kinds.h"
#include "settings/numbers.h"

namespace quindle {

namespace {

// Bytes from 0x80 up pass through unchanged, so UTF-8 text stays UTF-8. The unsigned cast matters
// for that: where char is signed, those bytes are negative and would pass for control characters.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A number as JSON and an address write it: whole numbers without a
// fraction, others in the fewest digits that read back the same double.
std::string Number(double v) {
  char buf[40];
  // Below 1e15 a whole number has at most 15 digits, well inside buf.
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
  }
  // Tries one more decimal each round until strtod gives v back: 0.25 fails as "0.2" and returns
  // as "0.25".
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    if (std::strtod(buf, nullptr) == v) return buf;
  }
  // Reached by values too small for 17 decimals, such as 1e-20, which the loop prints as zero; %g
  // can use an exponent.
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes in a single pass: the output is not looked at again, so "%2541" gives "%41", not "A". A
// '%' without two hex digits after it stays as it is.
std::string Unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// Never null, so SchemaJson can quote the result directly. The names compared here must match the
// table's spelling, or the note silently vanishes.
const char* PageNote(const TSettingOption& option) {
  const std::string_view name = option.name;
  if (name == "clear-screen") return "A browser shows no desktop: the backdrop is black either way, as on Linux.";
  if (name == "save-wallpaper") return "Each finished picture is offered as a PNG download instead.";
  if (name == "ignore-mouse") return "The page never stops on the mouse: it has nothing to ignore.";
  if (name == "color") return "Used when the colour mode is Single Persistent.";
  if (name == "fog-density") return "Used when Fog is on.";
  return "";
}

std::pair<const char*, double> PageActiveWhen(const TSettingOption& option) {
  const std::string_view name = option.name;
  // The setup dialog greys the density while the fog is off.
  if (name == "fog-density") return {"fog", 1};
  // The colour is used by "Single Persistent" alone (the dialog leaves its
  // Choose button active, and a colour chosen in another mode does
  // nothing to be seen: the page greys it, with a hint).
  if (name == "color") return {"color-mode", colors::SinglePersistent};
  return {"", 0};
}

bool StorePageValue(TConfiguration& record, const TSettingOption& option, std::string_view text) {
  double value = 0;
  switch (option.kind) {
    case TValueKind::Integer:
    case TValueKind::Real:
      // The native programs' own reading of the same text (quindle3d
      // --x-count 999 is refused): a number within the row's range.
      if (!ParseSettingValue(option, text, value)) return false;
      break;
    case TValueKind::Choice: {
      // quindle3d's keyword, or quindle-grow's code of one of the choices;
      // a code no choice has is refused by both.
      if (ParseSettingValue(option, text, value)) break;
      std::uint8_t code = 0;
      bool known = false;
      if (ParseWhole(text, code))
        for (int i = 0; i < option.choiceCount; ++i) known = known || option.choices[i].code == code;
      if (!known) return false;
      value = code;
      break;
    }
    case TValueKind::Color: {
      if (!text.empty() && text[0] == '#') text.remove_prefix(1);
      // Counted after the '#' is dropped, so the short form "#fff" is refused.
      if (text.size() != 6) return false;
      unsigned rgb = 0;
      for (const char c : text) {
        const int d = HexDigit(c);
        if (d < 0) return false;
        rgb = rgb * 16 + static_cast<unsigned>(d);
      }
      // RRGGBB, red first, as a COLORREF 0x00BBGGRR.
      value = static_cast<double>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
      break;
    }
    case TValueKind::Switch:
      if (text == "1" || text == "on" || text == "true" || text == "yes") {
        value = 1;
      } else if (text == "0" || text == "off" || text == "false" || text == "no") {
        value = 0;
      } else {
        return false;
      }
      break;
  }
  // The only write to record; each refusal above returns first, which is what leaves the record
  // untouched on failure.
  SetSetting(record, option, value);
  return true;
}

// Starts from the defaults so that fields without a counterpart in the scene settings still hold a
// value. The casts to one byte do not check ranges: an XCount of 300 would become 44, hence the
// need for bounded settings.
TConfiguration RecordOf(const TSceneSettings& s) {
  TConfiguration r = DefaultConfiguration();
  r.XCount = static_cast<std::uint8_t>(s.XCount);
  r.YCount = static_cast<std::uint8_t>(s.YCount);
  r.ZCount = static_cast<std::uint8_t>(s.ZCount);
  r.GridType = static_cast<std::uint8_t>(s.GridType);
  r.NodesType = static_cast<std::uint8_t>(s.NodesType);
  r.LinksType = static_cast<std::uint8_t>(s.LinksType);
  r.ColorMode = static_cast<std::uint8_t>(s.ColorMode);
  r.NodeColor = s.NodeColor;
  r.Wireframe = s.Wireframe ? 1 : 0;
  r.FlatShading = s.FlatShading ? 1 : 0;
  r.DetailLevel = s.DetailLevel;
  r.ClearScreen = s.ClearScreen ? 1 : 0;
  r.SaveWallpaper = s.SaveWallpaper ? 1 : 0;
  r.IgnoreMouse = s.IgnoreMouse ? 1 : 0;
  r.SeparateGroups = s.SeparateGroups ? 1 : 0;
  r.RandomOrientation = s.RandomOrientation ? 1 : 0;
  r.UseFog = s.UseFog ? 1 : 0;
  r.FogDensity = static_cast<std::uint8_t>(s.FogDensity);
  r.NodeSize = s.NodeSize;
  return r;
}

TPageAddress ReadAddress(std::string_view query) {
  TPageAddress address{DefaultConfiguration(), std::nullopt};
  // Reset on each call, so a choice from an earlier address does not linger when this one names
  // none.
  OnBatteryChoice = defaults::OnBattery;  // beside the record: its default too, unless the address says
  if (!query.empty() && query[0] == '?') query.remove_prefix(1);
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    // Moves on before the pair is handled, so the continue below cannot loop forever. Without a
    // further '&' the query becomes empty and this is the last round.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const std::size_t eq = pair.find('=');
    // Decoded only after the split, so an escaped "%26" or "%3D" ends up in the text instead of
    // acting as a separator.
    const std::string name = Unescaped(pair.substr(0, eq));
    const std::string text = eq == std::string_view::npos ? std::string() : Unescaped(pair.substr(eq + 1));
    if (name == "seed") {
      std::uint64_t seed;
      if (ParseWhole(text, seed)) address.Seed = seed;
      continue;
    }
    // The result is ignored on purpose: refused text leaves the value already there, be it the
    // default or an earlier valid one.
    if (const TSettingOption* option = FindSettingOption(name)) StorePageValue(address.Record, *option, text);
  }
  return address;
}

std::string AddressOf(const TSceneSettings& settings, const std::optional<std::uint64_t>& seed) {
  const TConfiguration record = RecordOf(settings);
  std::string out;
  // Joins name and value without percent-escaping, so a choice keyword containing '&', '+' or '%'
  // might not read back.
  auto add = [&out](const std::string& name, const std::string& value) {
    out += (out.empty() ? "" : "&") + name + "=" + value;
  };
  for (const TSettingOption& option : SettingOptions()) {
    const double v = SettingValue(record, option);
    if (v == option.fallback) continue;
    if (option.kind == TValueKind::Choice) {
      // The number stands in unless a choice with this code supplies its keyword.
      std::string word = Number(v);
      for (int i = 0; i < option.choiceCount; ++i)
        if (option.choices[i].code == v) word = option.choices[i].name;
      add(option.name, word);
    } else if (option.kind == TValueKind::Color) {
      const auto c = static_cast<ColorRef>(v);
      char hex[8];
      // Red sits in the lowest byte, so it is printed first: 0x0080FF gives "ff8000", undoing
      // StorePageValue's swap.
      std::snprintf(hex, sizeof hex, "%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
      add(option.name, hex);
    } else {
      add(option.name, Number(v));
    }
  }
  // Written as an integer, since a double cannot hold every 64-bit seed exactly. A seed of 0 is
  // written too; only an absent one is left out.
  if (seed) add("seed", std::to_string(*seed));
  return out;
}

std::string SchemaJson() {
  // Indexed by the numeric value of TValueKind, so the words must follow the enum's order, and a
  // new kind needs its word here.
  static const char* const kinds[] = {"integer", "real", "choice", "color", "switch"};
  std::string out = "[";
  for (const TSettingOption& o : SettingOptions()) {
    if (out.size() > 1) out += ",";
    out += "{\"name\":" + Quoted(o.name) + ",\"kind\":" + Quoted(kinds[static_cast<int>(o.kind)]) +
           ",\"label\":" + Quoted(ShownLabel(o.dialogLabel)) + ",\"low\":" + Number(o.low) + ",\"high\":" +
           Number(o.high) + ",\"step\":" + Number(o.step) + ",\"default\":" + Number(o.fallback) +
           ",\"unit\":" + Quoted(o.unit) + ",\"note\":" + Quoted(PageNote(o)) +
           ",\"inverted\":" + (o.dialogInverted ? "true" : "false");
    const auto active = PageActiveWhen(o);
    // An empty name, not a null pointer, means the setting has no condition.
    out += std::string(",\"activeWhen\":") +
           (*active.first ? "{\"name\":" + Quoted(active.first) + ",\"value\":" + Number(active.second) + "}" : "null");
    out += ",\"choices\":[";
    for (int i = 0; i < o.choiceCount; ++i) {
      const TChoice& c = o.choices[i];
      out += std::string(i ? "," : "") + "{\"keyword\":" + Quoted(c.name) + ",\"code\":" + Number(c.code) +
             ",\"label\":" + Quoted(ShownLabel(c.label)) + "}";
    }
    out += "]}";
  }
  return out + "]";
}

// Values stay plain numbers here, unlike in the address: a choice shows its code, and the colour
// "ff8000" shows as 33023.
std::string ValuesJson(const TSceneSettings& settings) {
  const TConfiguration record = RecordOf(settings);
  std::string out = "{";
  for (const TSettingOption& o : SettingOptions()) {
    if (out.size() > 1) out += ",";
    out += Quoted(o.name) + ":" + Number(SettingValue(record, o));
  }
  return out + "}";
}

}  // namespace quindle
