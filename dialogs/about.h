// The about dialog: the product's picture, name, version line and the
// maker's web address, which opens in the browser when clicked.
#pragma once

#include <windows.h>

#include <vector>

#include "classlib/controls.h"
#include "classlib/forms.h"

namespace quindle {

class TfrmAbout : public classlib::TForm {
 public:
  TfrmAbout();

  classlib::TImage* Image1 = nullptr;
  classlib::TLabel* Label1 = nullptr;
  classlib::TLabel* Label2 = nullptr;
  classlib::TBevel* Bevel1 = nullptr;
  classlib::TLabel* Label4 = nullptr;
  classlib::TButton* btnOK = nullptr;

  classlib::TControls Controls;

  // Asks the shell to open Label4's caption (the web address).
  void Label4Click(classlib::TComponent& sender);

 protected:
  void BuildControls() override;
};

const std::vector<classlib::TControlDef<TfrmAbout>>& AboutControls();

// The maker's web address, shown and opened by the about dialog.
inline constexpr const char* MakerWebAddress = "http://www.tovra.com/";

// What Label4Click hands the address to: ShellExecuteA, with its signature.
// Tests put a recorder here instead of starting a browser.
using ShellOpenFunction = HINSTANCE(WINAPI*)(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                                             LPCSTR directory, INT show);
extern ShellOpenFunction ShellOpen;

// The live about dialog while ShowAbout runs, else null.
extern TfrmAbout* frmAbout;

// Shows the about dialog modally and destroys it.
void ShowAbout();

}  // namespace quindle
