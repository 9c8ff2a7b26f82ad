// The setup dialog under Wine: the real dialog shown by ShowSetup, driven
// through its controls' windows as a user or a host tool would, and the
// stored value read back with the raw registry calls.
//
// Every test deletes "Software\Tovra Software" of the current user first:
// run it only in a throw-away Wine prefix (tools/wine-session).
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/about.h"
#include "dialogs/setup.h"
#include "host/saver_form.h"
#include "host/settings_store.h"
#include "scene/growth.h"
#include "settings/config_record.h"
#include "settings/config_store.h"
#include "tests/dialogs/dialog_fixture.h"
#include "tests/settings/default_image.h"

namespace quindle::dialog_tests {
namespace {

using classlib::TControl;

// --- driving the dialog ---

bool SetupShown() { return frmSetup && IsWindowVisible(frmSetup->Handle()); }

// Posted, so that the click is handled by the dialog's own loop.
void PostClick(const TControl* control) { PostMessageA(control->Handle(), BM_CLICK, 0, 0); }

void CloseSetup() { PostClick(frmSetup->btnClose); }

// A user's move of a track bar: the thumb moved by one step with the keyboard
// (the track bar moves itself and tells its parent).
void PressOn(const TControl* control, UINT key) {
  SendMessageA(control->Handle(), WM_KEYDOWN, key, 1);
  SendMessageA(control->Handle(), WM_KEYUP, key, 0xC0000001);
}

// A user's pick in a drop-down list: the selection, then the notification the
// list sends its parent.
void Pick(const classlib::TComboBox* combo, int index) {
  SendMessageA(combo->Handle(), CB_SETCURSEL, index, 0);
  SendMessageA(GetParent(combo->Handle()), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo->Handle()), CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(combo->Handle()));
}

int TrackPos(const classlib::TTrackBar* tb) { return static_cast<int>(SendMessageA(tb->Handle(), TBM_GETPOS, 0, 0)); }
bool IsChecked(const TControl* button) { return SendMessageA(button->Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED; }
int Selection(const classlib::TComboBox* combo) { return static_cast<int>(SendMessageA(combo->Handle(), CB_GETCURSEL, 0, 0)); }
std::string SelectedText(const classlib::TComboBox* combo) {
  char text[64] = {};
  GetWindowTextA(combo->Handle(), text, sizeof text);
  return text;
}

// What the program hands the dialog: its own Preview and registry store.
TSetupHost ProgramsSetupHost() {
  static TGrowth growth;
  TSetupHost host;
  host.RunPreview = [] { RunSaverWindow(growth); };
  host.StoreSettings = [] {
    TRegistryStore store(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
    SaveConfiguration(store);
  };
  return host;
}

class SetupDialog : public DialogTest {
 protected:
  // Setup mode as the program runs it: the stored record loaded at start-up,
  // then the dialog, with the script running inside its modal loop. The
  // script must close the dialog.
  void RunSetup(Script& script) {
    TRegistryStore store(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
    LoadConfiguration(store);
    script.Start();
    ShowSetup(ProgramsSetupHost());
    EXPECT_TRUE(script.Finished()) << "the dialog closed before the script ended";
    EXPECT_EQ(frmSetup, nullptr);
  }

  // Opens the dialog, runs check on it, closes it.
  void OpenAndClose(std::function<void(TfrmSetup&)> check) {
    Script script;
    script.Then(SetupShown).Do([&] { check(*frmSetup); }).Do(CloseSetup);
    RunSetup(script);
  }
};

// --- first use and the default record ---

TEST_F(SetupDialog, FirstUseShowsTheDefaultsAndStoresExactlyTheDefaultImage) {
  OpenAndClose([](TfrmSetup& f) {
    EXPECT_EQ(TextOf(f.XLbl->Handle()), "Along &X: 15");
    EXPECT_EQ(TextOf(f.YLbl->Handle()), "Along &Y: 15");
    EXPECT_EQ(TextOf(f.ZLbl->Handle()), "Along &Z: 15");
    EXPECT_EQ(TrackPos(f.XTB), 15);
    EXPECT_EQ(SelectedText(f.QuindleTypeCB), "6-sided prism");
    EXPECT_EQ(SelectedText(f.NodesTypeCB), "Sphere");
    EXPECT_EQ(SelectedText(f.LinksTypeCB), "Cylinder");
    EXPECT_TRUE(IsChecked(f.rbColor4));
    EXPECT_FALSE(IsChecked(f.rbColor1));
    EXPECT_TRUE(IsChecked(f.SolidCB));
    EXPECT_TRUE(IsChecked(f.SmoothCB));
    EXPECT_EQ(TextOf(f.DetailLevelLbl->Handle()), "&Detail Level: 30");
    EXPECT_EQ(TrackPos(f.DetailLevelTB), 30);
    EXPECT_TRUE(IsChecked(f.ClearScreenCB));
    EXPECT_TRUE(IsChecked(f.SepGroupsCB));
    EXPECT_FALSE(IsChecked(f.WallpaperCB));
    EXPECT_FALSE(IsChecked(f.IgnoreMouseCB));
    EXPECT_FALSE(IsChecked(f.RandomNodeCB));
    EXPECT_FALSE(IsChecked(f.FogCB));
    EXPECT_EQ(TrackPos(f.NodeSizeTB), 20);
    EXPECT_EQ(TrackPos(f.FogDensityTB), 70);
    EXPECT_FALSE(IsWindowEnabled(f.FogDensityTB->Handle()));
    EXPECT_FALSE(IsWindowEnabled(f.lblFogDensity->Handle()));
    // No track bar shows a selection band.
    for (const TControl* tb : {f.XTB, f.YTB, f.ZTB, f.DetailLevelTB, f.NodeSizeTB, f.FogDensityTB})
      EXPECT_EQ(GetWindowLongA(tb->Handle(), GWL_STYLE) & TBS_ENABLESELRANGE, 0) << tb->Name;
  });
  const auto expected = fixtures::DefaultImage();
  EXPECT_EQ(Stored(), Bytes(expected.begin(), expected.end()));
}

// --- the form as described ---

TEST_F(SetupDialog, EveryControlSitsWhereTheDescriptionPutsItWithItsText) {
  OpenAndClose([](TfrmSetup& f) {
    RECT client;
    GetClientRect(f.Handle(), &client);
    EXPECT_EQ(client.right, 493);
    EXPECT_EQ(client.bottom, 359);
    EXPECT_EQ(TextOf(f.Handle()), "Quindle 3D Screen Saver Setup");
    for (const auto& row : SetupControls()) {
      SCOPED_TRACE(row.Name);
      const TControl* control = f.Controls.Find(row.Name);
      ASSERT_NE(control, nullptr);
      HWND parent = row.Parent ? f.Controls.Find(row.Parent)->Handle() : f.Handle();
      EXPECT_EQ(GetParent(control->Handle()), parent);
      const classlib::TBounds at = control->Bounds();
      EXPECT_EQ(at.Left, row.Bounds.Left);
      EXPECT_EQ(at.Top, row.Bounds.Top);
      if (dynamic_cast<const classlib::TLabel*>(control)) {
        // Self-sized labels must not be clipped by their group box.
        RECT box;
        GetClientRect(parent, &box);
        EXPECT_LE(at.Left + at.Width, box.right);
        EXPECT_GT(at.Width, 0);
      } else {
        EXPECT_EQ(at.Width, row.Bounds.Width);
        EXPECT_EQ(at.Height, row.Bounds.Height);  // a combo box's closed height
      }
      const bool textIsCaption = !dynamic_cast<const classlib::TComboBox*>(control) &&
                                 !dynamic_cast<const classlib::TTrackBar*>(control) && control != f.XLbl &&
                                 control != f.YLbl && control != f.ZLbl && control != f.DetailLevelLbl;
      if (textIsCaption) {
        EXPECT_EQ(TextOf(control->Handle()), row.Text);
      }
    }
    const std::vector<std::string> grid = {"3-sided prism", "4-sided prism (cube)", "6-sided prism", "chaotic", "Random"};
    const std::vector<std::string> nodes = {"None", "Sphere", "Cube", "Cylinder", "Dual Cone", "Random"};
    const std::vector<std::string> links = {"None", "Wire", "Cylinder", "Random"};
    auto items = [](const classlib::TComboBox* cb) {
      std::vector<std::string> list;
      for (int i = 0; i < cb->ItemCount(); ++i) list.push_back(cb->Item(i));
      return list;
    };
    EXPECT_EQ(items(f.QuindleTypeCB), grid);
    EXPECT_EQ(items(f.NodesTypeCB), nodes);
    EXPECT_EQ(items(f.LinksTypeCB), links);
    EXPECT_EQ(items(f.MonitorsCB), (std::vector<std::string>{"Primary only", "Each its own structure", "One across all"}));
    EXPECT_EQ(items(f.OnBatteryCB), (std::vector<std::string>{"Run as usual", "Slower", "Black screen"}));
    // The captions made from the table of settings' words, each on the
    // control of its own setting, as the dialog has always shown them.
    const struct {
      const TControl* control;
      const char* text;
    } captions[] = {
        {f.Label2, "&Quindle Type:"},
        {f.Label3, "&Nodes Type:"},
        {f.Label4, "Lin&ks Type:"},
        {f.GroupBox3, " Nodes Color "},
        {f.ChooseColorBtn, "C&hoose"},
        {f.SolidCB, "&Solid Graphics"},
        {f.SmoothCB, "S&mooth Shading"},
        {f.Label7, "Node Size:                                   %"},
        {f.lblFogDensity, "Density:                                  %"},
        {f.SepGroupsCB, "Separated Gro&ups of Nodes"},
        {f.RandomNodeCB, "Random Node Orien&tation"},
        {f.ClearScreenCB, "Cl&ear Screen"},
        {f.WallpaperCB, "Save Final Image as &Wallpaper"},
        {f.FogCB, "Use Fog"},
        {f.IgnoreMouseCB, "Ignore Mouse Movements"},
    };
    for (const auto& c : captions) EXPECT_EQ(TextOf(c.control->Handle()), c.text) << c.control->Name;
  });
}

TEST_F(SetupDialog, TabVisitsTheControlsInTheDescribedOrder) {
  std::vector<std::string> visited;
  Script script;
  script.Then(SetupShown).Do([] { frmSetup->XTB->SetFocus(); });
  // One Tab per tick, through the dialog's own loop; the focus is read on
  // the tick after each press.
  for (int i = 0; i < 24; ++i) {
    script.Do([&] {
      const TControl* focused = dynamic_cast<const TControl*>(classlib::TWinControl::FromHandle(GetFocus()));
      visited.push_back(focused ? focused->Name : "?");
      PostKey(VK_TAB);
    });
  }
  script.Do(CloseSetup);
  RunSetup(script);
  // Only the checked radio button is a tab stop; the disabled density track
  // bar is skipped.
  const std::vector<std::string> expected = {
      "XTB", "YTB", "ZTB", "ClearScreenCB", "WallpaperCB", "IgnoreMouseCB", "SepGroupsCB", "RandomNodeCB",
      "FogCB", "NodeSizeTB", "QuindleTypeCB", "NodesTypeCB", "LinksTypeCB", "ChooseColorBtn", "rbColor4",
      "SolidCB", "SmoothCB", "DetailLevelTB", "MonitorsCB", "OnBatteryCB", "btnClose", "btnPreview", "btnAbout", "XTB"};
  EXPECT_EQ(visited, expected);
}

std::string FocusedName() {
  const auto* c = dynamic_cast<const TControl*>(classlib::TWinControl::FromHandle(GetFocus()));
  return c ? c->Name : "?";
}

bool IsDefaultFrame(const TControl* button) {
  return (GetWindowLongA(button->Handle(), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

// A push button with the focus is the default button, so Enter presses it:
// Down from Close, then Enter, starts the Preview. Away from the push
// buttons the designated default (Close) is back.
TEST_F(SetupDialog, TheDefaultButtonFollowsTheFocusedPushButton) {
  bool previewDefault = false, closeDefaultAgain = false, previewStarted = false;
  Script script;
  script.Then(SetupShown)
      .Do([] {
        frmSetup->btnClose->SetFocus();
        PostKey(VK_DOWN);
      })
      .Do([&] {
        EXPECT_EQ(FocusedName(), "btnPreview");
        previewDefault = IsDefaultFrame(frmSetup->btnPreview) && !IsDefaultFrame(frmSetup->btnClose);
        EXPECT_EQ(LOWORD(SendMessageA(frmSetup->Handle(), DM_GETDEFID, 0, 0)),
                  GetDlgCtrlID(frmSetup->btnPreview->Handle()));
        // Small and quick to draw.
        Config.XCount = Config.YCount = Config.ZCount = 3;
        Config.DetailLevel = 3;
        PostKey(VK_RETURN);
      })
      .Then([] { return SaverForm != nullptr && IsWindowVisible(SaverForm->Handle()); })
      .Do([&] {
        previewStarted = true;
        PostMessageA(SaverForm->Handle(), WM_KEYDOWN, VK_SPACE, 1);
      })
      .Then([] { return SaverForm == nullptr; })
      .Do([&] {
        frmSetup->ClearScreenCB->SetFocus();
        closeDefaultAgain = IsDefaultFrame(frmSetup->btnClose) && !IsDefaultFrame(frmSetup->btnPreview);
        EXPECT_EQ(LOWORD(SendMessageA(frmSetup->Handle(), DM_GETDEFID, 0, 0)),
                  GetDlgCtrlID(frmSetup->btnClose->Handle()));
      })
      .Do(CloseSetup);
  RunSetup(script);
  EXPECT_TRUE(previewDefault) << "the focused Preview button is not the default button";
  EXPECT_TRUE(previewStarted) << "Enter on the focused Preview button did not start the Preview";
  EXPECT_TRUE(closeDefaultAgain);
}

// Arrows move the focus within the focused control's group box, wrapping,
// past disabled controls and never onto a label (which shows no focus).
TEST_F(SetupDialog, ArrowKeysKeepToTheGroupAndNeverLandOnALabel) {
  std::vector<std::string> down, up;
  Script script;
  script.Then(SetupShown).Do([] { frmSetup->ClearScreenCB->SetFocus(); });
  for (int i = 0; i < 6; ++i) script.Do([] { PostKey(VK_DOWN); }).Do([&] { down.push_back(FocusedName()); });
  script.Do([] { frmSetup->ClearScreenCB->SetFocus(); })
      .Do([] { PostKey(VK_UP); })
      .Do([&] { up.push_back(FocusedName()); })
      .Do([] { frmSetup->SmoothCB->SetFocus(); })
      .Do([] { PostKey(VK_UP); })
      .Do([&] { up.push_back(FocusedName()); })
      .Do([] { PostKey(VK_LEFT); })
      .Do([&] { up.push_back(FocusedName()); })
      .Do(CloseSetup);
  RunSetup(script);
  EXPECT_EQ(down, (std::vector<std::string>{"WallpaperCB", "IgnoreMouseCB", "SepGroupsCB", "RandomNodeCB", "FogCB",
                                            "NodeSizeTB"}));
  EXPECT_EQ(up, (std::vector<std::string>{"NodeSizeTB", "SolidCB", "DetailLevelTB"}));
}

// Down through the colour choices: each radio button in turn, chosen as it
// is reached, as in a dialog box's group of radio buttons; the Choose
// button between them in tab order is not one of the group.
TEST_F(SetupDialog, ArrowKeysChooseTheRadioButtonsInTurn) {
  std::vector<std::string> visited;
  std::vector<int> modes;
  Script script;
  script.Then(SetupShown).Do([] { frmSetup->rbColor4->SetFocus(); });
  for (int i = 0; i < 5; ++i)
    script.Do([i] { PostKey(i == 4 ? VK_UP : VK_DOWN); }).Do([&] {
      visited.push_back(FocusedName());
      modes.push_back(Config.ColorMode);
    });
  script.Do(CloseSetup);
  RunSetup(script);
  EXPECT_EQ(visited, (std::vector<std::string>{"rbColor1", "rbColor2", "rbColor3", "rbColor4", "rbColor3"}));
  EXPECT_EQ(modes, (std::vector<int>{0, 1, 2, 3, 2}));
  TConfiguration expected = DefaultConfiguration();
  expected.ColorMode = colors::RandomPerNode;
  EXPECT_EQ(Stored(), BytesOf(expected));
}

TEST_F(SetupDialog, AnAcceleratorOfALabelFocusesItsTarget) {
  // Alt+K: "Lin&ks Type:" in a group box; Alt+O: "M&onitors:" and Alt+B:
  // "On &battery:" on the form.
  std::vector<std::string> focused;
  Script script;
  script.Then(SetupShown);
  for (const char key : {'k', 'o', 'b'}) {
    script
        .Do([key] {
          frmSetup->btnClose->SetFocus();
          PostMessageA(GetFocus(), WM_SYSCHAR, key, 1 << 29);
        })
        .Do([&] { focused.push_back(FocusedName()); });
  }
  script.Do(CloseSetup);
  RunSetup(script);
  EXPECT_EQ(focused, (std::vector<std::string>{"LinksTypeCB", "MonitorsCB", "OnBatteryCB"}));
}

// --- the values stored beside the record ---

// What each list of a value beside the record (Monitors, On battery)
// shows for what the registry holds, and what the dialog stores when it
// closes: the chosen code as a REG_DWORD, the record as it was, and the
// other list's value untouched (each list shows and stores its own).
TEST_F(SetupDialog, TheListsBesideTheRecordShowTheStoredValueAndStoreTheChosenOne) {
  struct TList {
    const char* value;                     // its registry value
    classlib::TComboBox* TfrmSetup::*box;  // its list
  };
  const TList monitors{MonitorsValueName, &TfrmSetup::MonitorsCB};
  const TList onBattery{OnBatteryValueName, &TfrmSetup::OnBatteryCB};
  struct Case {
    const char* what;
    const TList& list;
    const TList& other;  // planted with code 2 before the dialog opens
    const char* otherShown;
    DWORD type;  // REG_NONE: no value
    Bytes stored;
    const char* shown;
    int pick;  // -1: none
    std::uint32_t written;
  } const cases[] = {
      {"Monitors: no value, nothing chosen", monitors, onBattery, "Black screen", REG_NONE, {}, "Primary only", -1, 0},
      {"Monitors: no value, the third chosen", monitors, onBattery, "Black screen", REG_NONE, {}, "Primary only", 2, 2},
      {"Monitors: 1, kept", monitors, onBattery, "Black screen", REG_DWORD, {1, 0, 0, 0}, "Each its own structure", -1,
       1},
      {"Monitors: 2, the first chosen", monitors, onBattery, "Black screen", REG_DWORD, {2, 0, 0, 0}, "One across all",
       0, 0},
      {"Monitors: an unknown code, the second chosen", monitors, onBattery, "Black screen", REG_DWORD, {9, 0, 0, 0},
       "Primary only", 1, 1},
      {"Monitors: binary 2", monitors, onBattery, "Black screen", REG_BINARY, {2, 0, 0, 0}, "Primary only", -1, 0},
      {"On battery: no value, nothing chosen", onBattery, monitors, "One across all", REG_NONE, {}, "Run as usual", -1,
       0},
      {"On battery: no value, Black screen chosen", onBattery, monitors, "One across all", REG_NONE, {},
       "Run as usual", 2, 2},
      {"On battery: 1, kept", onBattery, monitors, "One across all", REG_DWORD, {1, 0, 0, 0}, "Slower", -1, 1},
      {"On battery: 2, Run as usual chosen", onBattery, monitors, "One across all", REG_DWORD, {2, 0, 0, 0},
       "Black screen", 0, 0},
      {"On battery: an unknown code, Slower chosen", onBattery, monitors, "One across all", REG_DWORD, {3, 0, 0, 0},
       "Run as usual", 1, 1},
      {"On battery: text 2", onBattery, monitors, "One across all", REG_SZ, {'2', 0}, "Run as usual", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteVendorKey();
    ResetConfiguration();
    PlantStoredMonitors(REG_DWORD, {2, 0, 0, 0}, c.other.value);
    if (c.type != REG_NONE) PlantStoredMonitors(c.type, c.stored, c.list.value);
    std::string shown, otherShown;
    Script script;
    script.Then(SetupShown)
        .Do([&] {
          shown = SelectedText((*frmSetup).*c.list.box);
          otherShown = SelectedText((*frmSetup).*c.other.box);
          if (c.pick >= 0) Pick((*frmSetup).*c.list.box, c.pick);
        })
        .Do(CloseSetup);
    RunSetup(script);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(otherShown, c.otherShown);
    Bytes bytes;
    DWORD type = REG_NONE;
    ASSERT_TRUE(ReadStoredMonitors(bytes, type, c.list.value));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(bytes, (Bytes{static_cast<std::uint8_t>(c.written), 0, 0, 0}));
    ASSERT_TRUE(ReadStoredMonitors(bytes, type, c.other.value));
    EXPECT_EQ(bytes, (Bytes{2, 0, 0, 0})) << "the other list's value as it was";
    EXPECT_EQ(Stored(), BytesOf(DefaultConfiguration()));
  }
}

// --- stored records out of range ---

// Every control as the rules say opening shows a record (setup_rules.h).
void ExpectShows(TfrmSetup& f, const TSetupOpening& o) {
  EXPECT_EQ(TrackPos(f.XTB), o.XPosition);
  EXPECT_EQ(TrackPos(f.YTB), o.YPosition);
  EXPECT_EQ(TrackPos(f.ZTB), o.ZPosition);
  EXPECT_EQ(TextOf(f.YLbl->Handle()), "Along &Y: " + std::to_string(o.YPosition));
  EXPECT_EQ(TrackPos(f.FogDensityTB), o.FogDensityPosition);
  EXPECT_EQ(TrackPos(f.NodeSizeTB), o.NodeSizePosition);
  EXPECT_EQ(TrackPos(f.DetailLevelTB), o.DetailLevelPosition);
  EXPECT_EQ(TextOf(f.DetailLevelLbl->Handle()), "&Detail Level: " + std::to_string(o.DetailLevelPosition));
  EXPECT_EQ(IsChecked(f.ClearScreenCB), o.ClearScreen);
  EXPECT_EQ(IsChecked(f.WallpaperCB), o.SaveWallpaper);
  EXPECT_EQ(IsChecked(f.IgnoreMouseCB), o.IgnoreMouse);
  EXPECT_EQ(IsChecked(f.SepGroupsCB), o.SeparateGroups);
  EXPECT_EQ(IsChecked(f.RandomNodeCB), o.RandomOrientation);
  EXPECT_EQ(IsChecked(f.FogCB), o.UseFog);
  EXPECT_EQ(IsWindowEnabled(f.FogDensityTB->Handle()) != FALSE, o.FogDensityEnabled);
  EXPECT_EQ(IsWindowEnabled(f.lblFogDensity->Handle()) != FALSE, o.FogDensityEnabled);
  EXPECT_EQ(IsChecked(f.SolidCB), o.Solid);
  EXPECT_EQ(IsChecked(f.SmoothCB), o.Smooth);
  EXPECT_EQ(Selection(f.QuindleTypeCB), o.GridTypeItem);
  EXPECT_EQ(Selection(f.NodesTypeCB), o.NodesTypeItem);
  EXPECT_EQ(Selection(f.LinksTypeCB), o.LinksTypeItem);
  const classlib::TRadioButton* buttons[] = {f.rbColor1, f.rbColor2, f.rbColor3, f.rbColor4};
  for (const classlib::TRadioButton* b : buttons) EXPECT_EQ(IsChecked(b), b->Tag == o.ColorModeChecked) << b->Name;
}

TEST_F(SetupDialog, OutOfRangeRecordsAreShownAndStoredInRange) {
  struct Case {
    const char* name;
    std::function<void(TConfiguration&)> stored;  // what the registry holds
    std::function<void(TfrmSetup&)> shows;
    std::function<void(TConfiguration&)> stores;  // the change opening makes
  };
  const Case cases[] = {
      {"XCount 2", [](auto& c) { c.XCount = 2; },
       [](TfrmSetup& f) {
         EXPECT_EQ(TrackPos(f.XTB), 3);
         EXPECT_EQ(TextOf(f.XLbl->Handle()), "Along &X: 3");
       },
       [](auto& c) { c.XCount = 3; }},
      {"ZCount 40", [](auto& c) { c.ZCount = 40; },
       [](TfrmSetup& f) { EXPECT_EQ(TextOf(f.ZLbl->Handle()), "Along &Z: 30"); }, [](auto& c) { c.ZCount = 30; }},
      {"DetailLevel 1000", [](auto& c) { c.DetailLevel = 1000; },
       [](TfrmSetup& f) { EXPECT_EQ(TextOf(f.DetailLevelLbl->Handle()), "&Detail Level: 200"); },
       [](auto& c) { c.DetailLevel = 200; }},
      {"NodeSize 0.125", [](auto& c) { c.NodeSize = 0.125; },
       [](TfrmSetup& f) { EXPECT_EQ(TrackPos(f.NodeSizeTB), 12); }, [](auto& c) { c.NodeSize = 0.12; }},
      {"NodeSize 0.375", [](auto& c) { c.NodeSize = 0.375; },
       [](TfrmSetup& f) { EXPECT_EQ(TrackPos(f.NodeSizeTB), 38); }, [](auto& c) { c.NodeSize = 0.38; }},
      {"NodeSize 0.2", [](auto& c) { c.NodeSize = 0.2; },
       [](TfrmSetup& f) { EXPECT_EQ(TrackPos(f.NodeSizeTB), 20); }, [](auto&) {}},
      {"NodeSize NaN keeps its bytes", [](auto& c) { c.NodeSize = std::nan(""); },
       [](TfrmSetup& f) { EXPECT_EQ(TrackPos(f.NodeSizeTB), 0); }, [](auto&) {}},
      {"FogDensity 150", [](auto& c) { c.FogDensity = 150; },
       [](TfrmSetup& f) { EXPECT_EQ(TrackPos(f.FogDensityTB), 100); }, [](auto& c) { c.FogDensity = 100; }},
      {"ColorMode 7", [](auto& c) { c.ColorMode = 7; },
       [](TfrmSetup& f) {
         EXPECT_TRUE(IsChecked(f.rbColor1));
         EXPECT_FALSE(IsChecked(f.rbColor4));
       },
       [](auto&) {}},
      {"GridType 9", [](auto& c) { c.GridType = 9; },
       [](TfrmSetup& f) { EXPECT_EQ(Selection(f.QuindleTypeCB), -1); }, [](auto&) {}},
      {"booleans other than 0 and 1",
       [](auto& c) {
         c.SaveWallpaper = 9;
         c.UseFog = 0x80;
         c.Wireframe = 2;
       },
       [](TfrmSetup& f) {
         EXPECT_TRUE(IsChecked(f.WallpaperCB));
         EXPECT_TRUE(IsChecked(f.SolidCB));  // 2 xor 1 is nonzero
         EXPECT_TRUE(IsWindowEnabled(f.FogDensityTB->Handle()));
         EXPECT_TRUE(IsWindowEnabled(f.lblFogDensity->Handle()));
       },
       [](auto& c) {
         c.SaveWallpaper = 1;
         c.UseFog = 1;
         c.Wireframe = 0;
       }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    DeleteVendorKey();
    ResetConfiguration();
    // Filler and Reserved hold what no release writes: they must come back.
    TConfiguration record = DefaultConfiguration();
    auto* bytes = reinterpret_cast<std::uint8_t*>(&record);
    for (std::size_t i = 0; i < sizeof record.Reserved; ++i) record.Reserved[i] = static_cast<std::uint8_t>(i * 7 + 1);
    for (std::size_t offset = 0; offset < 28; offset += 4) std::memset(bytes + offset + 1, 0xA5, 3);
    test.stored(record);
    PlantStored(record);
    const TSetupOpening rules = SetupOpening(record);
    OpenAndClose([&](TfrmSetup& f) {
      test.shows(f);
      ExpectShows(f, rules);
    });
    TConfiguration expected = record;
    test.stores(expected);
    EXPECT_EQ(Stored(), BytesOf(expected));
    EXPECT_EQ(Stored(), BytesOf(rules.Record));
  }
}

// --- edits ---

TEST_F(SetupDialog, UserEditsReachTheStoredRecord) {
  Script script;
  script.Then(SetupShown)
      .Do([] {
        TfrmSetup& f = *frmSetup;
        PressOn(f.XTB, VK_RIGHT);           // 15 -> 16
        PressOn(f.DetailLevelTB, VK_HOME);  // -> 3
        PressOn(f.NodeSizeTB, VK_NEXT);     // one page: 20 -> 30
        Pick(f.NodesTypeCB, nodes::DualCone);
        Pick(f.LinksTypeCB, links::Wire);
        SendMessageA(f.rbColor2->Handle(), BM_CLICK, 0, 0);
        SendMessageA(f.SolidCB->Handle(), BM_CLICK, 0, 0);
        SendMessageA(f.RandomNodeCB->Handle(), BM_CLICK, 0, 0);
        SendMessageA(f.ClearScreenCB->Handle(), BM_CLICK, 0, 0);
        EXPECT_EQ(TextOf(f.XLbl->Handle()), "Along &X: 16");
        EXPECT_EQ(TextOf(f.DetailLevelLbl->Handle()), "&Detail Level: 3");
        EXPECT_FALSE(IsChecked(f.rbColor4));
      })
      .Do(CloseSetup);
  RunSetup(script);
  TConfiguration expected = DefaultConfiguration();
  expected.XCount = 16;
  expected.DetailLevel = 3;
  expected.NodeSize = 0.3;
  expected.NodesType = nodes::DualCone;
  expected.LinksType = links::Wire;
  expected.ColorMode = colors::SingleRandom;
  expected.Wireframe = 1;
  expected.RandomOrientation = 1;
  expected.ClearScreen = 0;
  EXPECT_EQ(Stored(), BytesOf(expected));
}

// Each check box writes its own field of the record and no other ("Solid
// Graphics" and "Smooth Shading" store wireframe and flat shading, their
// opposites).
TEST_F(SetupDialog, EachCheckBoxWritesItsOwnField) {
  struct Case {
    classlib::TCheckBox* TfrmSetup::*box;
    std::uint8_t TConfiguration::*field;
  };
  const Case cases[] = {
      {&TfrmSetup::SolidCB, &TConfiguration::Wireframe},          {&TfrmSetup::SmoothCB, &TConfiguration::FlatShading},
      {&TfrmSetup::ClearScreenCB, &TConfiguration::ClearScreen},  {&TfrmSetup::WallpaperCB, &TConfiguration::SaveWallpaper},
      {&TfrmSetup::IgnoreMouseCB, &TConfiguration::IgnoreMouse},  {&TfrmSetup::SepGroupsCB, &TConfiguration::SeparateGroups},
      {&TfrmSetup::RandomNodeCB, &TConfiguration::RandomOrientation}, {&TfrmSetup::FogCB, &TConfiguration::UseFog},
  };
  for (const Case& c : cases) {
    DeleteVendorKey();
    ResetConfiguration();
    std::string name;
    Script script;
    script.Then(SetupShown)
        .Do([&] {
          name = (frmSetup->*c.box)->Name;
          SendMessageA((frmSetup->*c.box)->Handle(), BM_CLICK, 0, 0);
        })
        .Do(CloseSetup);
    RunSetup(script);
    TConfiguration expected = DefaultConfiguration();
    expected.*c.field ^= 1;
    EXPECT_EQ(Stored(), BytesOf(expected)) << name;
  }
}

TEST_F(SetupDialog, UseFogEnablesTheDensityAndLeavesItsValue) {
  Script script;
  script.Then(SetupShown)
      .Do([] {
        TfrmSetup& f = *frmSetup;
        SendMessageA(f.FogCB->Handle(), BM_CLICK, 0, 0);
        EXPECT_TRUE(IsWindowEnabled(f.FogDensityTB->Handle()));
        EXPECT_TRUE(IsWindowEnabled(f.lblFogDensity->Handle()));
        EXPECT_EQ(Config.UseFog, 1);
        EXPECT_EQ(TrackPos(f.FogDensityTB), 70);
        SendMessageA(f.FogCB->Handle(), BM_CLICK, 0, 0);
        EXPECT_FALSE(IsWindowEnabled(f.FogDensityTB->Handle()));
        EXPECT_FALSE(IsWindowEnabled(f.lblFogDensity->Handle()));
        EXPECT_EQ(Config.UseFog, 0);
        EXPECT_EQ(TrackPos(f.FogDensityTB), 70);
        EXPECT_EQ(Config.FogDensity, 70);
      })
      .Do(CloseSetup);
  RunSetup(script);
}

TEST_F(SetupDialog, EveryWayOfClosingStoresTheRecord) {
  struct Way {
    const char* name;
    std::function<void()> close;
  };
  const Way ways[] = {
      {"Close button", [] { CloseSetup(); }},
      {"Enter", [] {
         frmSetup->XTB->SetFocus();
         PostKey(VK_RETURN);
       }},
      {"Esc", [] {
         frmSetup->SolidCB->SetFocus();
         PostKey(VK_ESCAPE);
       }},
      {"close box", [] { PostMessageA(frmSetup->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    DeleteVendorKey();
    ResetConfiguration();
    Script script;
    script.Then(SetupShown).Do([] { SendMessageA(frmSetup->WallpaperCB->Handle(), BM_CLICK, 0, 0); }).Do(way.close);
    RunSetup(script);
    TConfiguration expected = DefaultConfiguration();
    expected.SaveWallpaper = 1;
    EXPECT_EQ(Stored(), BytesOf(expected));
  }
}

// --- the colour chooser ---

// The chooser's colour edits (red, green, blue) and its buttons.
constexpr int kRedEdit = 706, kGreenEdit = 707, kBlueEdit = 708;

TEST_F(SetupDialog, TheColourChooserChangesNodeColorOnlyWhenConfirmed) {
  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
    DeleteVendorKey();
    ResetConfiguration();
    HWND chooser = nullptr;
    std::string startRed;
    Script script;
    script.Then(SetupShown)
        .Do([] { PostClick(frmSetup->ChooseColorBtn); })
        .Then([&] { return (chooser = FindDialogBox()) != nullptr; })
        .Do([&] {
          // It opens on NodeColor (red 255, green 16, blue 16).
          startRed = TextOf(GetDlgItem(chooser, kRedEdit));
          SetDlgItemTextA(chooser, kRedEdit, "0");
          SetDlgItemTextA(chooser, kGreenEdit, "128");
          SetDlgItemTextA(chooser, kBlueEdit, "255");
          PostMessageA(GetDlgItem(chooser, confirm ? IDOK : IDCANCEL), BM_CLICK, 0, 0);
        })
        .Then([] { return FindDialogBox() == nullptr; })
        .Do(CloseSetup);
    RunSetup(script);
    EXPECT_EQ(startRed, "255");
    TConfiguration expected = DefaultConfiguration();  // ColorMode stays "Random per Group"
    if (confirm) expected.NodeColor = RGB(0, 128, 255);
    EXPECT_EQ(Stored(), BytesOf(expected));
  }
}

// --- preview ---

TEST_F(SetupDialog, PreviewRunsTheSaverWithTheUnsavedEditsAndTheDialogGoesOn) {
  bool storedDuringPreview = true;
  Script script;
  script.Then(SetupShown)
      .Do([] {
        // Small and quick to draw.
        PressOn(frmSetup->XTB, VK_HOME);
        PressOn(frmSetup->YTB, VK_HOME);
        PressOn(frmSetup->ZTB, VK_HOME);
        PressOn(frmSetup->DetailLevelTB, VK_HOME);
        PostClick(frmSetup->btnPreview);
      })
      .Then([] { return SaverForm != nullptr && IsWindowVisible(SaverForm->Handle()); })
      .Do([&] {
        Bytes bytes;
        DWORD type = 0;
        storedDuringPreview = ReadStored(bytes, type);
        // The saver runs on Config as the dialog left it.
        EXPECT_EQ(Config.XCount, 3);
        EXPECT_EQ(Config.DetailLevel, 3);
        RECT r;
        GetWindowRect(SaverForm->Handle(), &r);
        EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXSCREEN));
        PostMessageA(SaverForm->Handle(), WM_KEYDOWN, VK_SPACE, 1);
      })
      .Then([] { return SaverForm == nullptr; })
      .Do([] {
        // The dialog again: it takes input and keeps every edit.
        EXPECT_TRUE(IsWindowEnabled(frmSetup->Handle()));
        SendMessageA(frmSetup->IgnoreMouseCB->Handle(), BM_CLICK, 0, 0);
        EXPECT_EQ(TextOf(frmSetup->XLbl->Handle()), "Along &X: 3");
      })
      .Do(CloseSetup);
  RunSetup(script);
  EXPECT_FALSE(storedDuringPreview);
  TConfiguration expected = DefaultConfiguration();
  expected.XCount = expected.YCount = expected.ZCount = 3;
  expected.DetailLevel = 3;
  expected.IgnoreMouse = 1;
  EXPECT_EQ(Stored(), BytesOf(expected));
}

// --- a store the registry refuses ---

TEST_F(SetupDialog, AFailedStoreIsReportedAndTheProgramGoesOn) {
  // A key made volatile cannot hold the non-volatile key the settings are
  // stored under: creating it fails as a full disk or a denied write would.
  HKEY vendor = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Tovra Software", 0, nullptr, REG_OPTION_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &vendor, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(vendor);
  std::string message;
  Script script;
  script.Then(SetupShown).Do(CloseSetup);
  HWND box = nullptr;
  script.Then([&] { return (box = FindDialogBox("Quindle 3D Screen Saver")) != nullptr; })
      .Do([&] {
        message = TextOf(GetDlgItem(box, 0xFFFF));  // the message box's text
        PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
      });
  EXPECT_NO_THROW(RunSetup(script));
  EXPECT_NE(message.find("Configuration"), std::string::npos) << message;
  EXPECT_NE(message.find(ConfigKeyPath), std::string::npos) << message;
  Bytes bytes;
  DWORD type = 0;
  EXPECT_FALSE(ReadStored(bytes, type));
}

// --- about ---

// What the about dialog handed to the shell (instead of starting a browser).
struct ShellCall {
  HWND owner = nullptr;
  std::string verb, file, parameters, directory;
  int show = 0;
  int count = 0;
} call;

std::string OrNull(LPCSTR text) { return text ? text : "(null)"; }

HINSTANCE WINAPI RecordShellCall(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                                 INT show) {
  call.owner = owner;
  call.verb = OrNull(verb);
  call.file = OrNull(file);
  call.parameters = OrNull(parameters);
  call.directory = OrNull(directory);
  call.show = show;
  ++call.count;
  return reinterpret_cast<HINSTANCE>(42);  // above 32: success
}

TEST_F(SetupDialog, AboutShowsTheProductAndItsLinkHandsItsTextToTheShell) {
  call = ShellCall{};
  const ShellOpenFunction shell = ShellOpen;
  ShellOpen = RecordShellCall;
  HWND aboutWindow = nullptr;
  Script script;
  script.Then(SetupShown)
      .Do([] { PostClick(frmSetup->btnAbout); })
      .Then([] { return frmAbout && IsWindowVisible(frmAbout->Handle()); })
      .Do([&] {
        TfrmAbout& a = *frmAbout;
        aboutWindow = a.Handle();
        EXPECT_EQ(TextOf(a.Handle()), "About Quindle 3D Screen Saver");
        EXPECT_EQ(TextOf(a.Label1->Handle()), "Quindle 3D Screen Saver");
        EXPECT_EQ(TextOf(a.Label2->Handle()).rfind("version ", 0), 0u);
        EXPECT_EQ(TextOf(a.Label4->Handle()), MakerWebAddress);
        LOGFONTA font{};
        GetObjectA(reinterpret_cast<HFONT>(SendMessageA(a.Label1->Handle(), WM_GETFONT, 0, 0)), sizeof font, &font);
        EXPECT_STREQ(font.lfFaceName, "Arial");
        EXPECT_EQ(font.lfHeight, -16);
        EXPECT_GE(font.lfWeight, FW_BOLD);
        BITMAP picture{};
        ASSERT_NE(a.Image1->Picture(), nullptr) << "the picture resource is missing";
        GetObjectA(a.Image1->Picture(), sizeof picture, &picture);
        EXPECT_EQ(picture.bmWidth, 134);
        EXPECT_EQ(picture.bmHeight, 114);
        EXPECT_EQ(a.Image1->Bounds().Width, 134);
        EXPECT_EQ(a.Image1->Bounds().Height, 114);
        // The picture is on screen: pixels of the window are the bitmap's.
        UpdateWindow(a.Handle());
        HDC screen = GetDC(a.Image1->Handle());
        HDC memory = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(memory, a.Image1->Picture());
        for (const POINT p : {POINT{22, 40}, POINT{5, 5}, POINT{67, 92}, POINT{130, 110}})
          EXPECT_EQ(GetPixel(screen, p.x, p.y), GetPixel(memory, p.x, p.y)) << p.x << "," << p.y;
        SelectObject(memory, old);
        DeleteDC(memory);
        ReleaseDC(a.Image1->Handle(), screen);
        // The address shows the hand.
        SendMessageA(a.Label4->Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(a.Label4->Handle()),
                     MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_HAND));
        // Each label is as wide as its text in its own font: nothing clipped.
        for (const classlib::TLabel* label : {a.Label1, a.Label2, a.Label4}) {
          const std::string text = TextOf(label->Handle());
          HDC dc = GetDC(label->Handle());
          HGDIOBJ previous =
              SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(label->Handle(), WM_GETFONT, 0, 0)));
          SIZE size{};
          GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
          SelectObject(dc, previous);
          ReleaseDC(label->Handle(), dc);
          EXPECT_GE(label->Bounds().Width, size.cx) << text;
        }
        // OK is the only control that takes the focus.
        EXPECT_EQ(GetNextDlgTabItem(a.Handle(), a.btnOK->Handle(), FALSE), a.btnOK->Handle());
        // A click on the address, as the mouse makes it.
        HWND link = a.Label4->Handle();
        PostMessageA(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
        PostMessageA(link, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
      })
      .Then([] { return call.count > 0; })
      .Do([] { PostKey(VK_ESCAPE); })
      .Then([] { return frmAbout == nullptr; })
      .Do(CloseSetup);
  RunSetup(script);
  ShellOpen = shell;
  EXPECT_EQ(call.count, 1);
  EXPECT_EQ(call.owner, aboutWindow);
  EXPECT_EQ(call.verb, "(null)");
  EXPECT_EQ(call.file, MakerWebAddress);
  EXPECT_EQ(call.parameters, "(null)");
  EXPECT_EQ(call.directory, "(null)");
  EXPECT_EQ(call.show, SW_SHOWNORMAL);
}

// In the about dialog only OK takes the focus, arrows included.
TEST_F(SetupDialog, ArrowKeysLeaveTheAboutDialogsFocusOnOK) {
  std::vector<std::string> focused;
  Script script;
  script.Then(SetupShown)
      .Do([] { PostClick(frmSetup->btnAbout); })
      .Then([] { return frmAbout && IsWindowVisible(frmAbout->Handle()); })
      .Do([&] { focused.push_back(FocusedName()); });  // where the dialog opens
  for (const UINT key : {VK_DOWN, VK_RIGHT, VK_UP, VK_LEFT})
    script.Do([key] { PostKey(key); }).Do([&] { focused.push_back(FocusedName()); });
  script.Do([] { PostKey(VK_ESCAPE); }).Then([] { return frmAbout == nullptr; }).Do(CloseSetup);
  RunSetup(script);
  EXPECT_EQ(focused, std::vector<std::string>(5, "btnOK"));
}

}  // namespace
}  // namespace quindle::dialog_tests
