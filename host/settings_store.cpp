/*
 * Passes the store operations of the settings rules to one registry wrapper, so reads and writes
 * by name work on the key that OpenKey opened, until CloseKey.
 */
#include "host/settings_store.h"

namespace quindle {

TRegistryStore::TRegistryStore(HKEY root, REGSAM access) : registry_(root, access) {}

bool TRegistryStore::OpenKey(const std::string& path, bool canCreate) { return registry_.OpenKey(path, canCreate); }

int TRegistryStore::GetDataSize(const std::string& name) { return registry_.GetDataSize(name); }

void TRegistryStore::ReadBinaryData(const std::string& name, void* buffer, std::size_t size) {
  try {
    registry_.ReadBinaryData(name, buffer, size);
  } catch (const classlib::ERegistryException& error) {
    // Code written against TValueStore can handle this failure without knowing the registry
    // wrapper; an exception of another type passes through unchanged.
    throw EStoreError(error.what());
  }
}

void TRegistryStore::WriteBinaryData(const std::string& name, const void* buffer, std::size_t size) {
  try {
    registry_.WriteBinaryData(name, buffer, size);
  } catch (const classlib::ERegistryException& error) {
    throw EStoreError(error.what());
  }
}

// The optional keeps an empty result distinct from a stored 0.
std::optional<std::uint32_t> TRegistryStore::ReadNumber(const std::string& name) { return registry_.ReadDword(name); }

void TRegistryStore::WriteNumber(const std::string& name, std::uint32_t value) {
  try {
    registry_.WriteDword(name, value);
  } catch (const classlib::ERegistryException& error) {
    throw EStoreError(error.what());
  }
}

void TRegistryStore::CloseKey() { registry_.CloseKey(); }

}  // namespace quindle
