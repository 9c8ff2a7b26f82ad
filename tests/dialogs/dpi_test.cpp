// The dialogs at the display's DPI: laid out at dpi/96 of their designed
// bounds, every caption whole, and laid out again when the DPI changes
// while they are open.
//
// The suite runs once per DPI (tests/dialogs/CMakeLists.txt): Wine's
// LogPixels is set and its server restarted before the program starts, and
// QUINDLE_TEST_DPI says which DPI that was, so that a setting that did not
// take fails instead of passing at 96.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "classlib/dpi.h"
#include "dialogs/about.h"
#include "dialogs/setup.h"
#include "settings/config_record.h"
#include "tests/dialogs/dialog_fixture.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace quindle::dialog_tests {
namespace {

using classlib::ScaleForDpi;
using classlib::TBounds;
using classlib::TControl;

int ExpectedDpi() {
  const char* text = std::getenv("QUINDLE_TEST_DPI");
  return text != nullptr ? std::atoi(text) : classlib::DesignDpi;
}

std::string Visible(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
  return text;
}

// The extent of text in the control's own font.
SIZE Extent(const TControl* control, const std::string& text) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(control->Handle(), WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  DeleteDC(dc);
  return size;
}

// A designed length (never negative) at dpi: the nearest pixel, a half
// rounded up. At 120 and 144 DPI many lengths end in a half (493 at 144 is
// 739.5), where a scale that rounds down is a pixel short.
int Nearest(int designed, int dpi) { return (designed * dpi + 48) / 96; }

// Every control's bounds at dpi, from the table: the designed bounds, each
// to the nearest pixel (labels and pictures size themselves: their place
// only).
template <class Row>
void ExpectLaidOutAt(classlib::TForm& form, const classlib::TControls& controls, const std::vector<Row>& rows,
                     int dpi, int designWidth, int designHeight) {
  RECT client;
  GetClientRect(form.Handle(), &client);
  EXPECT_EQ(client.right, Nearest(designWidth, dpi));
  EXPECT_EQ(client.bottom, Nearest(designHeight, dpi));
  EXPECT_EQ(form.PixelsPerInch(), dpi);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    const TControl* control = controls.Find(row.Name);
    ASSERT_NE(control, nullptr);
    const TBounds at = control->Bounds();
    EXPECT_EQ(at.Left, Nearest(row.Bounds.Left, dpi));
    EXPECT_EQ(at.Top, Nearest(row.Bounds.Top, dpi));
    if (row.Bounds.Width == 0 || dynamic_cast<const classlib::TImage*>(control)) continue;
    EXPECT_EQ(at.Width, Nearest(row.Bounds.Width, dpi));
    EXPECT_EQ(at.Height, Nearest(row.Bounds.Height, dpi));  // a combo box's closed height too
  }
}

// No caption is cut off: each control is large enough for its text in its
// own font (with the room its kind needs beside the text), and each label
// lies within its parent.
void ExpectNothingClipped(const classlib::TControls& controls, int dpi) {
  const int glyph = ScaleForDpi(13, dpi) + ScaleForDpi(3, dpi);  // a check box's or radio button's box and gap
  for (const TControl* control : controls.All()) {
    SCOPED_TRACE(control->Name);
    const TBounds at = control->Bounds();
    const std::string text = Visible(control->Caption());
    const SIZE extent = Extent(control, text);
    if (dynamic_cast<const classlib::TLabel*>(control)) {
      RECT parent;
      GetClientRect(GetParent(control->Handle()), &parent);
      // A caption spread around another control with runs of spaces is
      // laid out by its parts (ExpectAroundTrackBar), the others whole.
      if (text.find("  ") == std::string::npos) {
        EXPECT_GE(at.Width, extent.cx) << text;
      }
      EXPECT_GE(at.Height, extent.cy) << text;
      EXPECT_LE(at.Left + at.Width, parent.right) << text;
    } else if (dynamic_cast<const classlib::TCheckBox*>(control) || dynamic_cast<const classlib::TRadioButton*>(control)) {
      EXPECT_LE(glyph + extent.cx, at.Width) << text;
      EXPECT_LE(extent.cy, at.Height) << text;
    } else if (dynamic_cast<const classlib::TButton*>(control)) {
      EXPECT_LE(extent.cx + ScaleForDpi(6, dpi), at.Width) << text;
      EXPECT_LE(extent.cy + ScaleForDpi(4, dpi), at.Height) << text;
    } else if (dynamic_cast<const classlib::TGroupBox*>(control)) {
      EXPECT_LE(extent.cx + ScaleForDpi(16, dpi), at.Width) << text;
    } else if (const auto* combo = dynamic_cast<const classlib::TComboBox*>(control)) {
      // The closed field shows the selection beside the drop button; the
      // dropped list may be wider than the field.
      const int field = at.Width - ScaleForDpi(17 + 4, dpi);
      const int list = static_cast<int>(SendMessageA(combo->Handle(), CB_GETDROPPEDWIDTH, 0, 0));
      for (int i = 0; i < combo->ItemCount(); ++i) {
        const int width = Extent(control, combo->Item(i)).cx;
        EXPECT_LE(width + ScaleForDpi(4, dpi), list) << combo->Item(i);
        if (i == combo->ItemIndex()) {
          EXPECT_LE(width, field) << combo->Item(i);
        }
      }
    }
  }
}

// A label whose caption is spread around a track bar ("Node Size:", spaces,
// "%"): on the screen, text shows on both sides of the track bar.
void ExpectAroundTrackBar(const classlib::TLabel* label, const classlib::TTrackBar* trackBar) {
  SCOPED_TRACE(label->Name);
  UpdateWindow(GetParent(label->Handle()));
  const TBounds text = label->Bounds(), bar = trackBar->Bounds();
  HDC dc = GetDC(GetParent(label->Handle()));
  const COLORREF face = GetPixel(dc, text.Left, text.Top + text.Height - 1);
  auto inked = [&](int from, int to) {
    int count = 0;
    for (int x = from; x < to; ++x)
      for (int y = text.Top; y < text.Top + text.Height; ++y) count += GetPixel(dc, x, y) != face;
    return count;
  };
  const int left = inked(text.Left, bar.Left), right = inked(bar.Left + bar.Width, text.Left + text.Width);
  ReleaseDC(GetParent(label->Handle()), dc);
  EXPECT_GT(left, 10) << "no words left of the track bar";
  EXPECT_GT(right, 5) << "nothing right of the track bar";
}

// The rows above and below the ink of text drawn at the top of a line of
// its font's height.
struct TInk {
  int above = 0, below = 0;
};
TInk InkInLine(const std::string& text, HFONT font) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldFont = SelectObject(dc, font);
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  SIZE size{};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  HDC screen = GetDC(nullptr);
  HBITMAP picture = CreateCompatibleBitmap(screen, size.cx, metrics.tmHeight);
  ReleaseDC(nullptr, screen);
  HGDIOBJ oldPicture = SelectObject(dc, picture);
  RECT all{0, 0, size.cx, metrics.tmHeight};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  TextOutA(dc, 0, 0, text.c_str(), static_cast<int>(text.size()));
  int top = -1, bottom = -1;
  for (int y = 0; y < metrics.tmHeight; ++y)
    for (int x = 0; x < size.cx; ++x)
      if (GetPixel(dc, x, y) != RGB(255, 255, 255)) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
  SelectObject(dc, oldPicture);
  DeleteObject(picture);
  SelectObject(dc, oldFont);
  DeleteDC(dc);
  return TInk{top, metrics.tmHeight - 1 - bottom};
}

bool SetupShown() { return frmSetup && IsWindowVisible(frmSetup->Handle()); }

class DialogDpi : public DialogTest {
 protected:
  void OpenSetup(std::function<void(TfrmSetup&)> check) {
    Script script;
    script.Then(SetupShown).Do([&] { check(*frmSetup); }).Do([] { PostMessageA(frmSetup->btnClose->Handle(), BM_CLICK, 0, 0); });
    script.Start();
    ShowSetup(TSetupHost{});
    EXPECT_TRUE(script.Finished());
  }
  const int dpi = ExpectedDpi();
};

TEST_F(DialogDpi, TheProgramRunsAtTheDpiOfTheDisplay) {
  EXPECT_EQ(classlib::SystemDpi(), dpi) << "LogPixels did not take";
}

TEST_F(DialogDpi, TheSetupDialogIsLaidOutAtTheDpiWithEveryCaptionWhole) {
  OpenSetup([this](TfrmSetup& f) {
    EXPECT_EQ(classlib::WindowDpi(f.Handle()), dpi);
    ExpectLaidOutAt(f, f.Controls, SetupControls(), dpi, 493, 359);
    ExpectNothingClipped(f.Controls, dpi);
    ExpectAroundTrackBar(f.Label7, f.NodeSizeTB);
    ExpectAroundTrackBar(f.lblFogDensity, f.FogDensityTB);
    LOGFONTA font{};
    GetObjectA(f.Font(), sizeof font, &font);
    EXPECT_NEAR(font.lfHeight, -11 * dpi / 96.0, 1.0);
    RECT client;
    GetClientRect(f.Handle(), &client);
    const TBounds close = f.btnClose->Bounds(), combo = f.QuindleTypeCB->Bounds();
    std::printf("setup dialog at %d DPI: client %ldx%ld, font %ld, btnClose %d,%d,%d,%d, QuindleTypeCB %d,%d,%d,%d\n", dpi,
                client.right, client.bottom, font.lfHeight, close.Left, close.Top, close.Width, close.Height, combo.Left,
                combo.Top, combo.Width, combo.Height);
  });
}

TEST_F(DialogDpi, TheAboutDialogIsLaidOutAtTheDpiWithItsPictureEnlarged) {
  Script script;
  script.Then(SetupShown)
      .Do([] { PostMessageA(frmSetup->btnAbout->Handle(), BM_CLICK, 0, 0); })
      .Then([] { return frmAbout && IsWindowVisible(frmAbout->Handle()); })
      .Do([this] {
        TfrmAbout& a = *frmAbout;
        ExpectLaidOutAt(a, a.Controls, AboutControls(), dpi, 355, 124);
        ExpectNothingClipped(a.Controls, dpi);
        BITMAP shown{};
        GetObjectA(a.Image1->Shown(), sizeof shown, &shown);
        EXPECT_EQ(shown.bmWidth, Nearest(134, dpi));
        EXPECT_EQ(shown.bmHeight, Nearest(114, dpi));
        EXPECT_EQ(a.Image1->Bounds().Width, Nearest(134, dpi));
        EXPECT_EQ(a.Image1->Bounds().Height, Nearest(114, dpi));
        // The picture on the screen: its middle as the loaded bitmap's middle
        // (smoothing moves no colour there by much).
        UpdateWindow(a.Handle());
        HDC screen = GetDC(a.Image1->Handle());
        HDC memory = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(memory, a.Image1->Picture());
        const COLORREF want = GetPixel(memory, 3, 110), got = GetPixel(screen, ScaleForDpi(3, dpi), ScaleForDpi(110, dpi));
        SelectObject(memory, old);
        DeleteDC(memory);
        ReleaseDC(a.Image1->Handle(), screen);
        EXPECT_NEAR(GetRValue(got), GetRValue(want), 24);
        EXPECT_NEAR(GetGValue(got), GetGValue(want), 24);
        EXPECT_NEAR(GetBValue(got), GetBValue(want), 24);
        LOGFONTA font{};
        GetObjectA(reinterpret_cast<HFONT>(SendMessageA(a.Label1->Handle(), WM_GETFONT, 0, 0)), sizeof font, &font);
        EXPECT_NEAR(font.lfHeight, -16 * dpi / 96.0, 1.0);
      })
      .Do([] { PostKey(VK_ESCAPE); })
      .Then([] { return frmAbout == nullptr; })
      .Do([] { PostMessageA(frmSetup->btnClose->Handle(), BM_CLICK, 0, 0); });
  script.Start();
  ShowSetup(TSetupHost{});
  EXPECT_TRUE(script.Finished());
}

// The drop-down lists as they show: the closed field's text midway between
// its top and bottom (the field is the placed height, taller than the
// font), and the open list's rows the height a row has at 96 DPI (the
// font's there) at this DPI, as every other length is.
TEST_F(DialogDpi, TheDropDownListsCentreTheirTextAndScaleTheirRows) {
  OpenSetup([this](TfrmSetup& f) {
    SetFocus(f.btnClose->Handle());  // no focus rectangle in any field
    // A row at 96 DPI: the height of the form's font there.
    LOGFONTA design{};
    GetObjectA(f.Font(), sizeof design, &design);
    design.lfHeight = -11;
    HFONT font = CreateFontIndirectA(&design);
    HDC measure = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(measure, font);
    TEXTMETRICA metrics{};
    GetTextMetricsA(measure, &metrics);
    SelectObject(measure, old);
    DeleteDC(measure);
    DeleteObject(font);
    int combos = 0;
    for (const TControl* control : f.Controls.All()) {
      const auto* combo = dynamic_cast<const classlib::TComboBox*>(control);
      if (combo == nullptr || combo->ItemIndex() < 0) continue;
      SCOPED_TRACE(control->Name);
      ++combos;
      const HWND window = combo->Handle();
      RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      RECT client;
      GetClientRect(window, &client);
      // The field left of the drop button, inside its border: its commonest
      // colour is the ground, every row with another colour holds text.
      const int right = client.right - ScaleForDpi(17 + 4, dpi), inset = 3;
      HDC dc = GetDC(window);
      std::map<COLORREF, int> colours;
      std::vector<std::vector<COLORREF>> rows;
      for (int y = inset; y < client.bottom - inset; ++y) {
        rows.emplace_back();
        for (int x = inset; x < right; ++x) {
          rows.back().push_back(GetPixel(dc, x, y));
          ++colours[rows.back().back()];
        }
      }
      ReleaseDC(window, dc);
      const COLORREF ground =
          std::max_element(colours.begin(), colours.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
              ->first;
      int top = -1, bottom = -1;
      for (int y = 0; y < static_cast<int>(rows.size()); ++y)
        if (std::any_of(rows[static_cast<std::size_t>(y)].begin(), rows[static_cast<std::size_t>(y)].end(),
                        [&](COLORREF c) { return c != ground; })) {
          if (top < 0) top = y;
          bottom = y;
        }
      ASSERT_GE(top, 0) << "no text in the field";
      // Where the ink of that text lies in its own line (the font's leading
      // above the capitals, its descent below): the line, not the ink, is
      // what is centred.
      const TInk line = InkInLine(combo->Item(combo->ItemIndex()), reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0)));
      const int above = top - line.above, below = static_cast<int>(rows.size()) - 1 - bottom - line.below;
      EXPECT_LE(std::abs(above - below), 2) << "the text's line is not centred: " << above << " pixels above it, "
                                            << below << " below, in a field of " << client.bottom;
      // The open list's rows.
      SendMessageA(window, CB_SHOWDROPDOWN, TRUE, 0);
      COMBOBOXINFO info{};
      info.cbSize = sizeof info;
      ASSERT_TRUE(GetComboBoxInfo(window, &info));
      RECT row{};
      SendMessageA(info.hwndList, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
      SendMessageA(window, CB_SHOWDROPDOWN, FALSE, 0);
      EXPECT_EQ(row.bottom - row.top, Nearest(metrics.tmHeight, dpi))
          << "a row at 96 DPI: " << metrics.tmHeight << "; CB_GETITEMHEIGHT " << SendMessageA(window, CB_GETITEMHEIGHT, 0, 0);
    }
    EXPECT_GE(combos, 3);
  });
}

// Moved to a monitor of another scale: the system sends WM_DPICHANGED with
// the new DPI and a rectangle there. The dialog is laid out for it, keeps
// every value, and back at the first DPI it is exactly as it was.
TEST_F(DialogDpi, ADpiChangeWhileTheSetupDialogIsOpenLaysItOutAgainAndKeepsItsValues) {
  const int other = dpi == 96 ? 144 : 96;
  OpenSetup([&](TfrmSetup& f) {
    SendMessageA(f.XTB->Handle(), WM_KEYDOWN, VK_RIGHT, 1);  // 15 -> 16: an edit before the change
    SendMessageA(f.FogCB->Handle(), BM_CLICK, 0, 0);
    std::vector<TBounds> before;
    for (const TControl* c : f.Controls.All()) before.push_back(c->Bounds());
    RECT window;
    GetWindowRect(f.Handle(), &window);
    for (const int to : {other, dpi}) {
      SCOPED_TRACE(to);
      RECT suggested{window.left + 10, window.top + 20, window.left + 10 + MulDiv(window.right - window.left, to, dpi),
                     window.top + 20 + MulDiv(window.bottom - window.top, to, dpi)};
      SendMessageA(f.Handle(), WM_DPICHANGED, MAKEWPARAM(to, to), reinterpret_cast<LPARAM>(&suggested));
      ExpectLaidOutAt(f, f.Controls, SetupControls(), to, 493, 359);
      ExpectNothingClipped(f.Controls, to);
      RECT now;
      GetWindowRect(f.Handle(), &now);
      EXPECT_EQ(now.left, suggested.left);
      EXPECT_EQ(now.top, suggested.top);
      EXPECT_EQ(TextOf(f.XLbl->Handle()), "Along &X: 16");
      EXPECT_EQ(SendMessageA(f.XTB->Handle(), TBM_GETPOS, 0, 0), 16);
      EXPECT_EQ(f.NodesTypeCB->ItemIndex(), 1);
      EXPECT_TRUE(IsWindowEnabled(f.FogDensityTB->Handle()));
      EXPECT_EQ(SendMessageA(f.FogCB->Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);
    }
    for (std::size_t i = 0; i < before.size(); ++i) {
      SCOPED_TRACE(f.Controls.All()[i]->Name);
      const TBounds at = f.Controls.All()[i]->Bounds();
      EXPECT_EQ(at.Left, before[i].Left);
      EXPECT_EQ(at.Top, before[i].Top);
      EXPECT_EQ(at.Width, before[i].Width);
      EXPECT_EQ(at.Height, before[i].Height);
    }
  });
  TConfiguration expected = DefaultConfiguration();
  expected.XCount = 16;
  expected.UseFog = 1;
  EXPECT_EQ(Config.XCount, expected.XCount);
  EXPECT_EQ(Config.UseFog, expected.UseFog);
}

}  // namespace
}  // namespace quindle::dialog_tests
