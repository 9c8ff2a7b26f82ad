// Whether the machine runs on battery, from the kernel's power-supply class
// (/sys/class/power_supply): one folder per supply, each with a "type"
// file ("Mains", "USB", "Battery", ...), a mains or USB supply with
// "online" (1 plugged, 0 not), a battery with "status" ("Charging",
// "Discharging", "Full", "Not charging", "Unknown") and, where the kernel
// knows, "scope" ("System", or "Device" for a mouse's or a headset's own
// battery, which says nothing about the machine's power).
//
// On battery: a system battery discharging and no mains or USB supply
// online. Anything else is mains: no folder, an unreadable one, no battery
// (a desktop), a file missing or unreadable, a text the kernel does not
// write. A battery saver (energy saver) that the desktop switches on has no
// file here; the hosts read only the supplies.
//
// POSIX file reads only (no display, no D-Bus), so that it is tested
// natively against folders made by the test. A reading takes a few small
// reads: the hosts read it at most once a PowerPollSeconds, never blocking
// a start (a missing folder answers at once).
#pragma once

#include <string>

namespace quindle {

// Where the kernel shows the supplies.
inline constexpr const char* PowerSupplyFolder = "/sys/class/power_supply";

// How often a running saver looks again, in seconds: the plug pulled shows
// within this much, at the next step after it.
inline constexpr double PowerPollSeconds = 1.0;

// True when the supplies in folder say the machine runs on battery.
bool OnBatteryPower(const std::string& folder = PowerSupplyFolder);

}  // namespace quindle
