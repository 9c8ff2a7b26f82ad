#include "classlib/application.h"

#include <commctrl.h>

#include <algorithm>

#include "classlib/forms.h"
#include "classlib/window_class.h"

namespace classlib {

TApplication Application;

namespace {

constexpr const char* kApplicationClassName = "QuindleApplication";

LRESULT CALLBACK ApplicationWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, msg, wParam, lParam);
}

}  // namespace

void TApplication::Initialize() {
  if (handle_ != nullptr) return;
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  // Zero-sized, never shown, and a tool window: even if something showed it,
  // it would have no pixels and no taskbar button.
  handle_ = CreateWindowExA(WS_EX_TOOLWINDOW, UseWindowClass({kApplicationClassName, ApplicationWndProc}), "",
                            WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

HWND TApplication::Handle() {
  Initialize();
  return handle_;
}

void TApplication::Run() {
  Initialize();
  if (mainForm_ != nullptr) mainForm_->Show();
  while (!terminated_) {
    MSG msg;
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got <= 0) {
      terminated_ = true;
      break;
    }
    Dispatch(msg);
  }
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      terminated_ = true;
      continue;
    }
    Dispatch(msg);
  }
}

void TApplication::Dispatch(MSG& msg) {
  if (msg.hwnd != nullptr) {
    TForm* form = TForm::FromHandle(GetAncestor(msg.hwnd, GA_ROOT));
    if (form != nullptr && form->PreTranslate(msg)) return;
  }
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
}

void TApplication::Terminate() {
  // The quit message wakes a Run loop that waits in GetMessage.
  if (!terminated_) PostQuitMessage(0);
  terminated_ = true;
}

void TApplication::Adopt(TForm* form) {
  forms_.push_back(form);
  if (mainForm_ == nullptr) mainForm_ = form;
}

void TApplication::Forget(TForm* form) {
  forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
  if (mainForm_ == form) mainForm_ = nullptr;
}

void TApplication::DestroyForms() {
  // Newest first; each form's destructor takes it off the list.
  while (!forms_.empty()) {
    TForm* form = forms_.back();
    forms_.pop_back();
    TForm::Free(form);
  }
  mainForm_ = nullptr;
}

void TApplication::Reset() {
  DestroyForms();
  MSG msg;
  while (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  terminated_ = false;
}

}  // namespace classlib
