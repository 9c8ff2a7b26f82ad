// Forms: top-level windows with events, built on Win32.
//
// A form is made in two steps, as a form designer's description is: the C++
// constructor sets the properties (caption, border, position, client size,
// font, event handlers) and Create() realises the window, builds the
// controls (BuildControls) and only then fires OnCreate. No handler runs
// while the window and its controls are being built.
//
// A message that has a handler registered with OnMessage goes to that
// handler and nowhere else (no default processing) unless the handler sets
// msg.PassOn.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "classlib/graphics.h"

namespace classlib {

class TComponent {
 public:
  virtual ~TComponent() = default;
  // A number the designer gives a component; one handler serving several
  // components tells them apart by it.
  int Tag = 0;
};

struct TMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result = 0;
  bool PassOn = false;  // set by a handler that wants default processing too
};

enum class TCloseAction { caNone, caHide, caFree };
enum class TBorderStyle { bsNone, bsDialog, bsSizeable };
enum class TPosition { poDesigned, poScreenCenter };

enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2 };

enum class TMouseButton { mbLeft, mbRight, mbMiddle, mbX };

// A control with a window of its own. Its parent window hands it the
// notifications that concern it (WM_COMMAND, WM_NOTIFY, WM_HSCROLL,
// WM_VSCROLL, WM_CTLCOLOR*), through ReflectToControl.
class TWinControl : public TComponent {
 public:
  ~TWinControl() override;
  HWND Handle() const { return handle_; }
  // The reflected message; true when handled (result then holds the answer).
  virtual bool Reflect(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) { return false; }
  // Keyboard navigation: whether the control can hold the focus (labels,
  // frames and pictures cannot), and which arrow-key group of its parent it
  // belongs to (radio buttons form a group of their own).
  virtual bool CanFocus() const { return false; }
  virtual bool IsRadioButton() const { return false; }
  // Moving onto a radio button with an arrow key checks it.
  virtual void ArrowedOnto() {}
  // The form's DPI has changed (TForm::PixelsPerInch): take the bounds and
  // the font at the new DPI.
  virtual void FollowDpi() {}
  static TWinControl* FromHandle(HWND window);

 protected:
  // Makes the control findable from its window.
  void AttachHandle(HWND window);

 private:
  HWND handle_ = nullptr;
};

// Called by every window that parents controls (forms, group boxes) with
// each message it receives; hands notifications to the control concerned.
bool ReflectToControl(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

class TForm : public TComponent {
 public:
  TForm();
  // Fires OnDestroy (when the window was created), destroys the owned
  // components and the window.
  ~TForm() override;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  // --- designer properties, set before Create() ---
  std::string Caption;
  TBorderStyle BorderStyle = TBorderStyle::bsSizeable;
  TPosition Position = TPosition::poDesigned;
  int Left = 0, Top = 0;
  int ClientWidth = 0, ClientHeight = 0;  // client area in pixels (at 96 DPI when Scaled)
  std::string FontName = "MS Sans Serif";
  int FontHeight = -11;  // pixels, negative: character height (8 points at 96 dpi)
  // True: the form is designed at 96 DPI (client size, font, the controls'
  // bounds and fonts) and laid out at the DPI of the monitor it is on,
  // again whenever that changes (WM_DPICHANGED). False: pixels as given,
  // at every DPI.
  bool Scaled = false;
  // Tab, arrows, Enter (default button) and Esc (cancel button) move between
  // and press controls, as in a dialog box: Tab in tab order; an arrow key,
  // on a control that does not use it itself, to the next (Right, Down) or
  // previous (Left, Up) control of the same group, wrapping, where a group
  // is the controls of one parent that can hold the focus, radio buttons
  // apart from the others. A push button that has the focus is the default
  // button (Enter presses it); elsewhere the designated one is.
  bool DialogKeys = false;
  // False: no taskbar button and no Alt+Tab entry (the window is owned by
  // the hidden application window and is a tool window).
  bool ShowInTaskbar = true;
  // True: the window stays above every window that is not top-most itself
  // (WS_EX_TOPMOST).
  bool StayOnTop = false;

  // --- events ---
  std::function<void(TForm& sender)> OnCreate;
  std::function<void(TForm& sender)> OnDestroy;
  std::function<void(TForm& sender, TCloseAction& action)> OnClose;
  std::function<void(TForm& sender, TMouseButton button, int x, int y)> OnMouseDown;
  std::function<void(TForm& sender, int x, int y)> OnMouseMove;
  void OnMessage(UINT msg, std::function<void(TMessage&)> handler);

  // Realises the window and controls, then fires OnCreate.
  void Create();

  // Fires OnDestroy (once, when the form was created), then deletes the
  // form: the way to free a form made with new. Deleting a form directly
  // also fires OnDestroy, but from ~TForm, after the derived class's members
  // are gone; a derived form whose OnDestroy reads its own members calls
  // DoDestroy() first in its destructor, or is freed through Free.
  static void Free(TForm* form);
  void DoDestroy();

  // The window, created on first request.
  HWND Handle();
  bool HandleAllocated() const { return handle_ != nullptr; }

  // A canvas on the window's client area (its own device context).
  TCanvas& Canvas();

  int Width() const;   // outer size in pixels
  int Height() const;
  // Outer bounds in pixels as shown. A Scaled form keeps its designed client
  // size (the next DPI change lays it out from that again).
  void SetBounds(int left, int top, int width, int height);

  void Show();
  void Hide();
  // Shows the form modally over the application's other windows and runs
  // a message loop until ModalResult becomes nonzero (a button with a modal
  // result, or Close()); returns it.
  int ShowModal();
  int ModalResult = mrNone;

  // Asks OnClose (default action: caHide; caFree makes it Release()).
  // Closing MainForm terminates the application; closing a modal form sets
  // ModalResult to mrCancel when it is still mrNone.
  void Close();
  // Frees the form once the message that this posts is handled: safe to
  // call from the form's own handlers.
  void Release();

  // The form's font, made from FontName and FontHeight (at PixelsPerInch).
  HFONT Font();

  // The DPI the form is laid out for: the monitor's when Scaled (from the
  // window's creation on), otherwise 96.
  int PixelsPerInch() const { return dpi_; }
  // Pixels designed at 96 DPI, at PixelsPerInch.
  int ScaleValue(int designPixels) const;
  // Lays a Scaled form out again at dpi: the client size, the font, every
  // control's bounds and font. The window keeps its top-left corner, or
  // takes that of suggested (WM_DPICHANGED's rectangle) when given.
  void ChangeDpi(int dpi, const RECT* suggested = nullptr);

  // Takes ownership of a component (a control, a timer); owned components
  // are destroyed before the window.
  template <class T>
  T& Own(std::unique_ptr<T> component) {
    T& ref = *component;
    owned_.push_back(std::move(component));
    return ref;
  }

  // For the library: the form whose window this is, or null.
  static TForm* FromHandle(HWND window);
  // For the library's message loops: keyboard navigation when DialogKeys.
  bool PreTranslate(MSG& msg);
  // For the controls: the designated default button (Enter presses it
  // unless another push button has the focus), and a control of the form
  // that has just taken the focus.
  void SetDefaultButton(HWND button);
  void ControlFocused(HWND control, bool isPushButton);

 protected:
  // Builds the controls, called by Create() after the window exists and
  // before OnCreate.
  virtual void BuildControls() {}

 private:
  static LRESULT CALLBACK WndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void CreateHandle();
  bool MoveFocusWithArrow(bool forward);
  void MakeDefault(HWND button);

  // The window's outer size for the client size at the current DPI.
  SIZE OuterSize(DWORD style, DWORD exStyle) const;
  void FitClientArea();

  HWND handle_ = nullptr;
  HFONT font_ = nullptr;
  int dpi_ = 96;
  std::unique_ptr<TCanvas> canvas_;
  std::map<UINT, std::function<void(TMessage&)>> messageHandlers_;
  std::vector<std::unique_ptr<TComponent>> owned_;
  bool modal_ = false;
  bool created_ = false;
  bool destroyed_ = false;       // OnDestroy has fired
  bool releasePending_ = false;  // Release() arrived while the form was modal
  HWND defaultButton_ = nullptr;  // the designated default button
  HWND currentDefault_ = nullptr; // the one Enter presses now
};

// Realises form (made with new), shows it modally and frees it when the
// modal loop returns, also when its creation throws (the error goes on);
// live points to it meanwhile, null before and after. Returns the modal
// result.
template <class F>
int ShowModalForm(F* form, F*& live) {
  live = form;
  int result = mrNone;
  try {
    form->Create();
    result = form->ShowModal();
  } catch (...) {
    live = nullptr;
    TForm::Free(form);
    throw;
  }
  live = nullptr;
  TForm::Free(form);
  return result;
}

}  // namespace classlib
