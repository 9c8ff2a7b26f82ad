#include "dialogs/about.h"

#include <shellapi.h>

#include "dialogs/about_resources.h"
#include "version.h"

namespace quindle {

using namespace classlib;

ShellOpenFunction ShellOpen = ShellExecuteA;
TfrmAbout* frmAbout = nullptr;

namespace {

using F = TfrmAbout;

constexpr const char* VersionLine = "version " QUINDLE_VERSION " (" QUINDLE_RELEASE_DATE ")";

}  // namespace

const std::vector<TControlDef<F>>& AboutControls() {
  static const std::vector<TControlDef<F>> rows = {
      {Into(&F::Image1), "Image1", nullptr, {5, 5, 134, 114}, "", 0, Set().Bitmap(AboutPictureResource), nullptr},
      {Into(&F::Label1), "Label1", nullptr, {150, 5, 0, 0}, QUINDLE_PRODUCT, 0, Set().WithFont("Arial", -16, true), nullptr},
      {Into(&F::Label2), "Label2", nullptr, {150, 25, 0, 0}, VersionLine, 0, Set(), nullptr},
      {Into(&F::Bevel1), "Bevel1", nullptr, {150, 45, 199, 6}, "", 0, Set(), nullptr},
      {Into(&F::Label4), "Label4", nullptr, {150, 70, 0, 0}, MakerWebAddress, 0,
       Set().WithFont("MS Sans Serif", -11, false, true).Color(RGB(0, 0, 255)).Hand(), &F::Label4Click},
      {Into(&F::btnOK), "btnOK", nullptr, {253, 94, 97, 25}, "OK", 0, Set().Default().Cancel().Result(mrOk), nullptr},
  };
  return rows;
}

TfrmAbout::TfrmAbout() {
  Caption = "About " QUINDLE_PRODUCT;
  BorderStyle = TBorderStyle::bsDialog;
  Position = TPosition::poScreenCenter;
  // The controls end 119 pixels from the top; the picture's 5-pixel margin
  // below them as above.
  ClientWidth = 355;
  ClientHeight = 124;
  FontName = "MS Sans Serif";
  FontHeight = -11;
  // Designed at 96 DPI; laid out at the DPI of the monitor it is on.
  Scaled = true;
  DialogKeys = true;
}

void TfrmAbout::BuildControls() { BuildFromTable(*this, Controls, AboutControls()); }

void TfrmAbout::Label4Click(TComponent&) {
  // The shell's result is not looked at: a failure to open shows nothing.
  const std::string address = Label4->Caption();
  ShellOpen(Handle(), nullptr, address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void ShowAbout() { ShowModalForm(new TfrmAbout(), frmAbout); }

}  // namespace quindle
