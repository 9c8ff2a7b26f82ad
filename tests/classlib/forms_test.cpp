// Forms against real windows: creation order, events, message handlers,
// close actions, release, modal loops and dialog keys.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "classlib/application.h"
#include "classlib/forms.h"
#include "test_support.h"

using classlib::Application;
using classlib::TCloseAction;
using classlib::TForm;
using classlib::TMessage;
using classlib::TMouseButton;
using classlib_test::PumpFor;
using classlib_test::PumpUntil;

namespace {

// The tests drive forms with real window messages and compare what happened with a log of strings.
// LoggingForm writes that log from its event handlers and raises a flag in its destructor; both
// belong to the test and must outlive the form. A sent message is handled before the call returns,
// while a posted one waits until PumpFor, PumpUntil, Run or ShowModal takes it from the queue, and
// many checks rest on that difference. TearDown resets the application object that the tests
// share.
class FormsTest : public ::testing::Test {
 protected:
  void TearDown() override { Application.Reset(); }
};

// A form that writes what happens to it into a log, and notes its end.
class LoggingForm : public TForm {
 public:
  // The handlers are set here, ahead of Create, so that the first event is already logged. freed
  // may stay null when a test does not need to know when the form is deleted.
  explicit LoggingForm(std::vector<std::string>& log, bool* freed = nullptr) : log_(log), freed_(freed) {
    BorderStyle = classlib::TBorderStyle::bsNone;
    ClientWidth = 64;
    ClientHeight = 48;
    OnCreate = [this](TForm& sender) {
      log_.push_back(IsWindow(sender.Handle()) ? "create(window)" : "create(no window)");
    };
    // The destructor sets the flag, so reading it here tells whether OnDestroy came before the
    // object's end.
    OnDestroy = [this](TForm&) {
      log_.push_back(freed_ != nullptr && *freed_ ? "destroy(after free!)" : "destroy");
    };
    OnClose = [this](TForm&, TCloseAction& action) {
      log_.push_back("close");
      action = closeAction;
    };
  }
  ~LoggingForm() override {
    if (freed_ != nullptr) *freed_ = true;
  }
  // OnClose hands this value back to the form, so a test picks the outcome by setting it before
  // the close.
  TCloseAction closeAction = TCloseAction::caHide;

 protected:
  // Creates no controls; the entry just marks the moment at which they would be built.
  void BuildControls() override { log_.push_back("controls"); }

 private:
  std::vector<std::string>& log_;
  bool* freed_;
};

TEST_F(FormsTest, CreateBuildsWindowAndControlsBeforeOnCreateAndFreeFiresOnDestroyFirst) {
  std::vector<std::string> log;
  bool freed = false;
  // Made with new because TForm::Free deletes it.
  auto* form = new LoggingForm(log, &freed);
  EXPECT_FALSE(form->HandleAllocated());
  EXPECT_TRUE(log.empty()) << "no handler may run before Create()";
  form->Create();
  EXPECT_EQ(log, (std::vector<std::string>{"controls", "create(window)"}));
  // Kept in a local because the form may not be touched after Free, while its old window handle
  // can still be tested.
  const HWND window = form->Handle();
  TForm::Free(form);
  EXPECT_TRUE(freed);
  EXPECT_EQ(log.back(), "destroy");
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(FormsTest, CloseFollowsTheCloseAction) {
  struct Case {
    TCloseAction action;
    bool visibleAfter;
    bool freedAfter;
  };
  const Case cases[] = {
      {TCloseAction::caNone, true, false},
      {TCloseAction::caHide, false, false},
      {TCloseAction::caFree, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.action));
    std::vector<std::string> log;
    bool freed = false;
    auto* form = new LoggingForm(log, &freed);
    // Must be set before WM_CLOSE arrives, since OnClose reads it while that message is handled.
    form->closeAction = c.action;
    form->Create();
    form->Show();
    const HWND window = form->Handle();
    // The way the system asks: WM_CLOSE to the window.
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(freed) << "a form is freed only when its release message is handled";
    // For caFree the close has merely queued the release; this handles it and deletes the form.
    PumpFor(100);
    EXPECT_EQ(freed, c.freedAfter);
    // IsWindow comes first because the window is gone after caFree.
    EXPECT_EQ(IsWindow(window) && IsWindowVisible(window), c.visibleAfter);
    EXPECT_EQ(std::count(log.begin(), log.end(), "close"), 1);
    // After caFree the pointer is dangling, so the test frees the form itself in the other two
    // cases alone. All three then end with "destroy" in the log.
    if (!freed) TForm::Free(form);
    EXPECT_EQ(log.back(), "destroy");
  }
}

TEST_F(FormsTest, ReleaseFromTheFormsOwnHandlerFreesItOnceMessagesAreProcessed) {
  std::vector<std::string> log;
  bool freed = false;
  auto* form = new LoggingForm(log, &freed);
  // Deleting the form here would pull it away from under its own running handler. Release puts
  // that off until messages are processed, which is why freed is still false right after the
  // click.
  form->OnMouseDown = [](TForm& sender, TMouseButton, int, int) { sender.Release(); };
  form->Create();
  const HWND window = form->Handle();
  SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_FALSE(freed);
  EXPECT_TRUE(PumpUntil([&] { return freed; }));
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(log.back(), "destroy");
}

// CreateForm makes the form with its default constructor: the log and the
// freed flag come through statics.
struct SelfClosingForm : LoggingForm {
  // Log and Reference must be set before CreateForm, because the constructor dereferences Log and
  // the OnCreate handler dereferences Reference. They point at locals of the test and are stale
  // once it ends.
  static inline std::vector<std::string>* Log = nullptr;
  static inline bool* Freed = nullptr;
  static inline SelfClosingForm** Reference = nullptr;
  static inline bool ReferenceSetAtCreate = false;
  SelfClosingForm() : LoggingForm(*Log, Freed) {
    closeAction = TCloseAction::caFree;  // still not freed: it is the main form
    // Assigning OnCreate replaces the base class's handler, so that one is copied first and called
    // from the new one. Without the copy "create(window)" would be missing from the log.
    auto logged = OnCreate;
    OnCreate = [this, logged](TForm& sender) {
      logged(sender);
      ReferenceSetAtCreate = *Reference == this;
      // Posted, so that the close waits in the queue until Run takes it instead of striking while
      // the form is still being created.
      PostMessageA(sender.Handle(), WM_CLOSE, 0, 0);
    };
  }
};

TEST_F(FormsTest, ClosingTheMainFormEndsRunAndTheFormLivesUntilDestroyForms) {
  std::vector<std::string> log;
  bool freed = false;
  SelfClosingForm* form = nullptr;
  SelfClosingForm::Log = &log;
  SelfClosingForm::Freed = &freed;
  SelfClosingForm::Reference = &form;
  Application.Initialize();
  Application.CreateForm(form);
  EXPECT_TRUE(SelfClosingForm::ReferenceSetAtCreate) << "the reference is set before OnCreate";
  EXPECT_EQ(Application.MainForm(), form);
  const HWND window = form->Handle();
  // Returns because the WM_CLOSE posted in OnCreate closes the main form and so terminates the
  // application. Despite caFree, the form and its window are still there afterwards.
  Application.Run();
  EXPECT_TRUE(Application.Terminated());
  EXPECT_FALSE(freed) << "closing the main form terminates; it does not free";
  EXPECT_TRUE(IsWindow(window));
  // Here the main form is freed at last, which adds "destroy" to the log and leaves MainForm null.
  Application.DestroyForms();
  EXPECT_TRUE(freed);
  EXPECT_EQ(log, (std::vector<std::string>{"controls", "create(window)", "close", "destroy"}));
  EXPECT_EQ(Application.MainForm(), nullptr);
}

TEST_F(FormsTest, HandledMessageGetsNoDefaultProcessingUnlessPassedOn) {
  // Alt+F4: the default processing closes the window.
  struct Case {
    const char* name;
    bool handler;
    bool passOn;
    int closes;
  };
  const Case cases[] = {
      {"no handler", false, false, 1},
      {"handled", true, false, 0},
      {"handled, passed on", true, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    auto form = std::make_unique<LoggingForm>(log);
    int handled = 0;
    // The handler has to be registered under the message number. In the case without one, Alt+F4
    // goes straight to the default processing.
    if (c.handler)
      form->OnMessage(WM_SYSKEYDOWN, [&](TMessage& message) {
        ++handled;
        // Left false, the message ends here and the window stays open; set to true, the default
        // processing still sees Alt+F4 and closes the form once.
        message.PassOn = c.passOn;
      });
    form->Create();
    form->Show();
    SendMessageA(form->Handle(), WM_SYSKEYDOWN, VK_F4, 0x20000001);  // bit 29: Alt held
    PumpFor(50);
    EXPECT_EQ(handled, c.handler ? 1 : 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "close"), c.closes);
  }
}

TEST_F(FormsTest, AnEraseBackgroundHandlerKeepsThePictureOnTheWindow) {
  // Real pixels: paint the window red through its canvas, make the system
  // erase and repaint it, read the pixel back.
  for (const bool handler : {true, false}) {
    SCOPED_TRACE(handler ? "handled" : "default");
    std::vector<std::string> log;
    auto form = std::make_unique<LoggingForm>(log);
    // A result of 1 tells the system that the background is already erased, and no default fill
    // follows.
    if (handler) form->OnMessage(WM_ERASEBKGND, [](TMessage& message) { message.Result = 1; });
    form->Create();
    form->Show();
    // Lets the painting caused by Show finish first, or it could cover the red drawn below.
    PumpFor(50);
    HDC dc = form->Canvas().Handle();
    RECT all{0, 0, 64, 48};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &all, red);
    DeleteObject(red);
    GdiFlush();
    ASSERT_EQ(GetPixel(dc, 10, 10), RGB(255, 0, 0));
    // RDW_ERASE asks for the background to be erased, and RDW_UPDATENOW has that done before the
    // call returns.
    RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    PumpFor(50);
    const COLORREF after = GetPixel(dc, 10, 10);
    if (handler)
      EXPECT_EQ(after, RGB(255, 0, 0));
    else
      EXPECT_EQ(after, GetSysColor(COLOR_BTNFACE));
  }
}

TEST_F(FormsTest, MouseEventsCarryTheButtonAndTheSignedPosition) {
  struct Case {
    UINT msg;
    TMouseButton button;
  };
  // A double click sends its own message in place of the second WM_LBUTTONDOWN, and it must count
  // as a press too.
  const Case cases[] = {
      {WM_LBUTTONDOWN, TMouseButton::mbLeft},   {WM_RBUTTONDOWN, TMouseButton::mbRight},
      {WM_MBUTTONDOWN, TMouseButton::mbMiddle}, {WM_XBUTTONDOWN, TMouseButton::mbX},
      {WM_LBUTTONDBLCLK, TMouseButton::mbLeft},
  };
  std::vector<std::string> log;
  LoggingForm form(log);
  int downs = 0, moves = 0, lastX = 0, lastY = 0;
  TMouseButton lastButton = TMouseButton::mbLeft;
  form.OnMouseDown = [&](TForm&, TMouseButton button, int x, int y) {
    ++downs;
    lastButton = button;
    lastX = x;
    lastY = y;
  };
  form.OnMouseMove = [&](TForm&, int x, int y) {
    ++moves;
    lastX = x;
    lastY = y;
  };
  form.Create();
  // A position left of the window arrives as a negative 16-bit number.
  const LPARAM at = MAKELPARAM(static_cast<WORD>(-3), 7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.msg);
    const int before = downs;
    SendMessageA(form.Handle(), c.msg, 0, at);
    EXPECT_EQ(downs, before + 1);
    EXPECT_EQ(lastButton, c.button);
    EXPECT_EQ(lastX, -3);
    EXPECT_EQ(lastY, 7);
  }
  // Here the high word is the negative one, so the sign of y is tested as well.
  SendMessageA(form.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(12, static_cast<WORD>(-40)));
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(lastX, 12);
  EXPECT_EQ(lastY, -40);
  // A wheel turn is no button.
  SendMessageA(form.Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), at);
  EXPECT_EQ(downs, static_cast<int>(std::size(cases)));
}

TEST_F(FormsTest, ShowModalDisablesTheOtherWindowsAndReturnsTheModalResult) {
  std::vector<std::string> log;
  LoggingForm owner(log);
  owner.Create();
  owner.Show();
  LoggingForm modal(log);
  bool ownerEnabledDuring = true;
  constexpr UINT kDone = WM_APP + 1;
  // Runs inside the modal loop, the one time at which the owner should be disabled. Setting
  // ModalResult then ends the loop.
  modal.OnMessage(kDone, [&](TMessage&) {
    ownerEnabledDuring = IsWindowEnabled(owner.Handle()) != FALSE;
    modal.ModalResult = classlib::mrOk;
  });
  modal.Create();
  // Create comes first because a message needs a window to go to. It is posted before ShowModal,
  // which does not return until the loop has ended.
  PostMessageA(modal.Handle(), kDone, 0, 0);
  EXPECT_EQ(modal.ShowModal(), classlib::mrOk);
  EXPECT_FALSE(ownerEnabledDuring);
  EXPECT_TRUE(IsWindowEnabled(owner.Handle()));
  EXPECT_FALSE(IsWindowVisible(modal.Handle()));
  // Both forms write to the same log, but the owner is never closed here, so the one entry is the
  // modal form's.
  EXPECT_EQ(std::count(log.begin(), log.end(), "close"), 1) << "the modal loop asks OnClose once";
}

TEST_F(FormsTest, ClosingAModalFormCancelsItUnlessOnCloseRefuses) {
  std::vector<std::string> log;
  LoggingForm modal(log);
  modal.closeAction = TCloseAction::caNone;  // the first close is refused
  int closes = 0;
  // Replaces the logging handler. The first close is refused, so the loop runs on and needs a
  // second WM_CLOSE, posted from here; without it ShowModal would not return. The second close is
  // accepted and gives mrCancel.
  modal.OnClose = [&](TForm&, TCloseAction& action) {
    action = ++closes == 1 ? TCloseAction::caNone : TCloseAction::caHide;
    if (closes == 1) PostMessageA(modal.Handle(), WM_CLOSE, 0, 0);
  };
  modal.Create();
  PostMessageA(modal.Handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(modal.ShowModal(), classlib::mrCancel);
  EXPECT_EQ(closes, 2);
}

TEST_F(FormsTest, DialogKeysMoveTheFocusWithTabAndArrowsOnlyWhenSet) {
  // A form with two push buttons; Tab arrives through the application's
  // message processing, as a key press would.
  struct ButtonsForm : TForm {
    HWND first = nullptr, second = nullptr;
    void BuildControls() override {
      // The order of creation sets the tab order, so Tab leads from first to second. Comparing the
      // pointers places the first button at x = 4 and the second at x = 60, to its right, where
      // the arrow key looks.
      for (HWND* button : {&first, &second}) {
        *button = CreateWindowExA(0, "BUTTON", "b", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                                  button == &first ? 4 : 60, 4, 50, 20, Handle(), nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
      }
    }
  };
  // Both keys are tried with DialogKeys on and off, each time on a new form, so no focus is
  // carried over.
  for (const WPARAM key : {VK_TAB, VK_RIGHT})
  for (const bool dialogKeys : {true, false}) {
    SCOPED_TRACE(dialogKeys ? "DialogKeys" : "plain");
    SCOPED_TRACE(key == VK_TAB ? "Tab" : "Right arrow");
    ButtonsForm form;
    form.BorderStyle = classlib::TBorderStyle::bsDialog;
    form.ClientWidth = 120;
    form.ClientHeight = 30;
    form.DialogKeys = dialogKeys;
    form.Create();
    form.Show();
    SetFocus(form.first);
    PumpFor(30);
    // If the window did not get the focus, the check at the end would prove nothing, so the test
    // stops here.
    ASSERT_EQ(GetFocus(), form.first);
    // The low word is a repeat count of 1 and the next byte the scan code, 0x0F for Tab and 0x4D
    // for the arrow. Bit 24, set for the arrow, marks an extended key.
    const LPARAM scan = key == VK_TAB ? 0x000F0001 : 0x014D0001;  // scan code and repeat count
    // Posted, not sent: a sent message goes straight to the button's window procedure and past the
    // message processing that looks for dialog keys.
    PostMessageA(form.first, WM_KEYDOWN, key, scan);
    // Bits 30 and 31 say that the key was down before and is now being released.
    PostMessageA(form.first, WM_KEYUP, key, static_cast<LPARAM>(0xC0000000u) | scan);
    PumpFor(50);
    EXPECT_EQ(GetFocus(), dialogKeys ? form.second : form.first);
  }
}

}  // namespace
