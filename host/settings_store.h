// The settings record's store on Windows: the registry key of the current
// user, through the form library's registry wrapper, as the load and save
// rules of settings/config_store.h see a store.
#pragma once

#include <windows.h>

#include "classlib/registry.h"
#include "settings/config_store.h"

namespace quindle {

class TRegistryStore : public TValueStore {
 public:
  // root and access as TRegistry takes them.
  explicit TRegistryStore(HKEY root = HKEY_CURRENT_USER, REGSAM access = KEY_ALL_ACCESS);

  // TRegistry's operations; its ERegistryException arrives as EStoreError,
  // with the same text.
  bool OpenKey(const std::string& path, bool canCreate) override;
  int GetDataSize(const std::string& name) override;
  void ReadBinaryData(const std::string& name, void* buffer, std::size_t size) override;
  void WriteBinaryData(const std::string& name, const void* buffer, std::size_t size) override;
  std::optional<std::uint32_t> ReadNumber(const std::string& name) override;
  void WriteNumber(const std::string& name, std::uint32_t value) override;
  void CloseKey() override;

 private:
  classlib::TRegistry registry_;
};

}  // namespace quindle
