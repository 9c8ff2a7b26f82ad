// The load and save rules over a small in-memory store that behaves as the
// registry wrapper promises (sizes, -1 for nothing, text refused, failures as
// exceptions). The same rules run against the real registry in registry_test.
#include "settings/config_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/settings/default_image.h"

namespace quindle {
namespace {

using fixtures::DefaultImage;
using fixtures::Image;
using fixtures::OddImage;
using Bytes = std::vector<std::uint8_t>;

// Exercises how LoadConfiguration and SaveConfiguration move three globals, Config, MonitorsWay
// and OnBatteryChoice, to and from named values under one key. MemoryStore replaces the registry
// with a map from key path to values, each a run of bytes marked as text, dword or plain binary. A
// test plants values directly in the map, runs a load or save through the TValueStore interface,
// then compares the globals and the stored bytes. The fixture resets the globals before and after
// each test, since they outlive it, and checks that no key was left open.
class MemoryStore : public TValueStore {
 public:
  // With both flags false the value is plain binary. The type is kept apart from the byte count,
  // so a test can plant a dword of 1 or 8 bytes.
  struct Value {
    bool text = false;
    Bytes data;
    bool dword = false;  // a REG_DWORD (of whatever size was written)
  };
  using Key = std::map<std::string, Value>;

  std::map<std::string, Key> keys;
  bool refuseWrites = false;
  // opens counts every OpenKey call, even one that finds no key, while closes counts only keys
  // that were really open. The two can match only when every open succeeded.
  int opens = 0, closes = 0;

  bool OpenKey(const std::string& path, bool canCreate) override {
    // Closing first keeps at most one key open and counts the close of a key that a caller left
    // open before opening another.
    CloseKey();
    ++opens;
    if (keys.count(path) == 0) {
      if (!canCreate) return false;
      // The map's operator[] inserts an empty key here, so a key can exist without holding any
      // values.
      keys[path];
    }
    open_ = &keys[path];
    return true;
  }
  int GetDataSize(const std::string& name) override {
    // -1 means no open key or no such value, while a value that exists but is empty gives 0.
    if (open_ == nullptr || open_->count(name) == 0) return -1;
    return static_cast<int>(open_->at(name).data.size());
  }
  void ReadBinaryData(const std::string& name, void* buffer, std::size_t size) override {
    if (open_ == nullptr || open_->count(name) == 0) throw EStoreError("no " + name);
    const Value& v = open_->at(name);
    // Type is tested before size, so text is refused even when its length is exactly what the
    // caller asked for. Both throws come before the copy, leaving the buffer untouched on failure.
    if (v.text) throw EStoreError("Invalid data type for '" + name + "'");
    if (v.data.size() != size) throw EStoreError("size of " + name);
    std::memcpy(buffer, v.data.data(), size);
  }
  void WriteBinaryData(const std::string& name, const void* buffer, std::size_t size) override {
    // Throwing before the assignment means a refused write leaves the earlier value whole. The
    // assignment itself replaces the entire Value, so old text or dword marks vanish along with
    // the old bytes.
    if (open_ == nullptr || refuseWrites) throw EStoreError("Failed to set data for '" + name + "'");
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    (*open_)[name] = Value{false, Bytes(bytes, bytes + size)};
  }
  std::optional<std::uint32_t> ReadNumber(const std::string& name) override {
    if (open_ == nullptr || open_->count(name) == 0) return std::nullopt;
    const Value& v = open_->at(name);
    // Reports a wrong type or size as nothing instead of throwing, unlike ReadBinaryData. Four
    // bytes of plain binary are turned away as well, because the dword mark is missing.
    if (!v.dword || v.data.size() != 4) return std::nullopt;
    // The lowest byte comes first: stored bytes 0, 0, 0, 2 give 0x02000000, not 2.
    return static_cast<std::uint32_t>(v.data[0] | v.data[1] << 8 | v.data[2] << 16 | v.data[3] << 24);
  }
  void WriteNumber(const std::string& name, std::uint32_t value) override {
    if (open_ == nullptr || refuseWrites) throw EStoreError("Failed to set data for '" + name + "'");
    (*open_)[name] = Value{false, Bytes{std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
                                        std::uint8_t(value >> 24)}, true};
  }
  void CloseKey() override {
    // Closing with no key open is harmless and not counted, so a repeated close cannot hide a
    // missing one in the totals.
    if (open_ != nullptr) ++closes;
    open_ = nullptr;
  }
  bool IsOpen() const { return open_ != nullptr; }

  // Goes round OpenKey, creating the key if needed, so planting changes neither counter and works
  // while refuseWrites is set.
  void Plant(const Bytes& data, bool text = false) { keys[ConfigKeyPath][ConfigValueName] = {text, data}; }
  void PlantMonitors(const Value& value) { keys[ConfigKeyPath][MonitorsValueName] = value; }
  // Looks up with find rather than operator[], so checking for a value never creates it. The
  // pointer leads into the map and is good only until that value or its key is erased.
  const Value* Stored(const char* name = ConfigValueName) const {
    const auto key = keys.find(ConfigKeyPath);
    if (key == keys.end()) return nullptr;
    const auto value = key->second.find(name);
    return value == key->second.end() ? nullptr : &value->second;
  }

 private:
  // Null while no key is open. It points into keys, where std::map keeps elements in place as
  // others are added, but clearing keys would leave it dangling, so the tests clear the map only
  // between operations.
  Key* open_ = nullptr;
};

Bytes BytesOf(const Image& image) { return Bytes(image.begin(), image.end()); }

// Copies the record as raw bytes, so comparisons also cover bytes that belong to no named setting.
Bytes ConfigBytes() {
  Bytes bytes(ConfigurationSize);
  std::memcpy(bytes.data(), &Config, ConfigurationSize);
  return bytes;
}

void SetConfig(const Image& image) { std::memcpy(&Config, image.data(), ConfigurationSize); }

class ConfigStore : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConfiguration();
    MonitorsWay = defaults::Monitors;
    OnBatteryChoice = defaults::OnBattery;
  }
  void TearDown() override {
    // Runs after every test of this fixture, including those whose load or save threw, so an
    // exception path that skips CloseKey fails here.
    EXPECT_FALSE(store.IsOpen()) << "the key must be closed however the operation ended";
    ResetConfiguration();
    MonitorsWay = defaults::Monitors;
    OnBatteryChoice = defaults::OnBattery;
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
    // Needed between cases: the exact-size case leaves the odd image in Config, and without a
    // reset the next case, one byte long, would seem to have been taken.
    ResetConfiguration();
    store.keys.clear();
    Bytes stored = BytesOf(OddImage());
    // Cuts the odd image short or pads it with 0x5A. A wrong-sized value thus still begins with
    // odd bytes, and a load that took just the part that fits would show up in Config.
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
  // The length is right, so only the type can be at fault and the refusal comes from
  // ReadBinaryData.
  store.Plant(Bytes(ConfigurationSize, 'A'), /*text=*/true);
  // Config starts different from the defaults, so falling back to them before the throw would be
  // noticed, as would a partial copy.
  SetConfig(OddImage());
  EXPECT_THROW(LoadConfiguration(store), EStoreError);
  EXPECT_EQ(ConfigBytes(), BytesOf(OddImage()));
}

TEST_F(ConfigStore, SaveWritesTheWholeRecordReplacingAnyEarlierValue) {
  // The earlier value differs from the record in both type and length, so the save has to replace
  // it outright rather than overwrite bytes in place.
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
  // The two sides start out different, so a change to either one, or a copy in either direction,
  // would be seen after the throw.
  SetConfig(OddImage());
  EXPECT_THROW(SaveConfiguration(store), EStoreError);
  EXPECT_EQ(store.Stored()->data, BytesOf(DefaultImage()));
  EXPECT_EQ(ConfigBytes(), BytesOf(OddImage()));
}

TEST_F(ConfigStore, RoundTripsKeepFillerAndReserved) {
  store.Plant(BytesOf(OddImage()));
  for (int round = 0; round < 3; ++round) {
    // Wiping Config each round means the bytes saved next can only have come from the load, not
    // from the round before.
    ResetConfiguration();
    LoadConfiguration(store);
    SaveConfiguration(store);
  }
  EXPECT_EQ(store.Stored()->data, BytesOf(OddImage()));
  // The planted key exists throughout, so each open succeeds and the totals are comparable.
  EXPECT_EQ(store.opens, store.closes) << "every open key was closed";
}

// --- the Monitors way beside the record ---

Bytes Le32(std::uint32_t v) {
  // Spells out the byte order without using the store's own WriteNumber, so the expected bytes are
  // independent of it. For 0x02000000 it gives 0, 0, 0, 2, which a reader with the order reversed
  // would take for the known code 2.
  return Bytes{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

TEST_F(ConfigStore, TheMonitorsWayIsTakenOnlyFromADwordOfAKnownCode) {
  using Value = MemoryStore::Value;
  struct Case {
    const char* what;
    std::optional<Value> stored;
    TMonitorsWay loaded;
  } const cases[] = {
      {"no value", std::nullopt, TMonitorsWay::PrimaryOnly},
      {"0", Value{false, Le32(0), true}, TMonitorsWay::PrimaryOnly},
      {"1", Value{false, Le32(1), true}, TMonitorsWay::Each},
      {"2", Value{false, Le32(2), true}, TMonitorsWay::Across},
      {"the next code", Value{false, Le32(3), true}, TMonitorsWay::PrimaryOnly},
      {"all bits", Value{false, Le32(0xFFFFFFFF), true}, TMonitorsWay::PrimaryOnly},
      {"2 in the high byte", Value{false, Le32(0x02000000), true}, TMonitorsWay::PrimaryOnly},
      {"binary 2", Value{false, Le32(2), false}, TMonitorsWay::PrimaryOnly},
      {"text 2", Value{true, Bytes{'2', 0}, false}, TMonitorsWay::PrimaryOnly},
      {"a dword of 8 bytes", Value{false, Bytes{2, 0, 0, 0, 0, 0, 0, 0}, true}, TMonitorsWay::PrimaryOnly},
      {"a dword of 1 byte", Value{false, Bytes{2}, true}, TMonitorsWay::PrimaryOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store.keys.clear();
    store.Plant(BytesOf(OddImage()));
    if (c.stored) store.PlantMonitors(*c.stored);
    // Starting from a wrong value shows that the load really assigns the default, rather than
    // leaving the variable as it was. When Across is expected it starts as Each, otherwise as
    // Across.
    MonitorsWay = TMonitorsWay::Across == c.loaded ? TMonitorsWay::Each : TMonitorsWay::Across;  // not the answer
    ResetConfiguration();
    LoadConfiguration(store);
    EXPECT_EQ(MonitorsWay, c.loaded);
    EXPECT_EQ(ConfigBytes(), BytesOf(OddImage())) << "the record loads whatever the Monitors value is";
    if (c.stored) {
      EXPECT_EQ(store.Stored(MonitorsValueName)->data, c.stored->data) << "a load repairs nothing";
    }
  }
}

// A record that cannot be read raises; the way beside it is taken first
// and quietly, and a key that cannot be opened gives the default.
TEST_F(ConfigStore, TheMonitorsWayIsReadEvenWhenTheRecordRaises) {
  store.Plant(Bytes(ConfigurationSize, 'A'), /*text=*/true);
  store.PlantMonitors({false, Le32(1), true});
  EXPECT_THROW(LoadConfiguration(store), EStoreError);
  EXPECT_EQ(MonitorsWay, TMonitorsWay::Each);

  // With no key at all, the load must replace the earlier Across with the default, raise nothing
  // and create no key.
  store.keys.clear();
  MonitorsWay = TMonitorsWay::Across;
  LoadConfiguration(store);
  EXPECT_EQ(MonitorsWay, TMonitorsWay::PrimaryOnly);
  EXPECT_TRUE(store.keys.empty());
}

TEST_F(ConfigStore, SaveWritesTheMonitorsWayAsADwordBesideTheRecord) {
  for (const TMonitorsRow& row : MonitorsWays) {
    SCOPED_TRACE(row.Label);
    store.keys.clear();
    store.PlantMonitors({true, Bytes{'x', 0}, false});  // text of that name: replaced
    MonitorsWay = row.Way;
    SaveConfiguration(store);
    const MemoryStore::Value* stored = store.Stored(MonitorsValueName);
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->dword);
    EXPECT_FALSE(stored->text);
    EXPECT_EQ(stored->data, Le32(static_cast<std::uint32_t>(row.Way)));
    EXPECT_EQ(store.Stored()->data, BytesOf(DefaultImage()));
    // Puts the variable back to its default so that the following load has to recover the way from
    // the stored dword.
    MonitorsWay = defaults::Monitors;
    LoadConfiguration(store);
    EXPECT_EQ(MonitorsWay, row.Way);
  }
}

// --- the choice on battery beside the record ---

// Read with the Monitors way's care, from its own value: only a REG_DWORD
// of a known code counts, anything else (and a key that cannot be opened)
// is Run as usual, quietly; a save writes both numbers, neither for the
// other.
TEST_F(ConfigStore, TheOnBatteryChoiceIsItsOwnDwordReadWithTheSameCare) {
  using Value = MemoryStore::Value;
  struct Case {
    const char* what;
    std::optional<Value> stored;
    TOnBattery loaded;
  } const cases[] = {
      {"no value", std::nullopt, TOnBattery::Usual},
      {"1", Value{false, Le32(1), true}, TOnBattery::Slower},
      {"2", Value{false, Le32(2), true}, TOnBattery::Black},
      {"the next code", Value{false, Le32(3), true}, TOnBattery::Usual},
      {"2 in the high byte", Value{false, Le32(0x02000000), true}, TOnBattery::Usual},
      {"binary 2", Value{false, Le32(2), false}, TOnBattery::Usual},
      {"text 2", Value{true, Bytes{'2', 0}, false}, TOnBattery::Usual},
      {"a dword of 1 byte", Value{false, Bytes{2}, true}, TOnBattery::Usual},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store.keys.clear();
    store.Plant(BytesOf(OddImage()));
    // Monitors stays at 1 in every case while the battery value varies, so reading one value under
    // the other's name would show, for instance where the battery value is 2 or absent.
    store.PlantMonitors({false, Le32(1), true});
    if (c.stored) store.keys[ConfigKeyPath][OnBatteryValueName] = *c.stored;
    OnBatteryChoice = c.loaded == TOnBattery::Slower ? TOnBattery::Black : TOnBattery::Slower;  // not the answer
    LoadConfiguration(store);
    EXPECT_EQ(OnBatteryChoice, c.loaded);
    EXPECT_EQ(MonitorsWay, TMonitorsWay::Each) << "each value its own";
    EXPECT_EQ(ConfigBytes(), BytesOf(OddImage()));
  }

  store.keys.clear();  // no key at all
  OnBatteryChoice = TOnBattery::Black;
  LoadConfiguration(store);
  EXPECT_EQ(OnBatteryChoice, TOnBattery::Usual);

  for (const TOnBatteryRow& row : OnBatteryChoices) {
    SCOPED_TRACE(row.Label);
    store.keys.clear();
    store.keys[ConfigKeyPath][OnBatteryValueName] = Value{true, Bytes{'x', 0}, false};  // replaced
    OnBatteryChoice = row.Choice;
    // A fixed Across must come out as dword 2 whichever battery choice is saved beside it.
    MonitorsWay = TMonitorsWay::Across;
    SaveConfiguration(store);
    const MemoryStore::Value* stored = store.Stored(OnBatteryValueName);
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->dword);
    EXPECT_FALSE(stored->text);
    EXPECT_EQ(stored->data, Le32(static_cast<std::uint32_t>(row.Choice)));
    EXPECT_EQ(store.Stored(MonitorsValueName)->data, Le32(2));
    // Resets only the battery choice, so the final check depends on what the save stored.
    OnBatteryChoice = defaults::OnBattery;
    LoadConfiguration(store);
    EXPECT_EQ(OnBatteryChoice, row.Choice);
  }
}

}  // namespace
}  // namespace quindle
