// One key of the Windows registry at a time, opened under a root key.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace classlib {

// Raised by TRegistry when it cannot do what it was asked; what() names the
// value concerned.
class ERegistryException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TRegistry {
 public:
  // root: a predefined key such as HKEY_CURRENT_USER; access: the rights the
  // key is opened and created with (KEY_ALL_ACCESS by default).
  explicit TRegistry(HKEY root = HKEY_CURRENT_USER, REGSAM access = KEY_ALL_ACCESS);
  ~TRegistry();  // closes the key
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  // Opens path under the root; with canCreate, creates the missing keys on
  // it (non-volatile). Reports success; never throws. One key at a time: the
  // key open before is closed first, also when this open fails (then no key
  // is open and every value reads as missing).
  bool OpenKey(const std::string& path, bool canCreate);
  // Size in bytes of the named value of the open key; -1 when no key is
  // open or the value does not exist. Never throws.
  int GetDataSize(const std::string& name);
  // Reads exactly size bytes of the named value into buffer, with the ANSI
  // calls. Refuses REG_SZ and REG_EXPAND_SZ values (invalid data type) and
  // takes every other type as raw bytes; throws ERegistryException, buffer
  // untouched, when the value cannot be read so.
  void ReadBinaryData(const std::string& name, void* buffer, std::size_t size);
  // Writes the named value as REG_BINARY, replacing any value of that name
  // whatever its type. Throws ERegistryException on failure.
  void WriteBinaryData(const std::string& name, const void* buffer, std::size_t size);
  // The named value when it is a REG_DWORD of exactly 4 bytes, read with one
  // query (the value cannot change between its type and its data); none
  // for no open key, no such value, another type (REG_DWORD_BIG_ENDIAN,
  // REG_BINARY, text) or another size. Never throws.
  std::optional<std::uint32_t> ReadDword(const std::string& name);
  // Writes the named value as REG_DWORD, replacing any value of that name
  // whatever its type. Throws ERegistryException on failure.
  void WriteDword(const std::string& name, std::uint32_t value);
  // Closes the open key, if any, without a flush.
  void CloseKey();

 private:
  HKEY root_;
  REGSAM access_;
  HKEY key_ = nullptr;
};

}  // namespace classlib
