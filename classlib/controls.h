// Standard controls, built from a form description given as data.
//
// A form describes its controls as a table: one row per control with the
// form member that receives it (whose type is the control's kind), its name,
// its parent (a group box of the same table, or the form), its bounds, its
// caption or items, its tag, its settings and the handler of its event.
// BuildFromTable turns a table into windows; no handler runs while it does.
//
//   const TControlDef<TfrmX> rows[] = {
//     {Into(&TfrmX::OkBtn), "OkBtn", nullptr, {10, 10, 75, 25}, "OK", 0,
//      Set().Default().Cancel().Result(mrOk), &TfrmX::OkClick},
//   };
//
// Events: a track bar's and a combo box's event is OnChange; a check box's,
// radio button's, button's and label's is OnClick. Group boxes, bevels and
// pictures have none.
//
// Bounds are pixels within the parent's client area at 96 DPI; on a Scaled
// form they, the fonts and the pictures are laid out at the form's DPI
// (TForm::PixelsPerInch), and again when that changes. A label with no
// width sizes itself to its text; a picture sizes itself to its bitmap.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classlib/forms.h"

namespace classlib {

using TNotifyEvent = std::function<void(TComponent& sender)>;

struct TBounds {
  int Left, Top, Width, Height;
};

// A font other than the form's: name, character height in pixels (negative,
// as LOGFONT has it), bold, underlined.
struct TFontDef {
  const char* Name = nullptr;  // null: the form's font
  int Height = 0;
  bool Bold = false;
  bool Underline = false;
};

// The settings column of a row. Chained setters keep the tables readable:
//   Set().Range(3, 30).Page(10)
struct TSettings {
  int Min = 0, Max = 0, Position = 0, PageSize = 0;  // track bar
  bool Checked = false;                               // check box, radio button
  bool Disabled = false;
  bool IsDefault = false, IsCancel = false;           // button: Enter, Esc press it
  int ModalResult = mrNone;                           // button
  const char* FocusTarget = nullptr;                  // label: its accelerator focuses this control
  const char* Resource = nullptr;                     // picture: name of a bitmap resource
  TFontDef Font;                                      // label
  COLORREF TextColor = CLR_INVALID;                   // label; CLR_INVALID: the system's
  bool HandCursor = false;                            // label

  // Range also sets the position to Min, as a freshly placed track bar has it.
  constexpr TSettings& Range(int min, int max) { Min = min; Max = max; Position = min; return *this; }
  constexpr TSettings& Page(int size) { PageSize = size; return *this; }
  constexpr TSettings& Check() { Checked = true; return *this; }
  constexpr TSettings& Disable() { Disabled = true; return *this; }
  constexpr TSettings& Default() { IsDefault = true; return *this; }
  constexpr TSettings& Cancel() { IsCancel = true; return *this; }
  constexpr TSettings& Result(int result) { ModalResult = result; return *this; }
  constexpr TSettings& Focus(const char* target) { FocusTarget = target; return *this; }
  constexpr TSettings& Bitmap(const char* resource) { Resource = resource; return *this; }
  constexpr TSettings& WithFont(const char* name, int height, bool bold, bool underline = false) {
    Font = TFontDef{name, height, bold, underline};
    return *this;
  }
  constexpr TSettings& Color(COLORREF color) { TextColor = color; return *this; }
  constexpr TSettings& Hand() { HandCursor = true; return *this; }
};
constexpr TSettings Set() { return TSettings{}; }

// A control with a window, child of a form or of a group box.
class TControl : public TWinControl {
 public:
  ~TControl() override;
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  std::string Name;

  TForm& Form() const { return *form_; }
  TControl* ParentControl() const { return parent_; }  // null: the form

  std::string Caption() const;  // the window text, accelerator marks included
  virtual void SetCaption(const std::string& caption);
  bool Enabled() const;
  void SetEnabled(bool enabled);
  void SetFocus();
  // Tab stops, and radio buttons (a tab stop only while checked).
  bool CanFocus() const override { return tabStop_; }

  // Position and size within the parent's client area, in pixels as shown.
  TBounds Bounds() const;

  // The form's DPI changed: the bounds of the row at the new DPI, the form's
  // new font, then the kind's own part (DpiChanged).
  void FollowDpi() override;

  // For the builder: makes the window from a row of a table.
  void Realise(TForm& form, TControl* parent, int id, const TBounds& bounds, const std::string& text,
               const TSettings& settings);
  // For the builder: the handler of the kind's event (see the top of this file).
  virtual void BindEvent(TNotifyEvent handler) {}

 protected:
  TControl() = default;
  // The window class, styles and extended styles of the kind.
  virtual const char* ClassName() const = 0;
  virtual DWORD Style(const TSettings& settings) const = 0;
  virtual DWORD ExStyle() const { return 0; }
  // After the window exists: the kind's own settings.
  virtual void Setup(const TSettings& settings, const std::string& text) {}
  // Messages sent to the control's own window; true when handled.
  virtual bool WindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) { return false; }
  // The bounds the row asked for (at 96 DPI), and the same at the form's
  // DPI: where the control is placed.
  const TBounds& Requested() const { return requested_; }
  TBounds Placed() const;
  // The kind's own part of following the form's DPI (a font of its own, a
  // size of its own).
  virtual void DpiChanged() {}
  void Fire(const TNotifyEvent& event) {
    if (event) event(*this);
  }

 private:
  static LRESULT CALLBACK SubclassProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR self);
  TForm* form_ = nullptr;
  TControl* parent_ = nullptr;
  TBounds requested_{};
  bool tabStop_ = false;
};

// A frame with a caption, and the real parent of the controls placed in it:
// it hands their notifications and owner-draw requests on
// (ReflectToControl), and keyboard navigation enters it.
class TGroupBox : public TControl {
 protected:
  const char* ClassName() const override { return "BUTTON"; }
  DWORD Style(const TSettings&) const override;
  DWORD ExStyle() const override { return WS_EX_CONTROLPARENT; }
  bool WindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};

// Static text that sizes itself to its caption. With a focus target, the
// accelerator of its caption focuses that control (not while disabled).
// It draws itself with the DrawText call that measured it.
class TLabel : public TControl {
 public:
  ~TLabel() override;
  void SetCaption(const std::string& caption) override;
  TControl* FocusControl = nullptr;
  TNotifyEvent OnClick;
  void BindEvent(TNotifyEvent handler) override { OnClick = std::move(handler); }
  bool Reflect(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 protected:
  const char* ClassName() const override { return "STATIC"; }
  DWORD Style(const TSettings&) const override;
  void Setup(const TSettings& settings, const std::string& text) override;
  bool WindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  void DpiChanged() override;
  // A part of the caption and where it starts, in pixels from the left.
  struct TPart {
    std::string Text;
    int Left;
  };
  // The parts of a caption spread with runs of spaces, at a DPI other than
  // 96; empty otherwise (the caption is one part).
  std::vector<TPart> Parts(const std::string& text) const;
  // Sizes the label to text, and takes its parts for drawing.
  void AutoSize(const std::string& text);
  void Draw(HDC dc, const RECT& r);
  LOGFONTA DesignFont() const;  // its own font or the form's, at 96 DPI
  void MakeFont();              // the row's font at the form's DPI
  HFONT LabelFont() const;      // its own, or the form's
  TFontDef fontDef_;
  std::vector<TPart> parts_;  // Parts of the caption, as last sized
  HFONT font_ = nullptr;  // own font, when the row names one
  COLORREF color_ = CLR_INVALID;
  bool hand_ = false;
  bool autoSize_ = true;
};

// A horizontal track bar without tick marks.
class TTrackBar : public TControl {
 public:
  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const { return position_; }
  // Clamps into [Min, Max]; fires OnChange only when the position changed.
  void SetPosition(int position);
  TNotifyEvent OnChange;
  void BindEvent(TNotifyEvent handler) override { OnChange = std::move(handler); }
  // A move of the thumb by mouse or keyboard: fires OnChange with the new position.
  bool Reflect(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 protected:
  const char* ClassName() const override;
  DWORD Style(const TSettings&) const override;
  void Setup(const TSettings& settings, const std::string& text) override;

 private:
  int min_ = 0, max_ = 0, position_ = 0;
};

// A drop-down list (no typing). Items come from the row's text, one per line.
class TComboBox : public TControl {
 public:
  int ItemIndex() const;  // -1: no selection
  // Fires nothing; an index outside the list leaves no selection.
  void SetItemIndex(int index);
  int ItemCount() const;
  std::string Item(int index) const;
  TNotifyEvent OnChange;  // a selection by the user
  void BindEvent(TNotifyEvent handler) override { OnChange = std::move(handler); }
  bool Reflect(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 protected:
  const char* ClassName() const override { return "COMBOBOX"; }
  DWORD Style(const TSettings&) const override;
  void Setup(const TSettings& settings, const std::string& text) override;
  void DpiChanged() override { FitHeight(); }

 private:
  // The closed height the placed bounds ask for, and room for the list.
  void FitHeight();
  int ClosedHeight() const;  // the window's height without the list
  // The height of a list row at 96 DPI: the control's font's there.
  int DesignRowHeight() const;
  // The field and each row of the list, the text centred.
  void DrawItem(const DRAWITEMSTRUCT& item) const;
};

class TCheckBox : public TControl {
 public:
  bool Checked() const;
  // Fires OnClick only when the state changed.
  void SetChecked(bool checked);
  TNotifyEvent OnClick;  // also on every click by the user (which toggles it)
  void BindEvent(TNotifyEvent handler) override { OnClick = std::move(handler); }
  bool Reflect(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 protected:
  const char* ClassName() const override { return "BUTTON"; }
  DWORD Style(const TSettings&) const override;
  void Setup(const TSettings& settings, const std::string& text) override;
};

// One of the radio buttons of its parent: checking one unchecks the others.
class TRadioButton : public TControl {
 public:
  bool Checked() const;
  // Checking fires OnClick when it was not checked, and unchecks the other
  // radio buttons of the same parent without firing theirs.
  void SetChecked(bool checked);
  TNotifyEvent OnClick;
  void BindEvent(TNotifyEvent handler) override { OnClick = std::move(handler); }
  bool Reflect(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  bool IsRadioButton() const override { return true; }
  // Arrowed onto is chosen, as in a dialog box's group of radio buttons.
  void ArrowedOnto() override { SetChecked(true); }

 protected:
  const char* ClassName() const override { return "BUTTON"; }
  DWORD Style(const TSettings&) const override;
  void Setup(const TSettings& settings, const std::string& text) override;

 private:
  void SetState(bool checked);
};

// A push button. A click sets the form's ModalResult to the button's (when
// it has one) and fires OnClick.
class TButton : public TControl {
 public:
  int ModalResult = mrNone;
  bool IsDefault = false;
  TNotifyEvent OnClick;
  void BindEvent(TNotifyEvent handler) override { OnClick = std::move(handler); }
  void Click();
  bool Reflect(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 protected:
  const char* ClassName() const override { return "BUTTON"; }
  DWORD Style(const TSettings&) const override;
  void Setup(const TSettings& settings, const std::string& text) override;
};

// An etched line along the top edge of its bounds.
class TBevel : public TControl {
 protected:
  const char* ClassName() const override { return "STATIC"; }
  DWORD Style(const TSettings&) const override;
  bool WindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};

// A bitmap from the program's resources; the control takes the bitmap's
// size. On a form laid out above 96 DPI it shows the bitmap enlarged to
// that DPI (smoothed), so that it keeps its place among the controls.
class TImage : public TControl {
 public:
  ~TImage() override;
  // The bitmap as loaded, and as shown (the same at 96 DPI).
  HBITMAP Picture() const { return bitmap_; }
  HBITMAP Shown() const { return shown_ != nullptr ? shown_ : bitmap_; }

 protected:
  const char* ClassName() const override { return "STATIC"; }
  DWORD Style(const TSettings&) const override;
  void Setup(const TSettings& settings, const std::string& text) override;
  void DpiChanged() override { Show(); }

 private:
  // Shows the bitmap at the form's DPI.
  void Show();
  HBITMAP bitmap_ = nullptr;
  HBITMAP shown_ = nullptr;  // the enlarged copy, when one is shown
};

// The system's colour chooser.
class TColorDialog : public TComponent {
 public:
  COLORREF Color = RGB(0, 0, 0);
  // Runs the chooser over owner, starting on Color. True, with the choice in
  // Color, only when the user confirms; Color is untouched otherwise.
  bool Execute(HWND owner);

 private:
  COLORREF custom_[16] = {};  // the chooser's custom colours, kept between runs
};

// The controls of one form by name, in the order of its table.
class TControls {
 public:
  void Add(TControl& control) { list_.push_back(&control); }
  // The named control; null when there is none.
  TControl* Find(const std::string& name) const;
  const std::vector<TControl*>& All() const { return list_; }

 private:
  std::vector<TControl*> list_;
};

// --- the table ---

// Where a row's control goes: a form member of the control's type. Make
// creates the control, hands it to the form and stores it in the member.
template <class F>
struct TControlSlot {
  std::function<TControl&(F& form)> Make;
};

template <class F, class C>
TControlSlot<F> Into(C* F::*member) {
  return {[member](F& form) -> TControl& {
    C& control = form.Own(std::make_unique<C>());
    form.*member = &control;
    return control;
  }};
}

template <class F>
struct TControlDef {
  TControlSlot<F> Slot;
  const char* Name;
  const char* Parent;  // the name of a group box of the table; null: the form
  TBounds Bounds;
  const char* Text;  // caption; a combo box's items, one per line
  int Tag;
  TSettings Settings;
  void (F::*Handler)(TComponent& sender);  // the kind's event, or null
};

namespace detail {
// Realises one control of a table (the parent, when named, must come first).
void Realise(TForm& form, TControls& controls, TControl& control, const char* name, const char* parent,
             const TBounds& bounds, const char* text, int tag, const TSettings& settings);
// Links labels to their focus targets, once every control exists.
void LinkFocusTargets(TControls& controls, const std::vector<std::pair<TControl*, const char*>>& links);
}  // namespace detail

// Builds the table's controls on form (whose window must exist), in table
// order, and binds their handlers. Common controls are initialised on the
// first call.
template <class F>
void BuildFromTable(F& form, TControls& controls, const std::vector<TControlDef<F>>& table) {
  std::vector<std::pair<TControl*, const char*>> links;
  for (const TControlDef<F>& row : table) {
    TControl& control = row.Slot.Make(form);
    detail::Realise(form, controls, control, row.Name, row.Parent, row.Bounds, row.Text, row.Tag, row.Settings);
    if (row.Handler) {
      auto handler = row.Handler;
      control.BindEvent([&form, handler](TComponent& sender) { (form.*handler)(sender); });
    }
    if (row.Settings.FocusTarget) links.emplace_back(&control, row.Settings.FocusTarget);
  }
  detail::LinkFocusTargets(controls, links);
}

// Sets the tab order: within each parent, the named controls come first in
// the order given (a group box's place orders the whole group); the others
// (labels, bevels, pictures) follow, in table order, under the tab stops, so
// that a label that a track bar covers stays under it.
void SetTabOrder(const TControls& controls, const std::vector<const char*>& order);

}  // namespace classlib
