#include "classlib/registry.h"

#include <climits>
#include <cstring>
#include <vector>

namespace classlib {

namespace {

[[noreturn]] void ThrowInvalidType(const std::string& name) {
  throw ERegistryException("Invalid data type for '" + name + "'");
}

[[noreturn]] void ThrowReadFailed(const std::string& name) {
  throw ERegistryException("Failed to get data for '" + name + "'");
}

[[noreturn]] void ThrowWriteFailed(const std::string& name) {
  throw ERegistryException("Failed to set data for '" + name + "'");
}

}  // namespace

TRegistry::TRegistry(HKEY root, REGSAM access) : root_(root), access_(access) {}

TRegistry::~TRegistry() { CloseKey(); }

bool TRegistry::OpenKey(const std::string& path, bool canCreate) {
  // One key at a time: the earlier one is closed first, so that a failed open
  // leaves no key open (later reads then see no value instead of reading the
  // earlier key's) and no handle is left behind.
  CloseKey();
  HKEY key = nullptr;
  LONG status;
  if (canCreate) {
    status = RegCreateKeyExA(root_, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access_,
                             nullptr, &key, nullptr);
  } else {
    status = RegOpenKeyExA(root_, path.c_str(), 0, access_, &key);
  }
  if (status != ERROR_SUCCESS) return false;
  key_ = key;
  return true;
}

int TRegistry::GetDataSize(const std::string& name) {
  if (key_ == nullptr) return -1;
  DWORD size = 0;
  if (RegQueryValueExA(key_, name.c_str(), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) {
    return -1;
  }
  // Values are far below 2 GB in practice; a size that does not fit is no
  // size any caller could ask for.
  return size > static_cast<DWORD>(INT_MAX) ? INT_MAX : static_cast<int>(size);
}

void TRegistry::ReadBinaryData(const std::string& name, void* buffer, std::size_t size) {
  if (key_ == nullptr) ThrowReadFailed(name);
  DWORD type = REG_NONE;
  DWORD stored = 0;
  if (RegQueryValueExA(key_, name.c_str(), nullptr, &type, nullptr, &stored) != ERROR_SUCCESS) {
    ThrowReadFailed(name);
  }
  // Text is refused whatever its size; every other type is taken as raw bytes.
  if (type == REG_SZ || type == REG_EXPAND_SZ) ThrowInvalidType(name);
  if (stored != size) ThrowReadFailed(name);
  // Read into a copy: the value may change between the two queries (another
  // process), and a failed or short read must leave the caller's buffer as it
  // was.
  std::vector<BYTE> data(size + 1);  // +1: never a null pointer, even for size 0
  DWORD got = static_cast<DWORD>(size);
  if (RegQueryValueExA(key_, name.c_str(), nullptr, &type, data.data(), &got) != ERROR_SUCCESS) {
    ThrowReadFailed(name);
  }
  if (type == REG_SZ || type == REG_EXPAND_SZ) ThrowInvalidType(name);
  if (got != size) ThrowReadFailed(name);
  std::memcpy(buffer, data.data(), size);
}

void TRegistry::WriteBinaryData(const std::string& name, const void* buffer, std::size_t size) {
  if (key_ == nullptr || size > static_cast<std::size_t>(MAXDWORD)) ThrowWriteFailed(name);
  if (RegSetValueExA(key_, name.c_str(), 0, REG_BINARY, static_cast<const BYTE*>(buffer),
                     static_cast<DWORD>(size)) != ERROR_SUCCESS) {
    ThrowWriteFailed(name);
  }
}

std::optional<std::uint32_t> TRegistry::ReadDword(const std::string& name) {
  if (key_ == nullptr) return std::nullopt;
  DWORD type = REG_NONE;
  BYTE data[4] = {};
  DWORD got = sizeof data;
  // A longer value answers ERROR_MORE_DATA; a shorter one a smaller size.
  if (RegQueryValueExA(key_, name.c_str(), nullptr, &type, data, &got) != ERROR_SUCCESS) return std::nullopt;
  if (type != REG_DWORD || got != sizeof data) return std::nullopt;
  return static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
         static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
}

void TRegistry::WriteDword(const std::string& name, std::uint32_t value) {
  if (key_ == nullptr) ThrowWriteFailed(name);
  const DWORD data = value;
  if (RegSetValueExA(key_, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data) !=
      ERROR_SUCCESS) {
    ThrowWriteFailed(name);
  }
}

void TRegistry::CloseKey() {
  // No RegFlushKey: the system writes the hive out on its own schedule.
  if (key_ != nullptr) RegCloseKey(key_);
  key_ = nullptr;
}

}  // namespace classlib
