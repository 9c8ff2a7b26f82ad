// A battery of a test's own for a program it starts: a folder laid out as
// the kernel's power-supply class (a mains supply and a system battery),
// which the program sees at /sys/class/power_supply through a mount
// namespace of its own (unshare -m, the folder bound over the class), so
// that the rest of the machine never sees it. Unplugging and plugging back
// are the folder's files changing, which the program reads again as it
// would the kernel's. Root only (a mount namespace needs it).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quindle::test {

class TestBattery {
 public:
  TestBattery() {
    char name[] = "/tmp/q3d-battery-XXXXXX";
    root_ = mkdtemp(name);
    mkdir((root_ + "/AC").c_str(), 0755);
    mkdir((root_ + "/BAT0").c_str(), 0755);
    Write("AC/type", "Mains");
    Write("BAT0/type", "Battery");
    Write("BAT0/scope", "System");
    PlugIn();
  }
  ~TestBattery() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TestBattery(const TestBattery&) = delete;
  TestBattery& operator=(const TestBattery&) = delete;

  // Whether a mount namespace can be made here: root, and unshare(1).
  static bool Possible() {
    return geteuid() == 0 && std::system("unshare -m --propagation private true >/dev/null 2>&1") == 0;
  }

  void Unplug() {
    Write("AC/online", "0");
    Write("BAT0/status", "Discharging");
  }
  void PlugIn() {
    Write("AC/online", "1");
    Write("BAT0/status", "Charging");
  }
  // A battery's status that no read gets a word from (a folder in its place).
  void MakeStatusUnreadable() {
    Write("AC/online", "0");
    std::remove((root_ + "/BAT0/status").c_str());
    mkdir((root_ + "/BAT0/status").c_str(), 0755);
  }
  // No supply at all: a machine without a battery, or a class it cannot list.
  void RemoveSupplies() {
    std::error_code ignored;
    std::filesystem::remove_all(root_ + "/AC", ignored);
    std::filesystem::remove_all(root_ + "/BAT0", ignored);
  }

  // argv run with this battery as the power-supply class.
  std::vector<std::string> Around(const std::vector<std::string>& argv) const {
    std::vector<std::string> wrapped = {"unshare", "-m", "--propagation", "private", "sh", "-c",
                                        "mount --bind \"$0\" /sys/class/power_supply && exec \"$@\"", root_};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
  }

 private:
  // Written whole and renamed into place: a reading sees the old or the new.
  void Write(const std::string& file, const std::string& text) {
    const std::string path = root_ + "/" + file, temporary = path + ".new";
    std::ofstream(temporary) << text << "\n";
    std::rename(temporary.c_str(), path.c_str());
  }
  std::string root_;
};

}  // namespace quindle::test
