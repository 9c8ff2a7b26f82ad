// The application object: owns the hidden application window, creates the
// main form and runs the message loop. One per process: Application.
#pragma once

#include <windows.h>

#include <utility>
#include <vector>

namespace classlib {

class TForm;

class TApplication {
 public:
  // Initialises the common controls and creates the hidden application
  // window. Safe to call more than once; every form's creation calls it.
  void Initialize();

  // Allocates a T (from args), stores it in ref *before* its window and
  // OnCreate run, then realises it (T::Create). The first form created this
  // way becomes MainForm; closing MainForm terminates the application.
  template <class T, class... Args>
  void CreateForm(T*& ref, Args&&... args) {
    T* form = new T(std::forward<Args>(args)...);
    ref = form;
    Adopt(form);
    form->Create();
  }

  // Shows MainForm and processes messages until Terminate.
  void Run();

  // Processes every waiting message (with dialog keyboard handling and the
  // forms' release requests) and returns; never waits.
  void ProcessMessages();

  void Terminate();
  bool Terminated() const { return terminated_; }

  // The hidden application window.
  HWND Handle();

  TForm* MainForm() const { return mainForm_; }

  // The icon every form with a caption shows; set before forms are created.
  HICON Icon = nullptr;

  // Destroys the forms the application owns (MainForm included); called at
  // process end.
  void DestroyForms();

  // Back to the state at process start but for the window: forms destroyed,
  // not terminated, any waiting WM_QUIT removed. For tests.
  void Reset();

  // For the form library: a form was created / is being destroyed.
  void Adopt(TForm* form);
  void Forget(TForm* form);

  // For the library's message loops: one retrieved message through the
  // forms' keyboard navigation (DialogKeys), TranslateMessage and
  // DispatchMessageA.
  void Dispatch(MSG& msg);

 private:
  std::vector<TForm*> forms_;  // created through CreateForm, oldest first
  HWND handle_ = nullptr;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
};

extern TApplication Application;

}  // namespace classlib
