// The program's entry: start-up, the single-instance guard, the command
// line, exactly one mode, shut-down.
#include <windows.h>

#include <string>

#include "classlib/application.h"
#include "classlib/registry.h"
#include "dialogs/setup.h"
#include "host/cmdline.h"
#include "host/fpu.h"
#include "host/main.h"
#include "host/preview.h"
#include "host/program_args.h"
#include "host/resources.h"
#include "host/win_surface.h"
#include "scene/growth.h"
#include "settings/config_store.h"

namespace quindle {

// Held from the instance test to shut-down; a second copy finds it.
HANDLE InstanceMutex = nullptr;
// The mode letter of the command line (see host/cmdline.h).
std::string SwitchLetter;

namespace {

constexpr const char* kMutexName = "Quindle 3D Screen Saver by Tovra Software";
constexpr int kExitAnotherCopy = 138;

// Why the stored settings could not be read at start-up; empty when they
// could (or there were none).
std::string LoadError;

void StartUp() {
  SetFloatingPointControl();
  // The record keeps its defaults when the stored value is missing or of
  // another size. A value of the right size that cannot be read as binary
  // data (stored as text) raises; the defaults stay then too.
  try {
    classlib::TRegistry registry(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
    LoadConfiguration(registry);
  } catch (const ERegistryException& error) {
    LoadError = error.what();
  }
  Neighbours.clear();
  DesktopSnapshot = std::make_unique<classlib::TBitmap>();
}

void RunSetup() {
  // Only the interactive mode tells of unreadable settings: the dialog is
  // about to store the defaults over them.
  if (!LoadError.empty()) {
    const std::string text = "The stored settings could not be read (" + LoadError +
                             "). The saver uses its default settings; they replace the stored ones "
                             "when the setup dialog closes.";
    MessageBoxA(nullptr, text.c_str(), SaverTitle, MB_OK | MB_ICONWARNING);
  }
  ShowSetup();
}

void RunFullScreen(HWND foreground) {
  classlib::Application.Initialize();
  try {
    classlib::Application.CreateForm(SaverForm);
  } catch (...) {
    // No saver window could be made: end quietly, undoing what its
    // creation did.
    classlib::TForm::Free(SaverForm);
    SaverForm = nullptr;
    return;
  }
  classlib::Application.Run();
  if (foreground != nullptr) SetForegroundWindow(foreground);
}

// Gives the instance mutex back, once.
void ReleaseInstance() {
  if (InstanceMutex == nullptr) return;
  ReleaseMutex(InstanceMutex);
  CloseHandle(InstanceMutex);
  InstanceMutex = nullptr;
}

void RunPreviewMode(const TCommandLine& command) {
  // A handle that is not a number, 0 or negative names no window: end
  // quietly. Anything raised by the preview itself is dropped the same way.
  if (!command.PreviewParentValid) return;
  try {
    PreviewParent = command.PreviewParent;
    // The system's settings window may start the next copy (setup, or the
    // full-screen saver) the moment it has closed the preview: the mutex
    // goes first, before the preview finishes its node and shuts down.
    RunPreview(ReleaseInstance);
  } catch (...) {
  }
}

}  // namespace

int Entry() {
  StartUp();

  HANDLE other = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, kMutexName);
  if (other != nullptr) {
    CloseHandle(other);
    return kExitAnotherCopy;
  }
  InstanceMutex = CreateMutexA(nullptr, TRUE, kMutexName);
  // Two copies started at the same moment can both miss the mutex above;
  // the one whose create found it already there is the second.
  if (InstanceMutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(InstanceMutex);
    return kExitAnotherCopy;
  }

  const HWND foreground = GetForegroundWindow();
  classlib::Application.Icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_SAVER));

  const TCommandLine command = DecodeCommandLine(SplitCommandLine(ArgumentsAfterProgramName(GetCommandLineA())));
  SwitchLetter = command.SwitchLetter;
  switch (command.Mode) {
    case TSaverMode::Setup:
      RunSetup();
      break;
    case TSaverMode::FullScreen:
      RunFullScreen(foreground);
      break;
    case TSaverMode::Preview:
      RunPreviewMode(command);
      break;
  }

  ReleaseInstance();
  // The saver form outlives Application.Run: it is destroyed here, after the
  // mutex has gone (its FormDestroy gives the cursor and the flag back).
  classlib::Application.DestroyForms();
  DesktopSnapshot.reset();
  return 0;
}

}  // namespace quindle

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return quindle::Entry(); }
