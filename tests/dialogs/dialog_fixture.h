// Driving modal windows from inside the test thread, and the stored record
// read and planted with the raw registry calls.
//
// The dialogs run their own modal loops; a Script is a list of steps that a
// thread timer runs from inside those loops, one step per tick, each step
// waiting (returning false) until what it needs is there. A step that opens
// another modal window must post its click (PostMessage), not send it, so
// that the tick returns and the next steps run inside the new loop.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "classlib/application.h"
#include "settings/config_record.h"
#include "settings/config_store.h"
#include "settings/monitors.h"

namespace quindle::dialog_tests {

using Bytes = std::vector<std::uint8_t>;

class Script {
 public:
  using Step = std::function<bool()>;  // true: done, on to the next step

  Script& Then(Step step) {
    steps_.push_back(std::move(step));
    return *this;
  }
  Script& Do(std::function<void()> action) {
    return Then([action] {
      action();
      return true;
    });
  }

  // Starts ticking; the steps run from whatever message loop runs next.
  void Start() {
    current_ = this;
    started_ = GetTickCount();
    timer_ = SetTimer(nullptr, 0, 20, Tick);
  }
  bool Finished() const { return next_ >= steps_.size(); }
  ~Script() {
    if (timer_) KillTimer(nullptr, timer_);
    if (current_ == this) current_ = nullptr;
  }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    Script* self = current_;
    if (!self || self->running_ || self->Finished()) return;
    self->running_ = true;
    if (self->steps_[self->next_]())
      ++self->next_;
    else if (GetTickCount() - self->started_ > kTimeoutMs)
      self->Abandon();
    self->running_ = false;
  }

  // A step never came true: fail, and close every window of the thread so
  // that the modal loops under test return.
  void Abandon() {
    ADD_FAILURE() << "script step " << next_ << " did not come true within " << kTimeoutMs << " ms";
    next_ = steps_.size();
    EnumThreadWindows(GetCurrentThreadId(), CloseOne, 0);
  }
  static BOOL CALLBACK CloseOne(HWND w, LPARAM) {
    if (IsWindowVisible(w)) PostMessageA(w, WM_CLOSE, 0, 0);
    return TRUE;
  }

  static constexpr DWORD kTimeoutMs = 20000;
  static inline Script* current_ = nullptr;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  UINT_PTR timer_ = 0;
  DWORD started_ = 0;
  bool running_ = false;
};

// A visible top-level dialog-box window of this thread (the colour chooser,
// a message box) whose caption contains title; null when none.
struct DialogBoxSearch {
  std::string title;
  HWND found = nullptr;
  static BOOL CALLBACK Visit(HWND w, LPARAM data) {
    auto* s = reinterpret_cast<DialogBoxSearch*>(data);
    char className[32] = {}, caption[256] = {};
    GetClassNameA(w, className, sizeof className);
    GetWindowTextA(w, caption, sizeof caption);
    if (IsWindowVisible(w) && std::strcmp(className, "#32770") == 0 &&
        std::string(caption).find(s->title) != std::string::npos) {
      s->found = w;
      return FALSE;
    }
    return TRUE;
  }
};
inline HWND FindDialogBox(const std::string& title = "") {
  DialogBoxSearch search{title};
  EnumThreadWindows(GetCurrentThreadId(), DialogBoxSearch::Visit, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

inline std::string TextOf(HWND window) {
  char text[512] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

// A key pressed on the focused window, through the message queue (and so
// through the form's dialog-key handling), as a keyboard would deliver it.
inline void PostKey(UINT key) {
  HWND focus = GetFocus();
  PostMessageA(focus, WM_KEYDOWN, key, 1);
  PostMessageA(focus, WM_KEYUP, key, 0xC0000001);
}

// --- the stored record, with the raw API ---

inline void DeleteVendorKey() { RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Tovra Software"); }

inline bool ReadStored(Bytes& bytes, DWORD& type) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, ConfigKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  LONG status = RegQueryValueExA(key, ConfigValueName, nullptr, &type, nullptr, &size);
  if (status == ERROR_SUCCESS) {
    bytes.resize(size);
    status = RegQueryValueExA(key, ConfigValueName, nullptr, &type, bytes.data(), &size);
  }
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

// The stored Monitors value's (or another value beside the record's) type
// and bytes; false when there is none.
inline bool ReadStoredMonitors(Bytes& bytes, DWORD& type, const char* name = MonitorsValueName) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, ConfigKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  bytes.assign(64, 0);
  DWORD size = static_cast<DWORD>(bytes.size());
  const LONG status = RegQueryValueExA(key, name, nullptr, &type, bytes.data(), &size);
  RegCloseKey(key);
  bytes.resize(status == ERROR_SUCCESS ? size : 0);
  return status == ERROR_SUCCESS;
}

inline void PlantStoredMonitors(DWORD type, const Bytes& bytes, const char* name = MonitorsValueName) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, ConfigKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const LONG status =
      RegSetValueExA(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
  RegCloseKey(key);
  ASSERT_EQ(status, ERROR_SUCCESS);
}

inline Bytes BytesOf(const TConfiguration& record) {
  Bytes bytes(sizeof record);
  std::memcpy(bytes.data(), &record, sizeof record);
  return bytes;
}

inline void PlantStored(const TConfiguration& record) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, ConfigKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const LONG status = RegSetValueExA(key, ConfigValueName, 0, REG_BINARY,
                                     reinterpret_cast<const BYTE*>(&record), sizeof record);
  RegCloseKey(key);
  ASSERT_EQ(status, ERROR_SUCCESS);
}

// Every test starts with no stored settings and the start-up Config.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    classlib::Application.Initialize();
    DeleteVendorKey();
    ResetConfiguration();
    MonitorsWay = defaults::Monitors;
    OnBatteryChoice = defaults::OnBattery;
  }
  void TearDown() override {
    DeleteVendorKey();
    ResetConfiguration();
    MonitorsWay = defaults::Monitors;
    OnBatteryChoice = defaults::OnBattery;
    classlib::Application.Reset();
  }

  // The stored value after the dialog closed: exactly 336 binary bytes.
  Bytes Stored() {
    Bytes bytes;
    DWORD type = 0;
    EXPECT_TRUE(ReadStored(bytes, type)) << "no stored value";
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(bytes.size(), ConfigurationSize);
    return bytes;
  }
};

}  // namespace quindle::dialog_tests
