// The load and save rules over a small in-memory store that behaves as the
// registry wrapper promises (sizes, -1 for nothing, text refused, failures as
// exceptions). The same rules run against the real registry in registry_test.
#include "settings/config_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/settings/default_image.h"

namespace quindle {
namespace {

using fixtures::DefaultImage;
using fixtures::Image;
using fixtures::OddImage;
using Bytes = std::vector<std::uint8_t>;

class MemoryStore : public TValueStore {
 public:
  struct Value {
    bool text = false;
    Bytes data;
  };
  using Key = std::map<std::string, Value>;

  std::map<std::string, Key> keys;
  bool refuseWrites = false;
  int opens = 0, closes = 0;

  bool OpenKey(const std::string& path, bool canCreate) override {
    CloseKey();
    ++opens;
    if (keys.count(path) == 0) {
      if (!canCreate) return false;
      keys[path];
    }
    open_ = &keys[path];
    return true;
  }
  int GetDataSize(const std::string& name) override {
    if (open_ == nullptr || open_->count(name) == 0) return -1;
    return static_cast<int>(open_->at(name).data.size());
  }
  void ReadBinaryData(const std::string& name, void* buffer, std::size_t size) override {
    if (open_ == nullptr || open_->count(name) == 0) throw EStoreError("no " + name);
    const Value& v = open_->at(name);
    if (v.text) throw EStoreError("Invalid data type for '" + name + "'");
    if (v.data.size() != size) throw EStoreError("size of " + name);
    std::memcpy(buffer, v.data.data(), size);
  }
  void WriteBinaryData(const std::string& name, const void* buffer, std::size_t size) override {
    if (open_ == nullptr || refuseWrites) throw EStoreError("Failed to set data for '" + name + "'");
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    (*open_)[name] = Value{false, Bytes(bytes, bytes + size)};
  }
  void CloseKey() override {
    if (open_ != nullptr) ++closes;
    open_ = nullptr;
  }
  bool IsOpen() const { return open_ != nullptr; }

  void Plant(const Bytes& data, bool text = false) { keys[ConfigKeyPath][ConfigValueName] = {text, data}; }
  const Value* Stored() const {
    const auto key = keys.find(ConfigKeyPath);
    if (key == keys.end()) return nullptr;
    const auto value = key->second.find(ConfigValueName);
    return value == key->second.end() ? nullptr : &value->second;
  }

 private:
  Key* open_ = nullptr;
};

Bytes BytesOf(const Image& image) { return Bytes(image.begin(), image.end()); }

Bytes ConfigBytes() {
  Bytes bytes(ConfigurationSize);
  std::memcpy(bytes.data(), &Config, ConfigurationSize);
  return bytes;
}

void SetConfig(const Image& image) { std::memcpy(&Config, image.data(), ConfigurationSize); }

class ConfigStore : public ::testing::Test {
 protected:
  void SetUp() override { ResetConfiguration(); }
  void TearDown() override {
    EXPECT_FALSE(store.IsOpen()) << "the key must be closed however the operation ended";
    ResetConfiguration();
  }
  MemoryStore store;
};

TEST_F(ConfigStore, LoadTakesOnlyAValueOfExactlyTheRecordSize) {
  struct Case {
    const char* what;
    bool plant;
    std::size_t size;
    bool taken;
  } const cases[] = {
      {"no value", false, 0, false},
      {"empty value", true, 0, false},
      {"one byte short", true, ConfigurationSize - 1, false},
      {"exact size", true, ConfigurationSize, true},
      {"one byte long", true, ConfigurationSize + 1, false},
      {"twice the size", true, 2 * ConfigurationSize, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetConfiguration();
    store.keys.clear();
    Bytes stored = BytesOf(OddImage());
    stored.resize(c.size, 0x5A);
    if (c.plant) store.Plant(stored);
    LoadConfiguration(store);
    EXPECT_EQ(ConfigBytes(), c.taken ? BytesOf(OddImage()) : BytesOf(DefaultImage()));
    EXPECT_FALSE(store.IsOpen());
    if (c.plant) {
      ASSERT_NE(store.Stored(), nullptr);
      EXPECT_EQ(store.Stored()->data, stored) << "a load never repairs the stored value";
    }
  }
}

TEST_F(ConfigStore, LoadWithoutKeyCreatesNothing) {
  LoadConfiguration(store);
  EXPECT_TRUE(store.keys.empty());
  EXPECT_EQ(ConfigBytes(), BytesOf(DefaultImage()));
}

TEST_F(ConfigStore, TextValueOfRecordSizeThrowsAndLeavesConfigUntouched) {
  store.Plant(Bytes(ConfigurationSize, 'A'), /*text=*/true);
  SetConfig(OddImage());
  EXPECT_THROW(LoadConfiguration(store), EStoreError);
  EXPECT_EQ(ConfigBytes(), BytesOf(OddImage()));
}

TEST_F(ConfigStore, SaveWritesTheWholeRecordReplacingAnyEarlierValue) {
  store.Plant(Bytes(12, 'x'), /*text=*/true);
  SetConfig(OddImage());
  SaveConfiguration(store);
  ASSERT_NE(store.Stored(), nullptr);
  EXPECT_FALSE(store.Stored()->text);
  EXPECT_EQ(store.Stored()->data, BytesOf(OddImage()));
}

TEST_F(ConfigStore, SaveCreatesTheKeyAndWritesTheDefaultImage) {
  SaveConfiguration(store);
  ASSERT_NE(store.Stored(), nullptr);
  EXPECT_EQ(store.Stored()->data, BytesOf(DefaultImage()));
}

TEST_F(ConfigStore, RefusedSaveThrowsAndLeavesBothSidesAlone) {
  store.Plant(BytesOf(DefaultImage()));
  store.refuseWrites = true;
  SetConfig(OddImage());
  EXPECT_THROW(SaveConfiguration(store), EStoreError);
  EXPECT_EQ(store.Stored()->data, BytesOf(DefaultImage()));
  EXPECT_EQ(ConfigBytes(), BytesOf(OddImage()));
}

TEST_F(ConfigStore, RoundTripsKeepFillerAndReserved) {
  store.Plant(BytesOf(OddImage()));
  for (int round = 0; round < 3; ++round) {
    ResetConfiguration();
    LoadConfiguration(store);
    SaveConfiguration(store);
  }
  EXPECT_EQ(store.Stored()->data, BytesOf(OddImage()));
  EXPECT_EQ(store.opens, store.closes) << "every open key was closed";
}

}  // namespace
}  // namespace quindle
