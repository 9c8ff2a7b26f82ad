#include "classlib/controls.h"

#include "classlib/dpi.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace classlib {

namespace {

void InitCommonControlsOnce() {
  static bool done = false;
  if (done) return;
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
  done = true;
}

// Control ids: Enter and Esc reach the form as WM_COMMAND IDOK / IDCANCEL
// with the button of that id, so the default and cancel buttons carry them;
// every other control gets an id of its own above them.
constexpr int FirstControlId = 100;

std::string WindowText(HWND window) {
  const int length = GetWindowTextLengthA(window);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  GetWindowTextA(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

void SetStyleBit(HWND window, LONG bit, bool on) {
  const LONG style = GetWindowLongA(window, GWL_STYLE);
  SetWindowLongA(window, GWL_STYLE, on ? (style | bit) : (style & ~bit));
}

}  // namespace

// --- TControl ---

TControl::~TControl() {
  if (Handle() && IsWindow(Handle())) RemoveWindowSubclass(Handle(), SubclassProc, 0);
}

std::string TControl::Caption() const { return WindowText(Handle()); }

void TControl::SetCaption(const std::string& caption) { SetWindowTextA(Handle(), caption.c_str()); }

bool TControl::Enabled() const { return IsWindowEnabled(Handle()) != FALSE; }

void TControl::SetEnabled(bool enabled) { EnableWindow(Handle(), enabled ? TRUE : FALSE); }

void TControl::SetFocus() { ::SetFocus(Handle()); }

TBounds TControl::Bounds() const {
  RECT r;
  GetWindowRect(Handle(), &r);
  MapWindowPoints(HWND_DESKTOP, GetParent(Handle()), reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

TBounds TControl::Placed() const {
  const TForm& form = *form_;
  return {form.ScaleValue(requested_.Left), form.ScaleValue(requested_.Top), form.ScaleValue(requested_.Width),
          form.ScaleValue(requested_.Height)};
}

void TControl::FollowDpi() {
  const TBounds at = Placed();
  SetWindowPos(Handle(), nullptr, at.Left, at.Top, at.Width, at.Height, SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageA(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(form_->Font()), FALSE);
  DpiChanged();
  InvalidateRect(Handle(), nullptr, TRUE);
}

void TControl::Realise(TForm& form, TControl* parent, int id, const TBounds& designed, const std::string& text,
                       const TSettings& settings) {
  form_ = &form;
  parent_ = parent;
  requested_ = designed;
  const TBounds bounds = Placed();
  DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | Style(settings);
  if (settings.Disabled) style |= WS_DISABLED;
  // A radio button is a tab stop only while checked; it can take the focus all the same.
  tabStop_ = (Style(Set().Check()) & WS_TABSTOP) != 0;
  HWND window = CreateWindowExA(ExStyle(), ClassName(), text.c_str(), style, bounds.Left, bounds.Top, bounds.Width,
                                bounds.Height, parent ? parent->Handle() : form.Handle(),
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
  if (!window) throw std::runtime_error("cannot create the window of control " + Name);
  AttachHandle(window);
  SetWindowSubclass(window, SubclassProc, 0, reinterpret_cast<DWORD_PTR>(this));
  SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(form.Font()), FALSE);
  Setup(settings, text);
}

LRESULT CALLBACK TControl::SubclassProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR self) {
  auto* control = reinterpret_cast<TControl*>(self);
  // However the focus came (Tab, an arrow, a click, an accelerator), the
  // default button's role follows it, as in a dialog box.
  if (msg == WM_SETFOCUS) control->Form().ControlFocused(window, dynamic_cast<TButton*>(control) != nullptr);
  LRESULT result = 0;
  if (control->WindowMessage(msg, wParam, lParam, result)) return result;
  if (msg == WM_NCDESTROY) RemoveWindowSubclass(window, SubclassProc, 0);
  return DefSubclassProc(window, msg, wParam, lParam);
}

// --- TGroupBox ---

DWORD TGroupBox::Style(const TSettings&) const { return BS_GROUPBOX | WS_CLIPCHILDREN; }

bool TGroupBox::WindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case WM_ERASEBKGND: {
      // A group box paints only its frame and caption, and the form (which
      // clips its children) paints nothing under it: the box fills its face.
      RECT r;
      GetClientRect(Handle(), &r);
      FillRect(reinterpret_cast<HDC>(wParam), &r, GetSysColorBrush(COLOR_BTNFACE));
      result = 1;
      return true;
    }
    default:
      // The box parents its controls: their notifications come here.
      return ReflectToControl(msg, wParam, lParam, result);
  }
}

// --- TLabel ---

TLabel::~TLabel() {
  if (font_) {
    if (Handle() && IsWindow(Handle())) SendMessageA(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(Form().Font()), FALSE);
    DeleteObject(font_);
  }
}

// SS_NOTIFY: clicks and the cursor question reach the label itself.
DWORD TLabel::Style(const TSettings&) const { return SS_OWNERDRAW | SS_NOTIFY; }

void TLabel::Setup(const TSettings& settings, const std::string& text) {
  fontDef_ = settings.Font;
  MakeFont();
  color_ = settings.TextColor;
  hand_ = settings.HandCursor;
  autoSize_ = true;
  AutoSize(text);
}

// The label's font as designed, at 96 DPI: its own, or the form's.
LOGFONTA TLabel::DesignFont() const {
  LOGFONTA lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfWeight = FW_NORMAL;
  if (fontDef_.Name) {
    lf.lfHeight = fontDef_.Height;
    lf.lfWeight = fontDef_.Bold ? FW_BOLD : FW_NORMAL;
    lf.lfUnderline = fontDef_.Underline;
    lstrcpynA(lf.lfFaceName, fontDef_.Name, LF_FACESIZE);
  } else {
    lf.lfHeight = Form().FontHeight;
    lstrcpynA(lf.lfFaceName, Form().FontName.c_str(), LF_FACESIZE);
  }
  return lf;
}

void TLabel::MakeFont() {
  if (!fontDef_.Name) return;
  LOGFONTA lf = DesignFont();
  lf.lfHeight = FontHeightForDpi(lf, Form().PixelsPerInch());
  HFONT old = font_;
  font_ = CreateFontIndirectA(&lf);
  SendMessageA(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  if (old) DeleteObject(old);
}

// Its own font at the new DPI, and its size measured in it.
void TLabel::DpiChanged() {
  MakeFont();
  AutoSize(Caption());
}

HFONT TLabel::LabelFont() const { return font_ ? font_ : Form().Font(); }

void TLabel::SetCaption(const std::string& caption) {
  // Sized first: a static repaints at once on a new text, and a text wider
  // than the old size would be drawn clipped.
  AutoSize(caption);
  TControl::SetCaption(caption);
}

// A caption that places words around another control with runs of spaces
// ("Node Size:", spaces, "%" on either side of a track bar) keeps that
// span at every DPI: each part after a run of two or more spaces starts
// where it started at 96 DPI, scaled, since the font's spaces do not widen
// exactly as the DPI does. At 96 the caption is drawn whole, as it was.
std::vector<TLabel::TPart> TLabel::Parts(const std::string& text) const {
  std::vector<TPart> parts;
  if (Form().PixelsPerInch() == DesignDpi || text.find("  ") == std::string::npos) return parts;
  // Where each part starts, measured in the label's font at 96 DPI.
  const LOGFONTA design = DesignFont();
  HFONT font = CreateFontIndirectA(&design);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t gap = text.find("  ", start);
    std::size_t end = gap == std::string::npos ? text.size() : gap;
    std::size_t next = text.find_first_not_of(' ', end);
    if (next == std::string::npos) {
      end = text.size();
      next = text.size();
    }
    RECT before{0, 0, 0, 0};
    if (start > 0) DrawTextA(dc, text.c_str(), static_cast<int>(start), &before, DT_CALCRECT | DT_SINGLELINE | DT_LEFT);
    parts.push_back({text.substr(start, end - start), Form().ScaleValue(before.right)});
    start = next;
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(font);
  if (parts.size() < 2) parts.clear();
  return parts;
}

// The text's extent in the label's font, accelerator marks removed.
void TLabel::AutoSize(const std::string& text) {
  if (!autoSize_) return;
  // Measured on a screen-compatible memory DC: a static's own DC may be its
  // parent's (CS_PARENTDC), with whatever state the parent left in it.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, LabelFont());
  RECT r{0, 0, 0, 0};
  DrawTextA(dc, text.empty() ? " " : text.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_LEFT | DT_EXPANDTABS);
  parts_ = Parts(text);
  if (!parts_.empty()) {
    RECT last{0, 0, 0, 0};
    DrawTextA(dc, parts_.back().Text.c_str(), -1, &last, DT_CALCRECT | DT_SINGLELINE | DT_LEFT);
    r.right = parts_.back().Left + last.right;
  }
  // A scalable font's last glyph may reach past its advance (a slash by a
  // few pixels, a rounded 5 by one): room for that too, or its end is
  // clipped. Bitmap fonts (the real MS Sans Serif) draw within it.
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  if (metrics.tmPitchAndFamily & (TMPF_TRUETYPE | TMPF_VECTOR)) {
    ABC abc{};
    const auto last = static_cast<UINT>(static_cast<unsigned char>(text.empty() ? ' ' : text.back()));
    if (GetCharABCWidthsA(dc, last, last, &abc) && abc.abcC < 0) r.right += -abc.abcC;
    r.right += 1;
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  SetWindowPos(Handle(), nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(Handle(), nullptr, TRUE);
}

// The label draws its text itself (an owner-drawn static), with the same
// DrawText call that sized it: a system static may lay the same text out
// wider than DrawText measures it, which clips the end of a self-sized label.
void TLabel::Draw(HDC dc, const RECT& r) {
  // The parent chooses the colours, as it does for a system static.
  auto brush = reinterpret_cast<HBRUSH>(SendMessageA(GetParent(Handle()), WM_CTLCOLORSTATIC,
                                                     reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(Handle())));
  FillRect(dc, &r, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
  HGDIOBJ old = SelectObject(dc, LabelFont());
  SetBkMode(dc, TRANSPARENT);
  if (!Enabled()) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  UINT format = DT_LEFT | DT_SINGLELINE | DT_EXPANDTABS;
  if (SendMessageA(Handle(), WM_QUERYUISTATE, 0, 0) & UISF_HIDEACCEL) format |= DT_HIDEPREFIX;
  if (parts_.empty()) {
    RECT area = r;
    DrawTextA(dc, Caption().c_str(), -1, &area, format);
  }
  for (const TPart& part : parts_) {
    RECT area{r.left + part.Left, r.top, r.right, r.bottom};
    DrawTextA(dc, part.Text.c_str(), -1, &area, format);
  }
  SelectObject(dc, old);
}

bool TLabel::WindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case WM_ENABLE:
      InvalidateRect(Handle(), nullptr, FALSE);  // grey or not
      return false;
    case WM_SETCURSOR:
      if (!hand_) return false;
      SetCursor(LoadCursor(nullptr, IDC_HAND));
      result = TRUE;
      return true;
    case WM_GETDLGCODE:
      // The dialog manager presses a button whose accelerator is typed
      // (BM_CLICK) but moves a static's accelerator to the next control in
      // window order; answering as a button brings the accelerator here,
      // wherever the focus target sits.
      if (!FocusControl) return false;
      result = DLGC_BUTTON;
      return true;
    case BM_CLICK:
      if (FocusControl && Enabled()) FocusControl->SetFocus();
      result = 0;
      return true;
    default:
      return false;
  }
}

bool TLabel::Reflect(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (msg == WM_DRAWITEM) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    Draw(item->hDC, item->rcItem);
    result = TRUE;
    return true;
  }
  if (msg == WM_COMMAND && HIWORD(wParam) == STN_CLICKED) {
    Fire(OnClick);
    return true;
  }
  if (msg == WM_CTLCOLORSTATIC && color_ != CLR_INVALID) {
    HDC dc = reinterpret_cast<HDC>(wParam);
    SetTextColor(dc, color_);
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    return true;
  }
  return false;
}

// --- TTrackBar ---

const char* TTrackBar::ClassName() const { return TRACKBAR_CLASSA; }

// No selection band in the channel: no form shows one.
DWORD TTrackBar::Style(const TSettings&) const { return TBS_HORZ | TBS_BOTTOM | TBS_NOTICKS | WS_TABSTOP; }

void TTrackBar::Setup(const TSettings& settings, const std::string&) {
  min_ = settings.Min;
  max_ = std::max(settings.Min, settings.Max);
  position_ = std::clamp(settings.Position, min_, max_);
  SendMessageA(Handle(), TBM_SETRANGEMIN, FALSE, min_);
  SendMessageA(Handle(), TBM_SETRANGEMAX, FALSE, max_);
  SendMessageA(Handle(), TBM_SETPAGESIZE, 0, settings.PageSize);
  SendMessageA(Handle(), TBM_SETPOS, TRUE, position_);
}

void TTrackBar::SetPosition(int position) {
  position = std::clamp(position, min_, max_);
  if (position == position_) return;
  position_ = position;
  SendMessageA(Handle(), TBM_SETPOS, TRUE, position_);
  Fire(OnChange);
}

bool TTrackBar::Reflect(UINT msg, WPARAM, LPARAM lParam, LRESULT& result) {
  if (msg != WM_HSCROLL && msg != WM_VSCROLL) return false;
  result = 0;
  const int position = static_cast<int>(SendMessageA(Handle(), TBM_GETPOS, 0, 0));
  if (position != position_) {
    position_ = position;
    Fire(OnChange);
  }
  return true;
}

// --- TComboBox ---

// Drawn here (CBS_OWNERDRAWFIXED), as the system would, but with the text
// centred in the field and in each row: the field is the placed height at
// the DPI, taller than the font, and Wine's own drawing puts the text at
// its top.
DWORD TComboBox::Style(const TSettings&) const {
  return CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP;
}

void TComboBox::Setup(const TSettings&, const std::string& text) {
  SetWindowTextA(Handle(), "");
  std::size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    SendMessageA(Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.substr(start, end - start).c_str()));
    start = end + 1;
  }
  SendMessageA(Handle(), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  FitHeight();
}

void TComboBox::FitHeight() {
  // The bounds give the closed height, which otherwise follows the font:
  // the selection field takes up the difference.
  // How the field's height adds up to the closed height differs between
  // systems (and what CB_GETITEMHEIGHT answers is not what the setter
  // takes), so the field is corrected by what is measured, a few times.
  const int wanted = Placed().Height;
  int field = static_cast<int>(SendMessageA(Handle(), CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
  for (int attempt = 0; attempt < 4 && ClosedHeight() != wanted; ++attempt) {
    field += wanted - ClosedHeight();
    SendMessageA(Handle(), CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
  }
  // The list's rows: their height at 96 DPI (the font's there, as the
  // system gives it) at the form's DPI, as every other length is.
  SendMessageA(Handle(), CB_SETITEMHEIGHT, 0, Form().ScaleValue(DesignRowHeight()));
  // The window's height is what the dropped list may take: room for every
  // item here.
  RECT r;
  GetWindowRect(Handle(), &r);
  const int itemHeight = static_cast<int>(SendMessageA(Handle(), CB_GETITEMHEIGHT, 0, 0));
  SetWindowPos(Handle(), nullptr, 0, 0, r.right - r.left, (r.bottom - r.top) + (ItemCount() + 1) * itemHeight + 2,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Then, with the field's width final, the dropped list as wide as its widest item needs (never narrower than
  // the field): a long item is not cut off where the field is narrow.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(Handle(), WM_GETFONT, 0, 0)));
  int widest = 0;
  for (int i = 0; i < ItemCount(); ++i) {
    const std::string item = Item(i);
    SIZE size{};
    GetTextExtentPoint32A(dc, item.c_str(), static_cast<int>(item.size()), &size);
    widest = std::max(widest, static_cast<int>(size.cx));
  }
  SelectObject(dc, oldFont);
  DeleteDC(dc);
  // A width below the one set before counts only once the list has
  // forgotten that one (Wine's combo box keeps its list at least as wide as
  // the last width set): a width of 1 first puts it back to the field's.
  SendMessageA(Handle(), CB_SETDROPPEDWIDTH, 1, 0);
  SendMessageA(Handle(), CB_SETDROPPEDWIDTH, std::max(Placed().Width, widest + Form().ScaleValue(8)), 0);
}

int TComboBox::DesignRowHeight() const {
  // The form's font (the control's) as it is at 96 DPI.
  LOGFONTA font{};
  GetObjectA(reinterpret_cast<HFONT>(SendMessageA(Handle(), WM_GETFONT, 0, 0)), sizeof font, &font);
  font.lfHeight = Form().FontHeight;
  HFONT design = CreateFontIndirectA(&font);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, design);
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(design);
  return metrics.tmHeight;
}

void TComboBox::DrawItem(const DRAWITEMSTRUCT& item) const {
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  if (item.itemID != static_cast<UINT>(-1)) {
    const std::string text = Item(static_cast<int>(item.itemID));
    const int oldMode = SetBkMode(item.hDC, TRANSPARENT);
    const COLORREF oldColor = SetTextColor(
        item.hDC, GetSysColor(disabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT at = item.rcItem;
    at.left += Form().ScaleValue(2);
    DrawTextA(item.hDC, text.c_str(), static_cast<int>(text.size()), &at,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    SetTextColor(item.hDC, oldColor);
    SetBkMode(item.hDC, oldMode);
  }
  if ((item.itemState & ODS_FOCUS) != 0 && (item.itemState & ODS_NOFOCUSRECT) == 0) DrawFocusRect(item.hDC, &item.rcItem);
}

int TComboBox::ClosedHeight() const {
  RECT r;
  GetWindowRect(Handle(), &r);
  return r.bottom - r.top;
}

int TComboBox::ItemIndex() const { return static_cast<int>(SendMessageA(Handle(), CB_GETCURSEL, 0, 0)); }

void TComboBox::SetItemIndex(int index) {
  // An index beyond the list clears the selection; said explicitly, as not
  // every CB_SETCURSEL does so for an index it refuses.
  if (index < 0 || index >= ItemCount()) index = -1;
  SendMessageA(Handle(), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int TComboBox::ItemCount() const { return static_cast<int>(SendMessageA(Handle(), CB_GETCOUNT, 0, 0)); }

std::string TComboBox::Item(int index) const {
  const LRESULT length = SendMessageA(Handle(), CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == CB_ERR) return {};
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  SendMessageA(Handle(), CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

bool TComboBox::Reflect(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (msg == WM_DRAWITEM) {
    DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    result = TRUE;
    return true;
  }
  if (msg != WM_COMMAND || HIWORD(wParam) != CBN_SELCHANGE) return false;
  result = 0;
  Fire(OnChange);
  return true;
}

// --- TCheckBox ---

// Not BS_AUTOCHECKBOX: the state changes in one place, SetChecked, whether
// the user clicks or the program sets it, so OnClick fires exactly once per
// change.
DWORD TCheckBox::Style(const TSettings&) const { return BS_CHECKBOX | WS_TABSTOP; }

void TCheckBox::Setup(const TSettings& settings, const std::string&) {
  SendMessageA(Handle(), BM_SETCHECK, settings.Checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool TCheckBox::Checked() const { return SendMessageA(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TCheckBox::SetChecked(bool checked) {
  if (Checked() == checked) return;
  SendMessageA(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  Fire(OnClick);
}

bool TCheckBox::Reflect(UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
  if (msg != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return false;
  result = 0;
  SetChecked(!Checked());
  return true;
}

// --- TRadioButton ---

// Not BS_AUTORADIOBUTTON, for the reason TCheckBox gives. Only the checked
// button of a group is a tab stop, as in a dialog box.
DWORD TRadioButton::Style(const TSettings& settings) const {
  return BS_RADIOBUTTON | (settings.Checked ? WS_TABSTOP : 0);
}

void TRadioButton::Setup(const TSettings& settings, const std::string&) { SetState(settings.Checked); }

bool TRadioButton::Checked() const { return SendMessageA(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TRadioButton::SetState(bool checked) {
  SendMessageA(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  SetStyleBit(Handle(), WS_TABSTOP, checked);
}

void TRadioButton::SetChecked(bool checked) {
  if (Checked() == checked) return;
  if (!checked) {
    SetState(false);
    return;
  }
  for (HWND w = GetWindow(GetParent(Handle()), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    auto* sibling = dynamic_cast<TRadioButton*>(TWinControl::FromHandle(w));
    if (sibling && sibling != this && sibling->Checked()) sibling->SetState(false);
  }
  SetState(true);
  Fire(OnClick);
}

bool TRadioButton::Reflect(UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
  if (msg != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return false;
  result = 0;
  SetChecked(true);
  return true;
}

// --- TButton ---

DWORD TButton::Style(const TSettings& settings) const {
  return (settings.IsDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP;
}

void TButton::Setup(const TSettings& settings, const std::string&) {
  ModalResult = settings.ModalResult;
  IsDefault = settings.IsDefault;
  // Enter with the focus on a control that is not a push button asks the
  // form for its default button.
  if (IsDefault) Form().SetDefaultButton(Handle());
}

void TButton::Click() {
  if (ModalResult != mrNone) Form().ModalResult = ModalResult;
  Fire(OnClick);
}

bool TButton::Reflect(UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
  if (msg != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return false;
  result = 0;
  Click();
  return true;
}

// --- TBevel ---

DWORD TBevel::Style(const TSettings&) const { return SS_LEFT; }

bool TBevel::WindowMessage(UINT msg, WPARAM, LPARAM, LRESULT& result) {
  if (msg == WM_ERASEBKGND) {
    result = 1;
    return true;
  }
  if (msg != WM_PAINT) return false;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(Handle(), &ps);
  RECT r;
  GetClientRect(Handle(), &r);
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP);
  EndPaint(Handle(), &ps);
  result = 0;
  return true;
}

// --- TImage ---

TImage::~TImage() {
  if (!bitmap_) return;
  if (Handle() && IsWindow(Handle())) SendMessageA(Handle(), STM_SETIMAGE, IMAGE_BITMAP, 0);
  if (shown_) DeleteObject(shown_);
  DeleteObject(bitmap_);
}

DWORD TImage::Style(const TSettings&) const { return SS_BITMAP; }

void TImage::Setup(const TSettings& settings, const std::string&) {
  if (!settings.Resource) return;
  bitmap_ = static_cast<HBITMAP>(LoadImageA(GetModuleHandleA(nullptr), settings.Resource, IMAGE_BITMAP, 0, 0, 0));
  if (!bitmap_) return;
  Show();
}

void TImage::Show() {
  if (!bitmap_) return;
  BITMAP picture{};
  GetObjectA(bitmap_, sizeof picture, &picture);
  const int width = Form().ScaleValue(picture.bmWidth), height = Form().ScaleValue(picture.bmHeight);
  HBITMAP shown = nullptr;
  if (width != picture.bmWidth || height != picture.bmHeight) {
    // Enlarged with averaging (HALFTONE), into a bitmap of the screen's
    // format: a 16-colour picture would keep its few colours and its steps.
    HDC screen = GetDC(nullptr);
    HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
    shown = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ oldFrom = SelectObject(from, bitmap_), oldTo = SelectObject(to, shown);
    SetStretchBltMode(to, HALFTONE);
    SetBrushOrgEx(to, 0, 0, nullptr);
    StretchBlt(to, 0, 0, width, height, from, 0, 0, picture.bmWidth, picture.bmHeight, SRCCOPY);
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
    DeleteDC(from);
    DeleteDC(to);
    ReleaseDC(nullptr, screen);
  }
  // A bitmap static sizes itself to its bitmap.
  SendMessageA(Handle(), STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(shown ? shown : bitmap_));
  if (shown_) DeleteObject(shown_);
  shown_ = shown;
}

// --- TColorDialog ---

bool TColorDialog::Execute(HWND owner) {
  CHOOSECOLORA cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = owner;
  cc.rgbResult = Color;
  cc.lpCustColors = custom_;
  cc.Flags = CC_RGBINIT | CC_ANYCOLOR;
  if (!ChooseColorA(&cc)) return false;
  Color = cc.rgbResult;
  return true;
}

// --- building ---

TControl* TControls::Find(const std::string& name) const {
  for (TControl* control : list_)
    if (control->Name == name) return control;
  return nullptr;
}

namespace detail {

void Realise(TForm& form, TControls& controls, TControl& control, const char* name, const char* parent,
             const TBounds& bounds, const char* text, int tag, const TSettings& settings) {
  InitCommonControlsOnce();
  TControl* parentControl = nullptr;
  if (parent) {
    parentControl = controls.Find(parent);
    if (!dynamic_cast<TGroupBox*>(parentControl))
      throw std::logic_error(std::string("control ") + name + ": parent " + parent + " is no group box before it");
  }
  int id = FirstControlId + static_cast<int>(controls.All().size());
  if (settings.IsCancel)
    id = IDCANCEL;
  else if (settings.IsDefault)
    id = IDOK;
  control.Name = name;
  control.Tag = tag;
  control.Realise(form, parentControl, id, bounds, text ? text : "", settings);
  controls.Add(control);
}

void LinkFocusTargets(TControls& controls, const std::vector<std::pair<TControl*, const char*>>& links) {
  for (const auto& [control, target] : links) {
    auto* label = dynamic_cast<TLabel*>(control);
    TControl* focus = controls.Find(target);
    if (!label || !focus) throw std::logic_error("focus target " + std::string(target) + " of " + control->Name);
    label->FocusControl = focus;
  }
}

}  // namespace detail

void SetTabOrder(const TControls& controls, const std::vector<const char*>& order) {
  std::map<HWND, std::vector<TControl*>> byParent;  // each parent's children, tab order first
  for (const char* name : order) {
    TControl* control = controls.Find(name);
    if (!control) throw std::logic_error(std::string("tab order names no control ") + name);
    byParent[GetParent(control->Handle())].push_back(control);
  }
  for (TControl* control : controls.All()) {
    auto& list = byParent[GetParent(control->Handle())];
    if (std::find(list.begin(), list.end(), control) == list.end()) list.push_back(control);
  }
  for (auto& [parent, list] : byParent) {
    HWND after = HWND_TOP;
    for (TControl* control : list) {
      SetWindowPos(control->Handle(), after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      after = control->Handle();
    }
  }
}

}  // namespace classlib
