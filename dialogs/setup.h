// The setup dialog: edits Config live, every change of a control written
// into the record at once (the Monitors list into MonitorsWay, the On battery list into OnBatteryChoice); the whole
// record and the way are stored when it closes, whichever way. Preview runs the full-screen saver window with the settings
// as they stand; About shows the about dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "classlib/controls.h"
#include "classlib/forms.h"
#include "dialogs/setup_rules.h"
#include "settings/config_record.h"

namespace quindle {

// What the program hands the setup dialog: its Preview and its store.
struct TSetupHost {
  // The full-screen saver over the screen, as an ordinary form, with Config
  // as it stands; returns once it has closed.
  std::function<void()> RunPreview;
  // Stores Config; throws EStoreError (settings/config_store.h) when the
  // store refuses it.
  std::function<void()> StoreSettings;
};

class TfrmSetup : public classlib::TForm {
 public:
  explicit TfrmSetup(const TSetupHost& host);

  // The controls, made from SetupControls() by BuildControls.
  classlib::TButton* btnClose = nullptr;
  classlib::TGroupBox* GroupBox1 = nullptr;
  classlib::TLabel* XLbl = nullptr;
  classlib::TLabel* YLbl = nullptr;
  classlib::TLabel* ZLbl = nullptr;
  classlib::TTrackBar* XTB = nullptr;
  classlib::TTrackBar* YTB = nullptr;
  classlib::TTrackBar* ZTB = nullptr;
  classlib::TGroupBox* GroupBox2 = nullptr;
  classlib::TLabel* Label2 = nullptr;
  classlib::TLabel* Label3 = nullptr;
  classlib::TLabel* Label4 = nullptr;
  classlib::TComboBox* QuindleTypeCB = nullptr;
  classlib::TComboBox* NodesTypeCB = nullptr;
  classlib::TComboBox* LinksTypeCB = nullptr;
  classlib::TGroupBox* GroupBox3 = nullptr;
  classlib::TRadioButton* rbColor3 = nullptr;
  classlib::TRadioButton* rbColor4 = nullptr;
  classlib::TButton* ChooseColorBtn = nullptr;
  classlib::TRadioButton* rbColor1 = nullptr;
  classlib::TRadioButton* rbColor2 = nullptr;
  classlib::TGroupBox* GroupBox4 = nullptr;
  classlib::TLabel* DetailLevelLbl = nullptr;
  classlib::TLabel* Label5 = nullptr;
  classlib::TTrackBar* DetailLevelTB = nullptr;
  classlib::TCheckBox* SolidCB = nullptr;
  classlib::TCheckBox* SmoothCB = nullptr;
  classlib::TGroupBox* GroupBox5 = nullptr;
  classlib::TLabel* Label7 = nullptr;
  classlib::TLabel* lblFogDensity = nullptr;
  classlib::TCheckBox* SepGroupsCB = nullptr;
  classlib::TTrackBar* NodeSizeTB = nullptr;
  classlib::TCheckBox* RandomNodeCB = nullptr;
  classlib::TCheckBox* ClearScreenCB = nullptr;
  classlib::TCheckBox* WallpaperCB = nullptr;
  classlib::TCheckBox* FogCB = nullptr;
  classlib::TTrackBar* FogDensityTB = nullptr;
  classlib::TCheckBox* IgnoreMouseCB = nullptr;
  classlib::TButton* btnPreview = nullptr;
  classlib::TButton* btnAbout = nullptr;
  classlib::TLabel* MonitorsLbl = nullptr;
  classlib::TComboBox* MonitorsCB = nullptr;
  classlib::TLabel* OnBatteryLbl = nullptr;
  classlib::TComboBox* OnBatteryCB = nullptr;
  classlib::TColorDialog ColorDialog;

  // Every control above by name, in description order.
  classlib::TControls Controls;

  // Event handlers; each takes the control (or form) that raised the event.
  void FormCreate(classlib::TComponent& sender);
  void AxisTBChange(classlib::TComponent& sender);
  void DetailLevelTBChange(classlib::TComponent& sender);
  void NodeSizeTBChange(classlib::TComponent& sender);
  void FogDensityTBChange(classlib::TComponent& sender);
  void ChooseColorBtnClick(classlib::TComponent& sender);
  void ColorRBClick(classlib::TComponent& sender);
  // A check box's click: its record field set to whether it is checked
  // (Inverted: to whether it is not; "Solid Graphics" and "Smooth Shading"
  // store wireframe and flat shading).
  template <std::uint8_t TConfiguration::*Field, bool Inverted = false>
  void CheckBoxClick(classlib::TComponent& sender);
  // "Use Fog": its field, and the density's label and track bar enabled with it.
  void FogCBClick(classlib::TComponent& sender);
  void CBChange(classlib::TComponent& sender);
  // The Monitors list: MonitorsWay set to the way of the chosen item.
  void MonitorsCBChange(classlib::TComponent& sender);
  // The On battery list: OnBatteryChoice set to the choice of the chosen item.
  void OnBatteryCBChange(classlib::TComponent& sender);
  void btnPreviewClick(classlib::TComponent& sender);
  void btnAboutClick(classlib::TComponent& sender);

 protected:
  void BuildControls() override;

 private:
  TSetupHost host_;
};

// The form description: one row per control, in description order.
const std::vector<classlib::TControlDef<TfrmSetup>>& SetupControls();
// The tab order: the form's own controls, then each group box's.
const std::vector<const char*>& SetupTabOrder();

// The live setup dialog while ShowSetup runs, else null.
extern TfrmSetup* frmSetup;

// Shows the setup dialog modally, destroys it, then stores Config through
// host. A failed store is reported to the user in a message box naming the
// key and value; it does not propagate.
void ShowSetup(const TSetupHost& host);

}  // namespace quindle
