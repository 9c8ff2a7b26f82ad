#include "settings/setting_options.h"

#include <cmath>
#include <cstdio>

#include "settings/numbers.h"

namespace quindle {

namespace {

// The choices of the four list settings, made once: the table points into
// them.
struct TListChoices {
  std::vector<TChoice> grid = ChoicesOf(GridTypes), nodes = ChoicesOf(NodeShapes), links = ChoicesOf(LinkKinds),
                       colors = ChoicesOf(ColorModes), onBattery = OnBatteryList();

  static std::vector<TChoice> OnBatteryList() {
    std::vector<TChoice> choices;
    for (const TOnBatteryRow& row : OnBatteryChoices)
      choices.push_back({row.Keyword, static_cast<std::uint8_t>(row.Choice), row.Label});
    return choices;
  }
};

const TListChoices& ListChoices() {
  static const TListChoices choices;
  return choices;
}

TRecordField Byte(std::uint8_t TConfiguration::*field) {
  TRecordField f;
  f.byte = field;
  return f;
}

// What every kind of row sets; the callers add their own.
TSettingOption Row(const char* name, TValueKind kind, double low, double high, double fallback, const char* label,
                   TRecordField field, const char* dialogLabel) {
  TSettingOption o{};
  o.name = name;
  o.kind = kind;
  o.low = low;
  o.high = high;
  o.fallback = fallback;
  o.label = label;
  o.field = field;
  o.dialogLabel = dialogLabel;
  return o;
}

TSettingOption Whole(const char* name, const char* label, int low, int high, double fallback, TRecordField field,
                     const char* dialogLabel, const char* unit) {
  TSettingOption o = Row(name, TValueKind::Integer, low, high, fallback, label, field, dialogLabel);
  o.step = 1;
  o.unit = unit;
  return o;
}

TSettingOption Count(const char* name, const char* label, std::uint8_t fallback, std::uint8_t TConfiguration::*field,
                     const char* dialogLabel) {
  return Whole(name, label, limits::CountMin, limits::CountMax, fallback, Byte(field), dialogLabel, "places");
}

TSettingOption List(const char* name, const char* label, const std::vector<TChoice>& choices, std::uint8_t fallback,
                    std::uint8_t TConfiguration::*field, const char* dialogLabel) {
  TSettingOption o = Row(name, TValueKind::Choice, 0, 0, fallback, label, Byte(field), dialogLabel);
  o.choices = choices.data();
  o.choiceCount = static_cast<int>(choices.size());
  return o;
}

TSettingOption Switch(const char* name, const char* label, std::uint8_t fallback, std::uint8_t TConfiguration::*field,
                      const char* dialogLabel, bool dialogInverted = false) {
  TSettingOption o = Row(name, TValueKind::Switch, 0, 1, fallback != 0 ? 1.0 : 0.0, label, Byte(field), dialogLabel);
  o.dialogInverted = dialogInverted;
  return o;
}

// A switch of the Windows saver alone.
TSettingOption WindowsSwitch(const char* name, const char* label, std::uint8_t fallback,
                             std::uint8_t TConfiguration::*field, const char* dialogLabel) {
  TSettingOption o = Switch(name, label, fallback, field, dialogLabel);
  o.commandLine = false;
  return o;
}

std::vector<TSettingOption> MakeTable() {
  const TListChoices& lists = ListChoices();
  TRecordField color, detail, size;
  color.color = &TConfiguration::NodeColor;
  detail.integer = &TConfiguration::DetailLevel;
  size.real = &TConfiguration::NodeSize;
  TSettingOption nodeSize = Row("node-size", TValueKind::Real, limits::NodeSizeStepsMin / 100.0,
                                limits::NodeSizeStepsMax / 100.0, defaults::NodeSize, "Node size (grid units)", size,
                                "Node Size:");
  nodeSize.step = 1 / 100.0;  // the dialog's track bar steps in hundredths
  nodeSize.unit = "grid units";
  // Stored beside the record ("OnBattery"): the process-wide choice.
  TRecordField beside;
  beside.beside = &OnBatteryChoice;
  TSettingOption onBattery = Row("on-battery", TValueKind::Choice, 0, 0, static_cast<double>(defaults::OnBattery),
                                 "On battery or in battery saver", beside, "On &battery:");
  onBattery.choices = lists.onBattery.data();
  onBattery.choiceCount = static_cast<int>(lists.onBattery.size());
  return {
      Count("x-count", "Places along X", defaults::XCount, &TConfiguration::XCount, "Along &X:"),
      Count("y-count", "Places along Y", defaults::YCount, &TConfiguration::YCount, "Along &Y:"),
      Count("z-count", "Places along Z", defaults::ZCount, &TConfiguration::ZCount, "Along &Z:"),
      List("grid", "Grid", lists.grid, defaults::GridType, &TConfiguration::GridType, "&Quindle Type:"),
      List("nodes", "Node shape", lists.nodes, defaults::NodesType, &TConfiguration::NodesType, "&Nodes Type:"),
      List("links", "Links", lists.links, defaults::LinksType, &TConfiguration::LinksType, "Lin&ks Type:"),
      List("color-mode", "Node colours", lists.colors, defaults::ColorMode, &TConfiguration::ColorMode, "Nodes Color"),
      Row("color", TValueKind::Color, 0, 0xFFFFFF, static_cast<double>(defaults::NodeColor), "Node colour", color,
          "C&hoose"),
      Whole("detail", "Detail level (slices of the round shapes)", limits::DetailMin, limits::DetailMax,
            defaults::DetailLevel, detail, "&Detail Level:", "slices"),
      nodeSize,
      Switch("fog", "Fog", defaults::UseFog, &TConfiguration::UseFog, "Use Fog"),
      Whole("fog-density", "Fog density (percent)", limits::FogDensityMin, limits::FogDensityMax, defaults::FogDensity,
            Byte(&TConfiguration::FogDensity), "Density:", "percent"),
      Switch("wireframe", "Wireframe", defaults::Wireframe, &TConfiguration::Wireframe, "&Solid Graphics", true),
      Switch("flat-shading", "Flat shading", defaults::FlatShading, &TConfiguration::FlatShading, "S&mooth Shading",
             true),
      Switch("separate-groups", "Separated groups of nodes", defaults::SeparateGroups, &TConfiguration::SeparateGroups,
             "Separated Gro&ups of Nodes"),
      Switch("random-orientation", "Random node orientation", defaults::RandomOrientation,
             &TConfiguration::RandomOrientation, "Random Node Orien&tation"),
      WindowsSwitch("clear-screen", "Clear the screen (else grow over the desktop)", defaults::ClearScreen,
                    &TConfiguration::ClearScreen, "Cl&ear Screen"),
      WindowsSwitch("save-wallpaper", "Save the finished picture as the wallpaper", defaults::SaveWallpaper,
                    &TConfiguration::SaveWallpaper, "Save Final Image as &Wallpaper"),
      WindowsSwitch("ignore-mouse", "Ignore mouse movements", defaults::IgnoreMouse, &TConfiguration::IgnoreMouse,
                    "Ignore Mouse Movements"),
      onBattery,
  };
}

}  // namespace

std::vector<TChoice> ChoicesOf(const TKindList& list) {
  std::vector<TChoice> choices;
  for (const TKind& kind : list) choices.push_back({kind.Keyword, kind.Code, kind.Label});
  if (list.RandomCode >= 0) choices.push_back({RandomKeyword, static_cast<std::uint8_t>(list.RandomCode), RandomLabel});
  return choices;
}

const std::vector<TSettingOption>& SettingOptions() {
  static const std::vector<TSettingOption> table = MakeTable();
  return table;
}

const TSettingOption* FindSettingOption(std::string_view name) {
  for (const TSettingOption& o : SettingOptions())
    if (name == o.name) return &o;
  return nullptr;
}

double SettingValue(const TConfiguration& record, const TSettingOption& option) {
  const TRecordField& f = option.field;
  if (f.beside) return static_cast<double>(*f.beside);
  if (f.byte) return record.*f.byte;
  if (f.integer) return record.*f.integer;
  if (f.color) return record.*f.color;
  return record.*f.real;
}

void SetSetting(TConfiguration& record, const TSettingOption& option, double value) {
  const TRecordField& f = option.field;
  if (f.beside) *f.beside = OnBatteryOf(static_cast<std::uint32_t>(value));
  if (f.byte) record.*f.byte = static_cast<std::uint8_t>(value);
  if (f.integer) record.*f.integer = static_cast<std::int32_t>(value);
  if (f.color) record.*f.color = static_cast<ColorRef>(value);
  if (f.real) record.*f.real = value;
}

const TSettingOption* CommandLineSetting(std::string_view name, double& switchValue) {
  constexpr std::string_view No = "no-";
  for (const TSettingOption& o : SettingOptions()) {
    if (!o.commandLine) continue;
    if (name == o.name) {
      switchValue = 1;
      return &o;
    }
    if (o.kind == TValueKind::Switch && name.substr(0, No.size()) == No && name.substr(No.size()) == o.name) {
      switchValue = 0;
      return &o;
    }
  }
  return nullptr;
}

bool ParseSettingValue(const TSettingOption& o, std::string_view text, double& value) {
  switch (o.kind) {
    case TValueKind::Integer: {
      long long n;
      if (!ParseWhole(text, static_cast<long long>(o.low), static_cast<long long>(o.high), n)) return false;
      value = static_cast<double>(n);
      return true;
    }
    case TValueKind::Real:
      return ParseDecimal(text, o.low, o.high, value);
    case TValueKind::Choice:
      for (int i = 0; i < o.choiceCount; ++i)
        if (text == o.choices[i].name) {
          value = o.choices[i].code;
          return true;
        }
      return false;
    case TValueKind::Color:
      return true;  // read by the host
    case TValueKind::Switch:
      break;
  }
  return false;
}

std::string NumberText(double v) {
  char text[32];
  if (v == std::floor(v)) {
    std::snprintf(text, sizeof text, "%.0f", v);
  } else {
    std::snprintf(text, sizeof text, "%.2f", v);
  }
  return text;
}

std::string ColorText(ColorRef c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", static_cast<unsigned>(c & 0xFF), static_cast<unsigned>((c >> 8) & 0xFF),
                static_cast<unsigned>((c >> 16) & 0xFF));
  return text;
}

std::string ChoiceNames(const TSettingOption& o, const char* lastJoin) {
  std::string names;
  for (int i = 0; i < o.choiceCount; ++i) {
    if (i > 0) names += i + 1 == o.choiceCount ? lastJoin : ", ";
    names += o.choices[i].name;
  }
  return names;
}

std::string ExpectedValue(const TSettingOption& o) {
  switch (o.kind) {
    case TValueKind::Integer:
      return "a whole number from " + NumberText(o.low) + " to " + NumberText(o.high);
    case TValueKind::Real:
      return "a number from " + NumberText(o.low) + " to " + NumberText(o.high);
    case TValueKind::Choice:
      return ChoiceNames(o, " or ");
    case TValueKind::Color:
      return "a colour";
    case TValueKind::Switch:
      break;
  }
  return "";
}

}  // namespace quindle
