// The power-supply reader against folders laid out as the kernel's class
// is: each case a set of supplies and their files, on battery or mains.
// What cannot be read is mains, so that a saver on a machine without the
// class (a desktop, a container) runs as usual.
#include "linux/power_supply.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace quindle {
namespace {

// A file of a supply: "AC/online" and its text; a text of nullptr makes a
// folder of that name in the file's place, which no read gets a word from.
struct TFile {
  const char* path;
  const char* text;
};

class Supplies {
 public:
  Supplies() {
    char name[] = "/tmp/q3d-power-XXXXXX";
    root_ = mkdtemp(name);
  }
  ~Supplies() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::string Lay(const std::vector<TFile>& files) {
    for (const TFile& f : files) {
      const std::string path = root_ + "/" + f.path;
      mkdir(path.substr(0, path.rfind('/')).c_str(), 0755);
      if (f.text == nullptr) {
        mkdir(path.c_str(), 0755);
      } else {
        std::ofstream(path) << f.text;
      }
    }
    return root_;
  }

 private:
  std::string root_;
};

TEST(PowerSupply, OnBatteryOnlyWhenASystemBatteryDischargesAndNothingIsPluggedIn) {
  const struct Case {
    const char* what;
    std::vector<TFile> files;
    bool onBattery;
  } cases[] = {
      {"a laptop unplugged",
       {{"AC/type", "Mains\n"}, {"AC/online", "0\n"}, {"BAT0/type", "Battery\n"}, {"BAT0/status", "Discharging\n"}},
       true},
      {"a laptop plugged in",
       {{"AC/type", "Mains\n"}, {"AC/online", "1\n"}, {"BAT0/type", "Battery\n"}, {"BAT0/status", "Charging\n"}},
       false},
      {"plugged in, the battery still said to discharge",
       {{"AC/type", "Mains\n"}, {"AC/online", "1\n"}, {"BAT0/type", "Battery\n"}, {"BAT0/status", "Discharging\n"}},
       false},
      {"a USB-C charger online",
       {{"ucsi/type", "USB\n"}, {"ucsi/online", "1\n"}, {"BAT1/type", "Battery\n"}, {"BAT1/status", "Discharging"}},
       false},
      {"no mains supply shown, the battery discharging",
       {{"BAT0/type", "Battery\n"}, {"BAT0/status", "Discharging\n"}, {"BAT0/scope", "System\n"}},
       true},
      {"the second of two batteries discharging",
       {{"BAT0/type", "Battery\n"}, {"BAT0/status", "Full\n"}, {"BAT1/type", "Battery\n"}, {"BAT1/status", "Discharging\n"}},
       true},
      {"unplugged, the battery full and idle",
       {{"AC/type", "Mains\n"}, {"AC/online", "0\n"}, {"BAT0/type", "Battery\n"}, {"BAT0/status", "Not charging\n"}},
       false},
      {"a desktop: mains only", {{"AC/type", "Mains\n"}, {"AC/online", "1\n"}}, false},
      {"a mouse's battery on a desktop",
       {{"hid-mouse/type", "Battery\n"}, {"hid-mouse/scope", "Device\n"}, {"hid-mouse/status", "Discharging\n"}},
       false},
      {"an empty class", {}, false},
      {"a battery's status unreadable",
       {{"AC/type", "Mains\n"}, {"AC/online", "0\n"}, {"BAT0/type", "Battery\n"}, {"BAT0/status", nullptr}},
       false},
      {"a battery without a type",
       {{"AC/type", "Mains\n"}, {"AC/online", "0\n"}, {"BAT0/status", "Discharging\n"}},
       false},
      {"a word the kernel does not write",
       {{"BAT0/type", "Battery\n"}, {"BAT0/status", "discharging\n"}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Supplies supplies;
    EXPECT_EQ(OnBatteryPower(supplies.Lay(c.files)), c.onBattery);
  }
}

// No class at all, a file in its place, an unreadable one: mains.
TEST(PowerSupply, AClassThatCannotBeReadIsMains) {
  Supplies supplies;
  const std::string root = supplies.Lay({{"flat", "Battery\n"}});
  EXPECT_FALSE(OnBatteryPower(root + "/missing"));
  EXPECT_FALSE(OnBatteryPower(root + "/flat"));
  EXPECT_FALSE(OnBatteryPower(""));
}

// Unplugging is a file's change: the next reading sees it, and plugging
// back the one after.
TEST(PowerSupply, TheNextReadingSeesThePlugPulledAndPutBack) {
  Supplies supplies;
  const std::string root = supplies.Lay(
      {{"AC/type", "Mains\n"}, {"AC/online", "1\n"}, {"BAT0/type", "Battery\n"}, {"BAT0/status", "Charging\n"}});
  EXPECT_FALSE(OnBatteryPower(root));
  supplies.Lay({{"AC/online", "0\n"}, {"BAT0/status", "Discharging\n"}});
  EXPECT_TRUE(OnBatteryPower(root));
  supplies.Lay({{"AC/online", "1\n"}, {"BAT0/status", "Charging\n"}});
  EXPECT_FALSE(OnBatteryPower(root));
}

}  // namespace
}  // namespace quindle
