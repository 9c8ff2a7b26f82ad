// Force-included into GoogleTest and every test of the Windows build.
//
// Debian's MinGW-w64 compilers use the win32 thread model, whose libstdc++
// has no std::mutex or std::condition_variable; GoogleTest's Notification
// (used only by its own threading helpers) is written with them. This
// supplies Notification without them. GoogleTest's Mutex and ThreadLocal use
// the Win32 calls directly and need nothing here.
#pragma once

#ifdef __cplusplus
#include <atomic>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

class Notification {
 public:
  Notification() = default;
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;
  void Notify() { notified_.store(true); }
  // A busy wait: only GoogleTest's own thread start-up waits here, briefly.
  void WaitForNotification() {
    while (!notified_.load()) {
    }
  }

 private:
  std::atomic<bool> notified_{false};
};

}  // namespace internal
}  // namespace testing
#endif
