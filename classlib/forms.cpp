#include "classlib/forms.h"

#include <windowsx.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "classlib/application.h"
#include "classlib/dpi.h"
#include "classlib/window_class.h"

namespace classlib {

namespace {

// Window properties that lead from a window to its object.
constexpr const char* kFormProp = "classlib.TForm";
constexpr const char* kControlProp = "classlib.TWinControl";

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

// Posted by Release(); the form frees itself when it handles it.
constexpr UINT CM_RELEASE = WM_APP + 0x3F0;

constexpr const char* kFormClassName = "QuindleForm";

}  // namespace

// --- TWinControl -----------------------------------------------------------

TWinControl::~TWinControl() {
  if (handle_ != nullptr && IsWindow(handle_)) {
    RemovePropA(handle_, kControlProp);
    DestroyWindow(handle_);
  }
}

TWinControl* TWinControl::FromHandle(HWND window) {
  if (window == nullptr) return nullptr;
  return static_cast<TWinControl*>(GetPropA(window, kControlProp));
}

void TWinControl::AttachHandle(HWND window) {
  handle_ = window;
  if (window != nullptr) SetPropA(window, kControlProp, this);
}

bool ReflectToControl(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  HWND from = nullptr;
  switch (msg) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      from = reinterpret_cast<HWND>(lParam);
      break;
    case WM_NOTIFY:
      if (lParam != 0) from = reinterpret_cast<const NMHDR*>(lParam)->hwndFrom;
      break;
    case WM_DRAWITEM:
      if (lParam != 0) from = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem;
      break;
    default:
      return false;
  }
  TWinControl* control = TWinControl::FromHandle(from);
  return control != nullptr && control->Reflect(msg, wParam, lParam, result);
}

// --- TForm -----------------------------------------------------------------

TForm::TForm() = default;

TForm::~TForm() {
  DoDestroy();
  owned_.clear();   // controls and timers go before the window
  canvas_.reset();  // borrows the window's own DC
  if (handle_ != nullptr) {
    HWND window = handle_;
    RemovePropA(window, kFormProp);
    handle_ = nullptr;
    DestroyWindow(window);
  }
  if (font_ != nullptr) DeleteObject(font_);
  Application.Forget(this);
}

void TForm::Free(TForm* form) {
  if (form == nullptr) return;
  form->DoDestroy();
  delete form;
}

void TForm::DoDestroy() {
  if (!created_ || destroyed_) return;
  destroyed_ = true;
  if (OnDestroy) OnDestroy(*this);
}

void TForm::OnMessage(UINT msg, std::function<void(TMessage&)> handler) {
  messageHandlers_[msg] = std::move(handler);
}

void TForm::Create() {
  if (handle_ == nullptr) CreateHandle();
  BuildControls();
  created_ = true;
  if (OnCreate) OnCreate(*this);
}

HWND TForm::Handle() {
  if (handle_ == nullptr) CreateHandle();
  return handle_;
}

void TForm::CreateHandle() {
  // CS_OWNDC: the window keeps one device context for its whole life, so
  // the canvas and OpenGL draw through the same DC. No CS_DBLCLKS: a quick
  // second click is a second button-down. The brush paints dialog forms; the
  // saver form answers WM_ERASEBKGND itself.
  const char* formClass = UseWindowClass({kFormClassName, WndProc, CS_OWNDC, LoadCursor(nullptr, IDC_ARROW),
                                          reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)});
  DWORD style = 0, exStyle = 0;
  switch (BorderStyle) {
    case TBorderStyle::bsNone:
      style = WS_POPUP;
      break;
    case TBorderStyle::bsDialog:
      style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
      exStyle = WS_EX_DLGMODALFRAME;
      break;
    case TBorderStyle::bsSizeable:
      style = WS_OVERLAPPEDWINDOW;
      break;
  }
  // OpenGL needs its window clipped from children and siblings.
  style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  if (DialogKeys) exStyle |= WS_EX_CONTROLPARENT;
  if (StayOnTop) exStyle |= WS_EX_TOPMOST;
  // An owned window has no taskbar button; a tool window no Alt+Tab entry
  // either, wherever its owner is.
  HWND owner = nullptr;
  Application.Initialize();
  if (!ShowInTaskbar) {
    owner = Application.Handle();
    exStyle |= WS_EX_TOOLWINDOW;
  }

  // A Scaled form is made at the system's DPI, which is the primary
  // monitor's, where it is centred; it follows its own monitor's below.
  dpi_ = Scaled ? SystemDpi() : DesignDpi;
  const SIZE outer = OuterSize(style, exStyle);
  const int width = outer.cx, height = outer.cy;
  if (Position == TPosition::poScreenCenter) {
    RECT work{0, 0, Screen.Width(), Screen.Height()};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    Left = work.left + (work.right - work.left - width) / 2;
    Top = work.top + (work.bottom - work.top - height) / 2;
  }
  // The window procedure stores handle_ at WM_NCCREATE, so that handlers
  // running during creation already see it.
  CreateWindowExA(exStyle, formClass, Caption.c_str(), style, Left, Top, width, height,
                  owner, nullptr, GetModuleHandleA(nullptr), this);
  // Placed on a monitor of another DPI (designed bounds elsewhere): laid
  // out for that one before any control exists.
  if (handle_ != nullptr && Scaled) {
    if (WindowDpi(handle_) != dpi_)
      ChangeDpi(WindowDpi(handle_));
    else
      FitClientArea();
  }
  if (handle_ != nullptr && BorderStyle != TBorderStyle::bsNone && Application.Icon != nullptr) {
    SendMessageA(handle_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(Application.Icon));
    SendMessageA(handle_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(Application.Icon));
  }
}

TForm* TForm::FromHandle(HWND window) {
  if (window == nullptr) return nullptr;
  return static_cast<TForm*>(GetPropA(window, kFormProp));
}

LRESULT CALLBACK TForm::WndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* form = static_cast<TForm*>(reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams);
    form->handle_ = window;
    SetPropA(window, kFormProp, form);
  }
  TForm* form = FromHandle(window);
  if (msg == WM_NCDESTROY) {
    RemovePropA(window, kFormProp);
    if (form != nullptr) form->handle_ = nullptr;  // destroyed from outside the form
    return DefWindowProcA(window, msg, wParam, lParam);
  }
  if (form == nullptr) return DefWindowProcA(window, msg, wParam, lParam);
  return form->HandleMessage(msg, wParam, lParam);
}

LRESULT TForm::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The handler may free the form (a posted release); the window handle is
  // all that is used afterwards.
  HWND window = handle_;

  auto handler = messageHandlers_.find(msg);
  if (handler != messageHandlers_.end()) {
    TMessage message{msg, wParam, lParam};
    handler->second(message);
    if (!message.PassOn) return message.Result;
  }

  LRESULT result = 0;
  if (ReflectToControl(msg, wParam, lParam, result)) return result;

  switch (msg) {
    case WM_CLOSE:
      Close();
      return 0;

    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONDBLCLK:
      if (created_ && OnMouseDown) {
        TMouseButton button = TMouseButton::mbX;
        if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) button = TMouseButton::mbLeft;
        if (msg == WM_RBUTTONDOWN || msg == WM_RBUTTONDBLCLK) button = TMouseButton::mbRight;
        if (msg == WM_MBUTTONDOWN || msg == WM_MBUTTONDBLCLK) button = TMouseButton::mbMiddle;
        OnMouseDown(*this, button, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      }
      // X buttons answer TRUE when processed; the others 0.
      return (msg == WM_XBUTTONDOWN || msg == WM_XBUTTONDBLCLK) ? TRUE : 0;

    case WM_MOUSEMOVE:
      if (created_ && OnMouseMove) OnMouseMove(*this, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;

    case DM_GETDEFID:
      if (currentDefault_ != nullptr && IsWindow(currentDefault_))
        return MAKELRESULT(GetDlgCtrlID(currentDefault_), DC_HASDEFID);
      break;

    case WM_NEXTDLGCTL:
      // The dialog manager moves the focus with this message (the arrow
      // keys within a group, under Wine also Tab); a form is not of the
      // dialog window class, so the default procedure would drop it.
      if (DialogKeys) {
        HWND target = LOWORD(lParam) != 0 ? reinterpret_cast<HWND>(wParam)
                                          : GetNextDlgTabItem(window, GetFocus(), wParam != 0);
        if (target != nullptr) SetFocus(target);
        return 0;
      }
      break;

    case WM_DPICHANGED:
      // Moved to a monitor of another scale (or the scale changed): the new
      // DPI and the rectangle the system suggests for the window there.
      if (Scaled) {
        ChangeDpi(LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        return 0;
      }
      break;

    case CM_RELEASE:
      if (modal_) {
        releasePending_ = true;  // freed when ShowModal has returned
      } else {
        Free(this);
      }
      return 0;

    default:
      break;
  }
  return DefWindowProcA(window, msg, wParam, lParam);
}

TCanvas& TForm::Canvas() {
  // The form class has CS_OWNDC: this DC is the window's for its whole
  // life, the same one GetDC gives OpenGL, and needs no release.
  if (!canvas_) canvas_ = std::make_unique<TCanvas>(GetDC(Handle()));
  return *canvas_;
}

int TForm::Width() const {
  RECT r{};
  if (handle_ == nullptr || !GetWindowRect(handle_, &r)) return ClientWidth;
  return r.right - r.left;
}

int TForm::Height() const {
  RECT r{};
  if (handle_ == nullptr || !GetWindowRect(handle_, &r)) return ClientHeight;
  return r.bottom - r.top;
}

void TForm::SetBounds(int left, int top, int width, int height) {
  Left = left;
  Top = top;
  if (handle_ == nullptr) {
    ClientWidth = width;
    ClientHeight = height;
    return;
  }
  SetWindowPos(handle_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  if (Scaled) return;
  RECT client{};
  GetClientRect(handle_, &client);
  ClientWidth = client.right;
  ClientHeight = client.bottom;
}

void TForm::Show() {
  ShowWindow(Handle(), SW_SHOWNORMAL);
  SetForegroundWindow(handle_);
  // As a dialog box opens: the keyboard starts at the first control in tab
  // order, where the keys can move it on.
  if (DialogKeys && !IsChild(handle_, GetFocus())) {
    HWND first = GetNextDlgTabItem(handle_, nullptr, FALSE);
    if (first != nullptr) SetFocus(first);
  }
}

void TForm::Hide() {
  if (handle_ != nullptr) ShowWindow(handle_, SW_HIDE);
}

namespace {

struct TDisabledWindows {
  HWND except;
  std::vector<HWND> windows;
};

BOOL CALLBACK DisableOne(HWND window, LPARAM data) {
  auto* disabled = reinterpret_cast<TDisabledWindows*>(data);
  if (window != disabled->except && IsWindowVisible(window) && IsWindowEnabled(window)) {
    EnableWindow(window, FALSE);
    disabled->windows.push_back(window);
  }
  return TRUE;
}

}  // namespace

int TForm::ShowModal() {
  HWND previous = GetActiveWindow();
  TDisabledWindows disabled{Handle(), {}};
  EnumThreadWindows(GetCurrentThreadId(), DisableOne, reinterpret_cast<LPARAM>(&disabled));
  // Keep the modal form above the window it was opened from.
  if (previous != nullptr && previous != handle_)
    SetWindowLongPtrA(handle_, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(previous));

  modal_ = true;
  ModalResult = mrNone;
  Show();
  TCloseAction action = TCloseAction::caHide;
  while (ModalResult == mrNone) {
    MSG msg;
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got <= 0) {
      // WM_QUIT belongs to the outer loop: leave it there.
      PostQuitMessage(static_cast<int>(msg.wParam));
      ModalResult = mrCancel;
      break;
    }
    Application.Dispatch(msg);
    if (Application.Terminated()) ModalResult = mrCancel;
    if (ModalResult != mrNone) {
      action = TCloseAction::caHide;
      if (OnClose) OnClose(*this, action);
      if (action == TCloseAction::caNone) ModalResult = mrNone;
    }
  }

  // Give the other windows back before hiding, so that activation returns
  // to the one the form was opened from.
  for (HWND window : disabled.windows)
    if (IsWindow(window)) EnableWindow(window, TRUE);
  Hide();
  if (previous != nullptr && IsWindow(previous)) SetActiveWindow(previous);
  modal_ = false;
  const int result = ModalResult;
  if (action == TCloseAction::caFree || releasePending_) {
    releasePending_ = false;
    Release();
  }
  return result;
}

void TForm::Close() {
  if (modal_) {
    // The modal loop asks OnClose.
    if (ModalResult == mrNone) ModalResult = mrCancel;
    return;
  }
  TCloseAction action = TCloseAction::caHide;
  if (OnClose) OnClose(*this, action);
  if (action == TCloseAction::caNone) return;
  if (Application.MainForm() == this) {
    Application.Terminate();  // the form lives on until DestroyForms
  } else if (action == TCloseAction::caHide) {
    Hide();
  } else {
    Release();
  }
}

void TForm::Release() { PostMessageA(Handle(), CM_RELEASE, 0, 0); }

int TForm::ScaleValue(int designPixels) const { return ScaleForDpi(designPixels, dpi_); }

SIZE TForm::OuterSize(DWORD style, DWORD exStyle) const {
  RECT bounds{0, 0, ScaleValue(ClientWidth), ScaleValue(ClientHeight)};
  AdjustWindowRectForDpi(bounds, style, exStyle, dpi_);
  return SIZE{bounds.right - bounds.left, bounds.bottom - bounds.top};
}

void TForm::ChangeDpi(int dpi, const RECT* suggested) {
  if (!Scaled || dpi <= 0 || handle_ == nullptr) return;
  dpi_ = dpi;
  // The controls take the new font before the old one goes.
  HFONT old = font_;
  font_ = nullptr;
  Font();
  for (const auto& component : owned_)
    if (auto* control = dynamic_cast<TWinControl*>(component.get())) control->FollowDpi();
  if (old != nullptr) DeleteObject(old);

  const SIZE outer = OuterSize(static_cast<DWORD>(GetWindowLongA(handle_, GWL_STYLE)),
                               static_cast<DWORD>(GetWindowLongA(handle_, GWL_EXSTYLE)));
  RECT now{};
  GetWindowRect(handle_, &now);
  const POINT at = suggested != nullptr ? POINT{suggested->left, suggested->top} : POINT{now.left, now.top};
  SetWindowPos(handle_, nullptr, at.x, at.y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  FitClientArea();
  RedrawWindow(handle_, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

// The frame as the system draws it may differ from what it said it would be
// at the form's DPI (a system that draws no frame per monitor): the client
// area is what counts, and the window is corrected to give it.
void TForm::FitClientArea() {
  RECT client{}, window{};
  GetClientRect(handle_, &client);
  GetWindowRect(handle_, &window);
  const int dx = ScaleValue(ClientWidth) - client.right, dy = ScaleValue(ClientHeight) - client.bottom;
  if (dx != 0 || dy != 0)
    SetWindowPos(handle_, nullptr, 0, 0, window.right - window.left + dx, window.bottom - window.top + dy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HFONT TForm::Font() {
  if (font_ == nullptr) {
    LOGFONTA font{};
    font.lfHeight = FontHeight;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    lstrcpynA(font.lfFaceName, FontName.c_str(), LF_FACESIZE);
    font.lfHeight = FontHeightForDpi(font, dpi_);
    font_ = CreateFontIndirectA(&font);
  }
  return font_;
}

bool TForm::PreTranslate(MSG& msg) {
  if (!DialogKeys || handle_ == nullptr) return false;
  if (msg.hwnd != handle_ && !IsChild(handle_, msg.hwnd)) return false;
  if (msg.message == WM_KEYDOWN) {
    const bool back = msg.wParam == VK_LEFT || msg.wParam == VK_UP;
    const bool ahead = msg.wParam == VK_RIGHT || msg.wParam == VK_DOWN;
    // Arrows are the control's own where it uses them (a track bar, a list).
    if ((back || ahead) &&
        !(SendMessageA(msg.hwnd, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg)) & DLGC_WANTARROWS) &&
        MoveFocusWithArrow(ahead))
      return true;
  }
  return IsDialogMessageA(handle_, &msg) != FALSE;
}

// The dialog manager's own arrow navigation walks the window order across
// group boxes and onto labels, which show no focus; this keeps to the
// focused control's group.
bool TForm::MoveFocusWithArrow(bool forward) {
  // Windows that are not our controls are left to the dialog manager.
  HWND focus = GetFocus();
  TWinControl* from = TWinControl::FromHandle(focus);
  if (from == nullptr || !IsChild(handle_, focus)) return false;
  std::vector<TWinControl*> group;  // in window order, which is tab order
  for (HWND w = GetWindow(GetParent(focus), GW_CHILD); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
    TWinControl* control = TWinControl::FromHandle(w);
    if (control == nullptr || control->IsRadioButton() != from->IsRadioButton()) continue;
    if (control == from || (control->CanFocus() && IsWindowVisible(w) && IsWindowEnabled(w))) group.push_back(control);
  }
  const auto at = std::find(group.begin(), group.end(), from);
  if (at == group.end() || group.size() < 2) return true;  // nowhere to go: the key is spent all the same
  const std::size_t i = static_cast<std::size_t>(at - group.begin());
  TWinControl* to = group[(i + (forward ? 1 : group.size() - 1)) % group.size()];
  SetFocus(to->Handle());
  to->ArrowedOnto();
  return true;
}

void TForm::SetDefaultButton(HWND button) {
  defaultButton_ = currentDefault_ = button;
}

void TForm::ControlFocused(HWND control, bool isPushButton) {
  if (defaultButton_ == nullptr) return;  // a form without a default button has no role to move
  MakeDefault(isPushButton ? control : defaultButton_);
}

// One push button at a time shows the default frame and answers Enter.
void TForm::MakeDefault(HWND button) {
  if (button == currentDefault_) return;
  if (currentDefault_ != nullptr && IsWindow(currentDefault_))
    SendMessageA(currentDefault_, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  currentDefault_ = button;
  SendMessageA(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

}  // namespace classlib
