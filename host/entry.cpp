// The program's entry: start-up, the single-instance guard, the command
// line, exactly one mode, shut-down. It owns what lives for the whole
// process (the node store, the instance mutex) and hands each mode what it
// needs: the setup dialog its Preview and its store, the preview its host
// window.
#include <windows.h>

#include <string>

#include "classlib/application.h"
#include "dialogs/setup.h"
#include "host/cmdline.h"
#include "host/fpu.h"
#include "host/preview.h"
#include "host/program_args.h"
#include "host/resources.h"
#include "host/saver_form.h"
#include "host/settings_store.h"
#include "scene/growth.h"
#include "settings/config_store.h"
#include "version.h"

namespace quindle {

namespace {

constexpr const char* kMutexName = QUINDLE_PRODUCT " by " QUINDLE_VENDOR;
constexpr int kExitAnotherCopy = 138;

// The process's state, from start-up to shut-down.
struct TProgram {
  // Held from the instance test to shut-down; a second copy finds it.
  HANDLE InstanceMutex = nullptr;
  // Why the stored settings could not be read at start-up; empty when they
  // could (or there were none).
  std::string LoadError;
  // The node store, for whichever mode runs.
  TGrowth Growth;
};

void StartUp(TProgram& program) {
  SetFloatingPointControl();
  // The record keeps its defaults when the stored value is missing or of
  // another size. A value of the right size that cannot be read as binary
  // data (stored as text) raises; the defaults stay then too. Reading asks
  // for reading only: a key the user may read but not change (locked by an
  // administrator) still gives its settings; only the setup dialog's store
  // needs the right to write.
  try {
    TRegistryStore store(HKEY_CURRENT_USER, KEY_READ);
    LoadConfiguration(store);
  } catch (const EStoreError& error) {
    program.LoadError = error.what();
  }
}

void RunSetup(TProgram& program) {
  // Only the interactive mode tells of unreadable settings: the dialog is
  // about to store the defaults over them.
  if (!program.LoadError.empty()) {
    const std::string text = "The stored settings could not be read (" + program.LoadError +
                             "). The saver uses its default settings; they replace the stored ones "
                             "when the setup dialog closes.";
    MessageBoxA(nullptr, text.c_str(), QUINDLE_PRODUCT, MB_OK | MB_ICONWARNING);
  }
  TSetupHost host;
  host.RunPreview = [&program] { RunSaverWindow(program.Growth); };
  host.StoreSettings = [] {
    TRegistryStore store(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
    SaveConfiguration(store);
  };
  ShowSetup(host);
}

// Gives the instance mutex back, once.
void ReleaseInstance(TProgram& program) {
  if (program.InstanceMutex == nullptr) return;
  ReleaseMutex(program.InstanceMutex);
  CloseHandle(program.InstanceMutex);
  program.InstanceMutex = nullptr;
}

void RunPreviewMode(TProgram& program, const TCommandLine& command) {
  // A handle that is not a number, 0 or negative names no window: end
  // quietly. Anything raised by the preview itself is dropped the same way.
  if (!command.PreviewParentValid) return;
  try {
    // The system's settings window may start the next copy (setup, or the
    // full-screen saver) the moment it has closed the preview: the mutex
    // goes first, before the preview finishes its node and shuts down.
    RunPreview(command.PreviewParent, program.Growth, [&program] { ReleaseInstance(program); });
  } catch (...) {
  }
}

}  // namespace

int Entry() {
  TProgram program;
  StartUp(program);

  // One step that creates the mutex or finds it there, so that of two
  // copies started at the same moment exactly one is the first: the other's
  // create finds it already there (and does not own it).
  program.InstanceMutex = CreateMutexA(nullptr, TRUE, kMutexName);
  if (program.InstanceMutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(program.InstanceMutex);
    return kExitAnotherCopy;
  }

  const HWND foreground = GetForegroundWindow();
  classlib::Application.Icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_SAVER));

  const TCommandLine command = DecodeCommandLine(SplitCommandLine(ArgumentsAfterProgramName(GetCommandLineA())));
  switch (command.Mode) {
    case TSaverMode::Setup:
      RunSetup(program);
      break;
    case TSaverMode::FullScreen:
      // Once the saver form has given back the screen-saver-running flag,
      // nothing needs the mutex: it goes then, not after the form's window,
      // so that a copy started the moment this one stops runs.
      RunFullScreenSaver(program.Growth, foreground, [&program] { ReleaseInstance(program); });
      break;
    case TSaverMode::Preview:
      RunPreviewMode(program, command);
      break;
  }

  // The saver form outlives Application.Run: it is destroyed here. Its
  // FormDestroy gives the cursor and the screen-saver-running flag back and
  // only then the mutex (the callback above), so that a full-screen copy
  // started the moment the mutex is free never has its flag cleared by this
  // copy ending. The preview has given the mutex back already, when its
  // host window went; the setup dialog gives it back here.
  classlib::Application.DestroyForms();
  ReleaseInstance(program);
  return 0;
}

}  // namespace quindle

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return quindle::Entry(); }
