// Loading and storing the settings record, and the Monitors and OnBattery
// settings stored beside it (settings/monitors.h, settings/on_battery.h).
//
// The rules (which stored values are taken, what a save writes) are written
// against TValueStore, the few operations of a registry key that they need,
// so that they are tested natively as well as against the real registry.
// The registry implementation is the Windows host's TRegistryStore, over the
// form library's registry wrapper (host/settings_store.h).
//
// No windows.h here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "settings/config_record.h"
#include "settings/monitors.h"
#include "settings/on_battery.h"
#include "version.h"

namespace quindle {

// Where the record lives: HKEY_CURRENT_USER\<ConfigKeyPath>, value <ConfigValueName>.
inline constexpr const char* ConfigKeyPath = "Software\\" QUINDLE_VENDOR "\\" QUINDLE_PRODUCT;
inline constexpr const char* ConfigValueName = "Configuration";

// Raised by a value store when it cannot do what it was asked; what() names
// the value or key concerned.
class EStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One open key of a hierarchical store of named binary values.
class TValueStore {
 public:
  virtual ~TValueStore() = default;
  // Opens path (relative to the store's root); with canCreate, creates the
  // missing keys on it. Reports success; never throws. One key at a time: the
  // key open before is closed first, also when this open fails (then no key
  // is open and every value reads as missing).
  virtual bool OpenKey(const std::string& path, bool canCreate) = 0;
  // Size in bytes of the named value of the open key; -1 when no key is open
  // or the value does not exist. Never throws.
  virtual int GetDataSize(const std::string& name) = 0;
  // Reads exactly size bytes of the named value into buffer. Throws
  // EStoreError when the value cannot be read as binary data (for
  // instance a text value); buffer is then untouched.
  virtual void ReadBinaryData(const std::string& name, void* buffer, std::size_t size) = 0;
  // Writes the named value as binary data, replacing any value of that name
  // whatever its type. Throws EStoreError on failure.
  virtual void WriteBinaryData(const std::string& name, const void* buffer, std::size_t size) = 0;
  // The named value of the open key when it is a 32-bit number (REG_DWORD,
  // exactly 4 bytes); none when no key is open, the value does not exist,
  // or it is of another type or size. Never throws.
  virtual std::optional<std::uint32_t> ReadNumber(const std::string& name) = 0;
  // Writes the named value as a 32-bit number (REG_DWORD), replacing any
  // value of that name whatever its type. Throws EStoreError on failure.
  virtual void WriteNumber(const std::string& name, std::uint32_t value) = 0;
  // Closes the open key, if any.
  virtual void CloseKey() = 0;
};

// Replaces Config with the stored record when a value of exactly 336 bytes
// exists; anything else (no key, no value, another size) leaves Config as it
// is. Errors of the store propagate (Config is then untouched) after the key
// has been closed.
//
// First, and quietly, MonitorsWay becomes the stored Monitors way: a
// REG_DWORD holding one of the table's codes. Anything else (no key, a key
// that cannot be opened, no value, another type or size, an unknown code)
// makes it the default, and never raises; it is set also when the record's
// read raises afterwards. OnBatteryChoice likewise, from the OnBattery
// value.
void LoadConfiguration(TValueStore& store);

// Writes Config's 336 bytes, then MonitorsWay's code as the Monitors value
// and OnBatteryChoice's as the OnBattery value, creating the key path when
// missing. Errors of the store propagate after
// the key has been closed.
void SaveConfiguration(TValueStore& store);

}  // namespace quindle
