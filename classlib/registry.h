// One key of the Windows registry, as a TValueStore.
#pragma once

#include <windows.h>

#include "settings/config_store.h"

namespace classlib {

class TRegistry : public quindle::TValueStore {
 public:
  // root: a predefined key such as HKEY_CURRENT_USER; access: the rights the
  // key is opened and created with (KEY_ALL_ACCESS by default).
  explicit TRegistry(HKEY root = HKEY_CURRENT_USER, REGSAM access = KEY_ALL_ACCESS);
  ~TRegistry() override;  // closes the key
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  // Keys are created non-volatile. Values are read and written with the ANSI
  // calls; ReadBinaryData refuses REG_SZ and REG_EXPAND_SZ values and takes
  // every other type as raw bytes. CloseKey does not flush.
  bool OpenKey(const std::string& path, bool canCreate) override;
  int GetDataSize(const std::string& name) override;
  void ReadBinaryData(const std::string& name, void* buffer, std::size_t size) override;
  void WriteBinaryData(const std::string& name, const void* buffer, std::size_t size) override;
  void CloseKey() override;

 private:
  HKEY root_;
  REGSAM access_;
  HKEY key_ = nullptr;
};

}  // namespace classlib
