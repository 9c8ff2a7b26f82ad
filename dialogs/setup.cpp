#include "dialogs/setup.h"

#include <windows.h>

#include <cstdint>
#include <string>

#include "classlib/application.h"
#include "dialogs/about.h"
#include "settings/config_record.h"
#include "settings/config_store.h"
#include "settings/kinds.h"
#include "settings/monitors.h"
#include "settings/on_battery.h"
#include "settings/setting_options.h"
#include "version.h"

namespace quindle {

using namespace classlib;

TfrmSetup* frmSetup = nullptr;

namespace {

using F = TfrmSetup;

// Track bars: ranges from the one declaration of the settings' limits.
constexpr TSettings CountTB = Set().Range(limits::CountMin, limits::CountMax).Page(10);
constexpr TSettings DetailTB = Set().Range(limits::DetailMin, limits::DetailMax).Page(10);
constexpr TSettings PercentTB = Set().Range(limits::NodeSizeStepsMin, limits::NodeSizeStepsMax).Page(10);
constexpr TSettings FogTB = Set().Range(limits::FogDensityMin, limits::FogDensityMax).Page(10).Disable();

// The radio button of a colour mode: its label and its code as the tag.
const char* ColorLabel(int code) { return ColorModes.Find(code)->Label; }

// A setting's words in the dialog, from the table of settings: the caption
// of its check box or of the label beside its control.
const char* Caption(const char* setting) { return FindSettingOption(setting)->dialogLabel; }

// A label shown with its track bar's position after it: "Along &X: 15".
std::string WithPosition(const char* setting, int position) {
  return std::string(Caption(setting)) + " " + std::to_string(position);
}

// A label whose caption runs under its track bar to the unit's sign after
// the bar's end: the blanks span the bar at the designed font.
std::string AcrossTrackBar(const char* setting, int blanks) { return Caption(setting) + std::string(blanks, ' ') + "%"; }

// The Monitors list's items, one per line, in the table's order.
std::string MonitorsItems() {
  std::string text;
  for (const TMonitorsRow& row : MonitorsWays) text += (text.empty() ? "" : "\n") + std::string(row.Label);
  return text;
}

// The On battery list's items, one per line, from the table's row.
std::string OnBatteryItems() {
  std::string text;
  const TSettingOption& row = *FindSettingOption("on-battery");
  for (int i = 0; i < row.choiceCount; ++i) text += (i == 0 ? "" : "\n") + std::string(row.choices[i].label);
  return text;
}

}  // namespace

const std::vector<TControlDef<F>>& SetupControls() {
  // The lists' items, kept as long as the rows that point into them.
  static const std::string gridItems = ListText(GridTypes), shapeItems = ListText(NodeShapes),
                           linkItems = ListText(LinkKinds), monitorsItems = MonitorsItems(),
                           onBatteryItems = OnBatteryItems();
  // The labels of the track bars that show their position, before it is shown.
  static const std::string xText = Caption("x-count") + std::string(" "), yText = Caption("y-count") + std::string(" "),
                           zText = Caption("z-count") + std::string(" ");
  static const std::string colorGroup = " " + std::string(Caption("color-mode")) + " ",
                           nodeSizeText = AcrossTrackBar("node-size", 35), densityText = AcrossTrackBar("fog-density", 34);
  static const std::vector<TControlDef<F>> rows = {
      {Into(&F::btnClose), "btnClose", nullptr, {395, 10, 91, 25}, "&Close", 0, Set().Default().Cancel().Result(mrOk), nullptr},
      {Into(&F::GroupBox1), "GroupBox1", nullptr, {5, 5, 185, 151}, " Quindle Complexity ", 0, Set(), nullptr},
      {Into(&F::XLbl), "XLbl", "GroupBox1", {10, 17, 0, 0}, xText.c_str(), 0, Set().Focus("XTB"), nullptr},
      {Into(&F::YLbl), "YLbl", "GroupBox1", {10, 61, 0, 0}, yText.c_str(), 0, Set().Focus("YTB"), nullptr},
      {Into(&F::ZLbl), "ZLbl", "GroupBox1", {10, 105, 0, 0}, zText.c_str(), 0, Set().Focus("ZTB"), nullptr},
      {Into(&F::XTB), "XTB", "GroupBox1", {5, 31, 176, 25}, "", 0, CountTB, &F::AxisTBChange},
      {Into(&F::YTB), "YTB", "GroupBox1", {4, 75, 176, 25}, "", 1, CountTB, &F::AxisTBChange},
      {Into(&F::ZTB), "ZTB", "GroupBox1", {4, 119, 176, 25}, "", 2, CountTB, &F::AxisTBChange},
      {Into(&F::GroupBox2), "GroupBox2", nullptr, {200, 5, 185, 95}, " Types ", 0, Set(), nullptr},
      {Into(&F::Label2), "Label2", "GroupBox2", {10, 19, 0, 0}, Caption("grid"), 0, Set().Focus("QuindleTypeCB"), nullptr},
      {Into(&F::Label3), "Label3", "GroupBox2", {10, 44, 0, 0}, Caption("nodes"), 0, Set().Focus("NodesTypeCB"), nullptr},
      {Into(&F::Label4), "Label4", "GroupBox2", {10, 68, 0, 0}, Caption("links"), 0, Set().Focus("LinksTypeCB"), nullptr},
      {Into(&F::QuindleTypeCB), "QuindleTypeCB", "GroupBox2", {78, 15, 98, 21}, gridItems.c_str(), 0, Set(), &F::CBChange},
      {Into(&F::NodesTypeCB), "NodesTypeCB", "GroupBox2", {78, 40, 98, 21}, shapeItems.c_str(), 1, Set(), &F::CBChange},
      {Into(&F::LinksTypeCB), "LinksTypeCB", "GroupBox2", {78, 65, 98, 21}, linkItems.c_str(), 2, Set(), &F::CBChange},
      {Into(&F::GroupBox3), "GroupBox3", nullptr, {200, 105, 185, 89}, colorGroup.c_str(), 0, Set(), nullptr},
      {Into(&F::rbColor3), "rbColor3", "GroupBox3", {10, 49, 121, 17}, ColorLabel(colors::RandomPerNode), colors::RandomPerNode, Set(), &F::ColorRBClick},
      {Into(&F::rbColor4), "rbColor4", "GroupBox3", {10, 66, 121, 17}, ColorLabel(colors::RandomPerGroup), colors::RandomPerGroup, Set(), &F::ColorRBClick},
      {Into(&F::ChooseColorBtn), "ChooseColorBtn", "GroupBox3", {119, 14, 58, 18}, Caption("color"), 0, Set(), &F::ChooseColorBtnClick},
      {Into(&F::rbColor1), "rbColor1", "GroupBox3", {10, 15, 106, 17}, ColorLabel(colors::SinglePersistent), colors::SinglePersistent, Set().Check(), &F::ColorRBClick},
      {Into(&F::rbColor2), "rbColor2", "GroupBox3", {10, 32, 121, 17}, ColorLabel(colors::SingleRandom), colors::SingleRandom, Set(), &F::ColorRBClick},
      {Into(&F::GroupBox4), "GroupBox4", nullptr, {200, 200, 185, 123}, " Performance ", 0, Set(), nullptr},
      {Into(&F::DetailLevelLbl), "DetailLevelLbl", "GroupBox4", {10, 62, 0, 0}, Caption("detail"), 0, Set().Focus("DetailLevelTB"), nullptr},
      {Into(&F::Label5), "Label5", "GroupBox4", {12, 100, 0, 0}, "Low/Fast                      High/Slow", 0, Set(), nullptr},
      {Into(&F::DetailLevelTB), "DetailLevelTB", "GroupBox4", {4, 75, 176, 25}, "", 0, DetailTB, &F::DetailLevelTBChange},
      {Into(&F::SolidCB), "SolidCB", "GroupBox4", {11, 20, 156, 17}, Caption("wireframe"), 0, Set(), &F::CheckBoxClick<&TConfiguration::Wireframe, true>},
      {Into(&F::SmoothCB), "SmoothCB", "GroupBox4", {11, 38, 156, 17}, Caption("flat-shading"), 0, Set(), &F::CheckBoxClick<&TConfiguration::FlatShading, true>},
      {Into(&F::GroupBox5), "GroupBox5", nullptr, {5, 160, 185, 163}, " Miscellaneous ", 0, Set(), nullptr},
      {Into(&F::Label7), "Label7", "GroupBox5", {10, 141, 0, 0}, nodeSizeText.c_str(), 0, Set().Focus("NodeSizeTB"), nullptr},
      {Into(&F::lblFogDensity), "lblFogDensity", "GroupBox5", {28, 118, 0, 0}, densityText.c_str(), 0, Set().Disable().Focus("FogDensityTB"), nullptr},
      {Into(&F::SepGroupsCB), "SepGroupsCB", "GroupBox5", {10, 66, 165, 17}, Caption("separate-groups"), 0, Set(), &F::CheckBoxClick<&TConfiguration::SeparateGroups>},
      {Into(&F::NodeSizeTB), "NodeSizeTB", "GroupBox5", {70, 136, 98, 23}, "", 0, PercentTB, &F::NodeSizeTBChange},
      {Into(&F::RandomNodeCB), "RandomNodeCB", "GroupBox5", {10, 83, 165, 17}, Caption("random-orientation"), 0, Set(), &F::CheckBoxClick<&TConfiguration::RandomOrientation>},
      {Into(&F::ClearScreenCB), "ClearScreenCB", "GroupBox5", {10, 15, 166, 17}, Caption("clear-screen"), 0, Set(), &F::CheckBoxClick<&TConfiguration::ClearScreen>},
      {Into(&F::WallpaperCB), "WallpaperCB", "GroupBox5", {10, 32, 171, 17}, Caption("save-wallpaper"), 0, Set(), &F::CheckBoxClick<&TConfiguration::SaveWallpaper>},
      {Into(&F::FogCB), "FogCB", "GroupBox5", {10, 100, 166, 17}, Caption("fog"), 0, Set(), &F::FogCBClick},
      {Into(&F::FogDensityTB), "FogDensityTB", "GroupBox5", {70, 113, 98, 23}, "", 0, FogTB, &F::FogDensityTBChange},
      {Into(&F::IgnoreMouseCB), "IgnoreMouseCB", "GroupBox5", {10, 49, 166, 17}, Caption("ignore-mouse"), 0, Set(), &F::CheckBoxClick<&TConfiguration::IgnoreMouse>},
      {Into(&F::btnPreview), "btnPreview", nullptr, {395, 40, 91, 25}, "&Preview", 0, Set(), &F::btnPreviewClick},
      {Into(&F::btnAbout), "btnAbout", nullptr, {395, 100, 91, 25}, "&About...", 0, Set(), &F::btnAboutClick},
      // Below the group boxes, in the room the dialog grew by for it.
      {Into(&F::MonitorsLbl), "MonitorsLbl", nullptr, {15, 336, 0, 0}, "M&onitors:", 0, Set().Focus("MonitorsCB"), nullptr},
      {Into(&F::MonitorsCB), "MonitorsCB", nullptr, {75, 332, 150, 21}, monitorsItems.c_str(), 0, Set(), &F::MonitorsCBChange},
      // Beside it on the same row, in the room right of the Monitors list.
      {Into(&F::OnBatteryLbl), "OnBatteryLbl", nullptr, {245, 336, 0, 0}, Caption("on-battery"), 0, Set().Focus("OnBatteryCB"), nullptr},
      {Into(&F::OnBatteryCB), "OnBatteryCB", nullptr, {310, 332, 150, 21}, onBatteryItems.c_str(), 0, Set(), &F::OnBatteryCBChange},
  };
  return rows;
}

const std::vector<const char*>& SetupTabOrder() {
  static const std::vector<const char*> order = {
      "GroupBox1", "GroupBox5", "GroupBox2", "GroupBox3", "GroupBox4", "MonitorsCB", "OnBatteryCB", "btnClose", "btnPreview",
      "btnAbout",
      "XTB", "YTB", "ZTB",
      "ClearScreenCB", "WallpaperCB", "IgnoreMouseCB", "SepGroupsCB", "RandomNodeCB", "FogCB", "FogDensityTB",
      "NodeSizeTB",
      "QuindleTypeCB", "NodesTypeCB", "LinksTypeCB",
      "rbColor1", "ChooseColorBtn", "rbColor2", "rbColor3", "rbColor4",
      "SolidCB", "SmoothCB", "DetailLevelTB",
  };
  return order;
}

TfrmSetup::TfrmSetup(const TSetupHost& host) : host_(host) {
  Caption = QUINDLE_PRODUCT " Setup";
  BorderStyle = TBorderStyle::bsDialog;
  Position = TPosition::poScreenCenter;
  ClientWidth = 493;
  ClientHeight = 359;
  FontName = "MS Sans Serif";
  FontHeight = -11;
  // Designed at 96 DPI; laid out at the DPI of the monitor it is on.
  Scaled = true;
  DialogKeys = true;
  OnCreate = [this](TForm& sender) { FormCreate(sender); };
}

void TfrmSetup::BuildControls() {
  BuildFromTable(*this, Controls, SetupControls());
  SetTabOrder(Controls, SetupTabOrder());
}

void TfrmSetup::FormCreate(TComponent&) {
  // What the controls show and what opening leaves in Config are the rules
  // of setup_rules.h. Setting a control fires its handler when its state
  // changes, which writes the same field the same way.
  const TSetupOpening shown = SetupOpening(Config);
  XTB->SetPosition(shown.XPosition);
  YTB->SetPosition(shown.YPosition);
  ZTB->SetPosition(shown.ZPosition);
  // As though each had changed: a position equal to the initial one fired
  // nothing, and its label still lacks the number.
  AxisTBChange(*XTB);
  AxisTBChange(*YTB);
  AxisTBChange(*ZTB);
  ClearScreenCB->SetChecked(shown.ClearScreen);
  WallpaperCB->SetChecked(shown.SaveWallpaper);
  IgnoreMouseCB->SetChecked(shown.IgnoreMouse);
  SepGroupsCB->SetChecked(shown.SeparateGroups);
  RandomNodeCB->SetChecked(shown.RandomOrientation);
  FogCB->SetChecked(shown.UseFog);
  lblFogDensity->SetEnabled(shown.FogDensityEnabled);
  FogDensityTB->SetEnabled(shown.FogDensityEnabled);
  FogDensityTB->SetPosition(shown.FogDensityPosition);
  NodeSizeTB->SetPosition(shown.NodeSizePosition);
  QuindleTypeCB->SetItemIndex(shown.GridTypeItem);
  NodesTypeCB->SetItemIndex(shown.NodesTypeItem);
  LinksTypeCB->SetItemIndex(shown.LinksTypeItem);
  // "Single Persistent" is checked in the description; checking it again
  // changes nothing.
  for (classlib::TRadioButton* button : {rbColor1, rbColor2, rbColor3, rbColor4})
    if (button->Tag == shown.ColorModeChecked) button->SetChecked(true);
  SolidCB->SetChecked(shown.Solid);
  SmoothCB->SetChecked(shown.Smooth);
  DetailLevelTB->SetPosition(shown.DetailLevelPosition);
  DetailLevelTBChange(*DetailLevelTB);
  MonitorsCB->SetItemIndex(MonitorsPosition(MonitorsWay));
  OnBatteryCB->SetItemIndex(static_cast<int>(OnBatteryChoice));  // the list in the order of the codes
  Config = shown.Record;
}

void TfrmSetup::AxisTBChange(TComponent& sender) {
  auto& trackBar = static_cast<TTrackBar&>(sender);
  TLabel* label = nullptr;
  std::uint8_t* field = nullptr;
  const char* setting = nullptr;
  switch (sender.Tag) {
    case 0: setting = "x-count"; label = XLbl; field = &Config.XCount; break;
    case 1: setting = "y-count"; label = YLbl; field = &Config.YCount; break;
    case 2: setting = "z-count"; label = ZLbl; field = &Config.ZCount; break;
    default: return;
  }
  label->SetCaption(WithPosition(setting, trackBar.Position()));
  *field = static_cast<std::uint8_t>(trackBar.Position());
}

void TfrmSetup::DetailLevelTBChange(TComponent&) {
  DetailLevelLbl->SetCaption(WithPosition("detail", DetailLevelTB->Position()));
  Config.DetailLevel = DetailLevelTB->Position();
}

void TfrmSetup::NodeSizeTBChange(TComponent&) { Config.NodeSize = NodeSizeOf(NodeSizeTB->Position()); }

void TfrmSetup::FogDensityTBChange(TComponent&) {
  Config.FogDensity = static_cast<std::uint8_t>(FogDensityTB->Position());
}

void TfrmSetup::ChooseColorBtnClick(TComponent&) {
  ColorDialog.Color = Config.NodeColor;
  if (ColorDialog.Execute(Handle())) Config.NodeColor = ColorDialog.Color;
}

void TfrmSetup::ColorRBClick(TComponent& sender) { Config.ColorMode = static_cast<std::uint8_t>(sender.Tag); }

template <std::uint8_t TConfiguration::*Field, bool Inverted>
void TfrmSetup::CheckBoxClick(TComponent& sender) {
  Config.*Field = static_cast<TCheckBox&>(sender).Checked() != Inverted ? 1 : 0;
}

void TfrmSetup::FogCBClick(TComponent& sender) {
  CheckBoxClick<&TConfiguration::UseFog>(sender);
  lblFogDensity->SetEnabled(Config.UseFog == 1);
  FogDensityTB->SetEnabled(Config.UseFog == 1);
}

void TfrmSetup::CBChange(TComponent& sender) {
  switch (sender.Tag) {
    case 0: Config.GridType = static_cast<std::uint8_t>(ListCode(GridTypes, QuindleTypeCB->ItemIndex())); break;
    case 1: Config.NodesType = static_cast<std::uint8_t>(ListCode(NodeShapes, NodesTypeCB->ItemIndex())); break;
    case 2: Config.LinksType = static_cast<std::uint8_t>(ListCode(LinkKinds, LinksTypeCB->ItemIndex())); break;
    default: break;
  }
}

void TfrmSetup::MonitorsCBChange(TComponent&) { MonitorsWay = MonitorsWayAt(MonitorsCB->ItemIndex()); }

void TfrmSetup::OnBatteryCBChange(TComponent&) {
  const int item = OnBatteryCB->ItemIndex();
  OnBatteryChoice = item < 0 ? defaults::OnBattery : OnBatteryOf(static_cast<std::uint32_t>(item));
}

// The saver as an ordinary form, not the application's main form: closing
// it leaves the program running and the dialog as it was.
void TfrmSetup::btnPreviewClick(TComponent&) {
  if (host_.RunPreview) host_.RunPreview();
}

void TfrmSetup::btnAboutClick(TComponent&) { ShowAbout(); }

void ShowSetup(const TSetupHost& host) {
  ShowModalForm(new TfrmSetup(host), frmSetup);

  // Stored whichever way the dialog closed. A refused write must not vanish:
  // the user is told what could not be stored, and the program ends normally.
  try {
    if (host.StoreSettings) host.StoreSettings();
  } catch (const EStoreError& error) {
    const std::string text = std::string("The settings could not be stored.\n\nKey: HKEY_CURRENT_USER\\") +
                             ConfigKeyPath + "\nValue: " + ConfigValueName + "\n\n" + error.what();
    MessageBoxA(nullptr, text.c_str(), QUINDLE_PRODUCT, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  }
}

}  // namespace quindle
