#include "linux/power_supply.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace quindle {

namespace {

// The first line of a small attribute file, without its newline; empty
// when it cannot be read. sysfs attributes are a page at most; 64 bytes
// hold every word read here.
std::string FirstLine(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  char text[64];
  ssize_t n;
  do {
    n = read(fd, text, sizeof text);
  } while (n < 0 && errno == EINTR);
  close(fd);
  if (n <= 0) return {};
  std::string line(text, static_cast<std::size_t>(n));
  const std::size_t end = line.find('\n');
  if (end != std::string::npos) line.resize(end);
  return line;
}

}  // namespace

bool OnBatteryPower(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  bool pluggedIn = false, discharging = false;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;
    const std::string supply = folder + "/" + name + "/";
    const std::string type = FirstLine(supply + "type");
    if (type == "Mains" || type == "USB" || type == "USB_C" || type == "USB_PD") {
      if (FirstLine(supply + "online") == "1") pluggedIn = true;
    } else if (type == "Battery") {
      if (FirstLine(supply + "scope") == "Device") continue;  // a peripheral's own
      if (FirstLine(supply + "status") == "Discharging") discharging = true;
    }
  }
  closedir(dir);
  return discharging && !pluggedIn;
}

}  // namespace quindle
