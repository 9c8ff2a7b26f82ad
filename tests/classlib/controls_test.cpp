// The form library's controls on a small form of their own: the behaviours
// the dialogs rely on (which changes fire events and which do not, radio
// groups, clamping, self-sizing labels and their accelerators).
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/application.h"
#include "classlib/controls.h"
#include "classlib/forms.h"

namespace classlib {
namespace {

// The form builds its controls from a table that binds each one to a member and gives its parent,
// bounds, text, settings and handler. The handlers all lead to Note, which appends the sender's
// name to Fired, so a test can compare which events came and in what order. The fixture makes,
// creates and shows a fresh form for each test. The tests then change controls through their
// setters or through window messages, and look at both the state and Fired.
class TestForm : public TForm {
 public:
  TGroupBox* Box = nullptr;
  TTrackBar* TB = nullptr;
  TCheckBox* CB = nullptr;
  TRadioButton* R1 = nullptr;
  TRadioButton* R2 = nullptr;
  TRadioButton* Elsewhere = nullptr;
  TComboBox* Combo = nullptr;
  TLabel* Lbl = nullptr;
  TButton* Btn = nullptr;
  TControls Controls;

  // The controls whose event fired, in order, with a track bar's position.
  std::vector<std::string> Fired;
  // The cast is unchecked and holds because Note is bound to controls alone. The track bar's entry
  // carries the position it had when the event fired, as in "TB=13".
  void Note(TComponent& sender) {
    auto& c = static_cast<TControl&>(sender);
    Fired.push_back(c.Name + (&c == TB ? "=" + std::to_string(TB->Position()) : ""));
  }

  TestForm() {
    Caption = "controls";
    BorderStyle = TBorderStyle::bsDialog;
    ClientWidth = 340;
    ClientHeight = 170;
    DialogKeys = true;
  }

 protected:
  void BuildControls() override {
    using F = TestForm;
    // One table can serve all instances of the form because its rows hold pointers to members, not
    // addresses inside one object. R1 and R2 share the parent Box and so form one radio group;
    // Elsewhere sits on the form itself.
    static const std::vector<TControlDef<F>> rows = {
        {Into(&F::Box), "Box", nullptr, {5, 5, 200, 150}, " Box ", 0, Set(), nullptr},
        {Into(&F::TB), "TB", "Box", {5, 20, 150, 25}, "", 0, Set().Range(3, 30).Page(10), &F::Note},
        {Into(&F::CB), "CB", "Box", {5, 50, 100, 17}, "&Check", 0, Set(), &F::Note},
        {Into(&F::R1), "R1", "Box", {5, 70, 100, 17}, "One", 0, Set().Check(), &F::Note},
        {Into(&F::R2), "R2", "Box", {5, 90, 100, 17}, "Two", 0, Set(), &F::Note},
        {Into(&F::Elsewhere), "Elsewhere", nullptr, {220, 10, 100, 17}, "Other", 0, Set().Check(), &F::Note},
        {Into(&F::Combo), "Combo", nullptr, {220, 40, 100, 21}, "a\nb\nc", 0, Set(), &F::Note},
        {Into(&F::Lbl), "Lbl", nullptr, {220, 80, 0, 0}, "&Label", 0, Set().Focus("Combo"), nullptr},
        {Into(&F::Btn), "Btn", nullptr, {220, 110, 75, 25}, "OK", 0, Set().Result(mrOk), &F::Note},
    };
    BuildFromTable(*this, Controls, rows);
  }
};

class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    Application.Initialize();
    form.Create();
    form.Show();
  }
  TestForm form;
};

// The table checks two radio buttons and sets a range while building, changes that could fire
// events later on. The track bar starts at the low end of its range, and the combo box with
// nothing selected.
TEST_F(Controls, NoHandlerRunsWhileTheFormIsBuilt) {
  EXPECT_TRUE(form.Fired.empty());
  EXPECT_TRUE(form.R1->Checked());
  EXPECT_EQ(form.TB->Position(), 3);
  EXPECT_EQ(form.Combo->ItemIndex(), -1);
}

TEST_F(Controls, TrackBarPositionIsClampedAndFiresOnlyWhenItChanges) {
  struct Step {
    int set, shows;
    bool fires;
  };
  // The order matters, since each step starts from the position the last one left. From 3, 10
  // fires and a second 10 does not; 99 is cut to 30 and fires; 31 is cut to 30 as well, which is
  // no change; -5 becomes 3 and fires.
  const Step steps[] = {{10, 10, true}, {10, 10, false}, {99, 30, true}, {31, 30, false}, {-5, 3, true}, {3, 3, false}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.set);
    form.Fired.clear();
    form.TB->SetPosition(s.set);
    EXPECT_EQ(form.TB->Position(), s.shows);
    // Asks the window itself, so a position kept in the object alone would not pass.
    EXPECT_EQ(SendMessageA(form.TB->Handle(), TBM_GETPOS, 0, 0), s.shows);
    EXPECT_EQ(form.Fired.size(), s.fires ? 1u : 0u);
  }
  // A move by the user (keyboard) fires with the new position, through the
  // group box it sits in.
  form.Fired.clear();
  // VK_NEXT is Page Down: one page of 10 on from the 3 that the last step left gives 13.
  SendMessageA(form.TB->Handle(), WM_KEYDOWN, VK_NEXT, 1);
  EXPECT_EQ(form.Fired, std::vector<std::string>{"TB=13"});
}

TEST_F(Controls, CheckBoxFiresOnEveryChangeAndOnEveryClick) {
  form.CB->SetChecked(true);
  form.CB->SetChecked(true);
  EXPECT_EQ(form.Fired.size(), 1u);
  // BM_CLICK acts like a mouse click and toggles the box from checked to unchecked. It is handled
  // before SendMessageA returns, so the state can be read at once.
  SendMessageA(form.CB->Handle(), BM_CLICK, 0, 0);
  EXPECT_FALSE(form.CB->Checked());
  EXPECT_EQ(form.Fired.size(), 2u);
  form.CB->SetChecked(false);
  EXPECT_EQ(form.Fired.size(), 2u);
}

TEST_F(Controls, CheckingARadioButtonUnchecksItsSiblingsWithoutFiringTheirs) {
  form.R2->SetChecked(true);
  EXPECT_EQ(form.Fired, std::vector<std::string>{"R2"});
  EXPECT_FALSE(form.R1->Checked());
  EXPECT_TRUE(form.Elsewhere->Checked()) << "a radio button of another parent is another group";
  form.R2->SetChecked(true);
  EXPECT_EQ(form.Fired.size(), 1u) << "already checked: no event";
  SendMessageA(form.R1->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(form.Fired, (std::vector<std::string>{"R2", "R1"}));
  EXPECT_TRUE(form.R1->Checked());
  EXPECT_FALSE(form.R2->Checked());
  // Only the checked button of a group is a tab stop.
  EXPECT_NE(GetWindowLongA(form.R1->Handle(), GWL_STYLE) & WS_TABSTOP, 0);
  EXPECT_EQ(GetWindowLongA(form.R2->Handle(), GWL_STYLE) & WS_TABSTOP, 0);
}

// The items have indexes 0 to 2. Index 1 is selected first so that 7 has a selection to clear.
TEST_F(Controls, SettingAComboBoxIndexFiresNothingAndOutOfRangeClearsIt) {
  form.Combo->SetItemIndex(1);
  EXPECT_EQ(form.Combo->ItemIndex(), 1);
  form.Combo->SetItemIndex(7);
  EXPECT_EQ(form.Combo->ItemIndex(), -1);
  form.Combo->SetItemIndex(255);
  EXPECT_EQ(form.Combo->ItemIndex(), -1);
  EXPECT_TRUE(form.Fired.empty());
  EXPECT_EQ(form.Combo->Item(2), "c");
}

// The table's Result(mrOk) reaches the form's ModalResult even though the form is not shown
// modally.
TEST_F(Controls, ButtonClickSetsTheModalResultAndFires) {
  SendMessageA(form.Btn->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(form.ModalResult, mrOk);
  EXPECT_EQ(form.Fired, std::vector<std::string>{"Btn"});
}

TEST_F(Controls, ALabelSizesItselfToItsText) {
  // A device context from GetDC may hold another font, so the form's font is selected for the
  // measuring and the old one put back before the release.
  auto extent = [&](const char* text) {
    HDC dc = GetDC(form.Lbl->Handle());
    HGDIOBJ old = SelectObject(dc, form.Font());
    SIZE size;
    GetTextExtentPoint32A(dc, text, lstrlenA(text), &size);
    SelectObject(dc, old);
    ReleaseDC(form.Lbl->Handle(), dc);
    return size;
  };
  // As wide as the text, the accelerator mark taking no room; a scalable
  // font's last glyph may add a few pixels of overhang.
  auto fits = [&](const char* text) {
    const int width = form.Lbl->Bounds().Width, wanted = extent(text).cx;
    EXPECT_GE(width, wanted) << text;
    EXPECT_LE(width, wanted + 4) << text;
  };
  fits("Label");
  EXPECT_EQ(form.Lbl->Bounds().Height, extent("Label").cy);
  // The longer caption must widen the label at once; no messages are processed in between.
  form.Lbl->SetCaption("&Label with more text: 200");
  fits("Label with more text: 200");
}

TEST_F(Controls, ALabelAcceleratorFocusesItsTargetUnlessTheLabelIsDisabled) {
  // The focus goes to the button first, so that a combo box still focused from the last call
  // cannot pass for a success. The key is posted because accelerators are looked for while the
  // application processes its queue. Bit 29 marks Alt as held.
  auto altL = [&] {
    form.Btn->SetFocus();
    PostMessageA(GetFocus(), WM_SYSCHAR, 'l', 1 << 29);
    Application.ProcessMessages();
    return GetFocus();
  };
  EXPECT_EQ(altL(), form.Combo->Handle());
  // With the label disabled the key must leave the focus where altL put it, on the button.
  form.Lbl->SetEnabled(false);
  EXPECT_EQ(altL(), form.Btn->Handle());
}

}  // namespace
}  // namespace classlib
