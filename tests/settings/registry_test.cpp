// The settings record against the real registry (run under Wine in a fresh
// prefix). Values are planted and inspected with the raw Win32 calls, not
// through TRegistry, so that the wrapper is not checked against itself.
//
// Every test starts by deleting "Software\Tovra Software" of the current
// user: do not run this suite on a machine whose saver settings matter.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "classlib/registry.h"
#include "host/settings_store.h"
#include "scene/scene_settings.h"
#include "settings/config_record.h"
#include "settings/config_store.h"
#include "tests/settings/default_image.h"

namespace quindle {
namespace {

using fixtures::DefaultImage;
using fixtures::Image;
using fixtures::OddImage;

constexpr const char* kVendorKey = "Software\\Tovra Software";

using Bytes = std::vector<std::uint8_t>;

struct RawValue {
  DWORD type;
  Bytes data;
};

bool KeyExists(const char* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

void PlantRaw(DWORD type, const void* data, std::size_t size, const char* name = ConfigValueName) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, ConfigKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const LONG status = RegSetValueExA(key, name, 0, type,
                                     static_cast<const BYTE*>(data), static_cast<DWORD>(size));
  RegCloseKey(key);
  ASSERT_EQ(status, ERROR_SUCCESS);
}

void PlantRaw(DWORD type, const Bytes& data, const char* name = ConfigValueName) {
  PlantRaw(type, data.data(), data.size(), name);
}

// The settings key's rights replaced by those an SDDL string gives.
bool SetKeyDacl(const char* sddl) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, ConfigKeyPath, 0, WRITE_DAC, &key) != ERROR_SUCCESS) return false;
  PSECURITY_DESCRIPTOR sd = nullptr;
  const bool ok = ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &sd, nullptr) &&
                  RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd) == ERROR_SUCCESS;
  LocalFree(sd);
  RegCloseKey(key);
  return ok;
}

// A text value of the given length as the ANSI calls see it (the system
// keeps text as UTF-16 and converts on the way in and out).
void PlantText(DWORD type, std::size_t bytes) {
  std::string text(bytes - 1, 'A');  // and the terminating zero
  PlantRaw(type, text.c_str(), bytes);
}

std::optional<RawValue> ReadRaw(const char* name = ConfigValueName) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, ConfigKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  RawValue value{REG_NONE, Bytes(4096)};
  DWORD size = static_cast<DWORD>(value.data.size());
  const LONG status =
      RegQueryValueExA(key, name, nullptr, &value.type, value.data.data(), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return std::nullopt;
  value.data.resize(size);
  return value;
}

Bytes BytesOf(const Image& image) { return Bytes(image.begin(), image.end()); }

Bytes ConfigBytes() {
  Bytes bytes(ConfigurationSize);
  std::memcpy(bytes.data(), &Config, ConfigurationSize);
  return bytes;
}

void LoadFromRegistry() {
  TRegistryStore registry(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
  LoadConfiguration(registry);
}

void SaveToRegistry() {
  TRegistryStore registry(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
  SaveConfiguration(registry);
}

class RegistryStore : public ::testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  static void Clean() {
    SetKeyDacl("D:(A;OICI;KA;;;WD)");  // a test may have locked it
    RegDeleteTreeA(HKEY_CURRENT_USER, kVendorKey);
    RegDeleteKeyA(HKEY_CURRENT_USER, kVendorKey);
    ASSERT_FALSE(KeyExists(kVendorKey));
    ResetConfiguration();
    MonitorsWay = defaults::Monitors;
  }
};

TEST_F(RegistryStore, MissingKeyKeepsDefaultsAndCreatesNothing) {
  LoadFromRegistry();
  EXPECT_EQ(ConfigBytes(), BytesOf(DefaultImage()));
  EXPECT_FALSE(KeyExists(kVendorKey)) << "a load must not create the key path";
}

TEST_F(RegistryStore, MissingValueKeepsDefaults) {
  PlantRaw(REG_BINARY, BytesOf(OddImage()));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, ConfigKeyPath, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueA(key, ConfigValueName), ERROR_SUCCESS);
  RegCloseKey(key);
  LoadFromRegistry();
  EXPECT_EQ(ConfigBytes(), BytesOf(DefaultImage()));
}

TEST_F(RegistryStore, WrongSizeIsIgnoredAsAWholeAndLeftInPlace) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{80}, ConfigurationSize - 1,
                                 ConfigurationSize + 1, std::size_t{1000}}) {
    SCOPED_TRACE("stored size " + std::to_string(size));
    ResetConfiguration();
    Bytes stored(size, 0x11);
    PlantRaw(REG_BINARY, stored);
    LoadFromRegistry();
    EXPECT_EQ(ConfigBytes(), BytesOf(DefaultImage()));
    const std::optional<RawValue> after = ReadRaw();
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->data, stored) << "a load neither deletes nor repairs the value";
  }
}

TEST_F(RegistryStore, ExactSizeIsTakenByteForByteWhateverItsBinaryType) {
  const Bytes odd = BytesOf(OddImage());
  for (const DWORD type : {DWORD{REG_BINARY}, DWORD{REG_NONE}, DWORD{REG_DWORD}, DWORD{0x1234}}) {
    SCOPED_TRACE("value type " + std::to_string(type));
    ResetConfiguration();
    PlantRaw(type, odd);
    LoadFromRegistry();
    EXPECT_EQ(ConfigBytes(), odd);
  }
  // Out-of-range contents reach Config unchanged; only the bounded view differs.
  EXPECT_EQ(Config.XCount, 0);
  EXPECT_EQ(Config.GridType, 9);
  EXPECT_EQ(Bounded(Config).XCount, limits::CountMin);
}

TEST_F(RegistryStore, ExactSizeTextValueThrowsAndLeavesConfigUntouched) {
  for (const DWORD type : {DWORD{REG_SZ}, DWORD{REG_EXPAND_SZ}}) {
    SCOPED_TRACE("value type " + std::to_string(type));
    PlantText(type, ConfigurationSize);
    {
      classlib::TRegistry probe(HKEY_CURRENT_USER, KEY_READ);
      ASSERT_TRUE(probe.OpenKey(ConfigKeyPath, false));
      ASSERT_EQ(probe.GetDataSize(ConfigValueName), static_cast<int>(ConfigurationSize))
          << "the planted text must look like a record by its size";
    }
    std::memcpy(&Config, OddImage().data(), ConfigurationSize);  // anything but the defaults
    try {
      LoadFromRegistry();
      ADD_FAILURE() << "a text value must not load";
    } catch (const EStoreError& e) {
      EXPECT_NE(std::string(e.what()).find(ConfigValueName), std::string::npos) << e.what();
    }
    EXPECT_EQ(ConfigBytes(), BytesOf(OddImage()));
  }
}

TEST_F(RegistryStore, SavingTheDefaultsWritesTheDefaultImageAndCreatesThePath) {
  SaveToRegistry();
  const std::optional<RawValue> stored = ReadRaw();
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(stored->data, BytesOf(DefaultImage()));
  // The created keys are kept on disk: only a non-volatile key can have a
  // non-volatile subkey (ERROR_CHILD_MUST_BE_VOLATILE otherwise).
  HKEY child = nullptr;
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(ConfigKeyPath) + "\\Probe").c_str(), 0,
                            nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &child,
                            nullptr),
            ERROR_SUCCESS);
  RegCloseKey(child);
}

TEST_F(RegistryStore, SaveReplacesAValueOfAnyTypeAndSize) {
  PlantText(REG_SZ, 40);
  std::memcpy(&Config, OddImage().data(), ConfigurationSize);
  SaveToRegistry();
  const std::optional<RawValue> stored = ReadRaw();
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(stored->data, BytesOf(OddImage()));
}

TEST_F(RegistryStore, LoadSaveLoadKeepsEveryByte) {
  PlantRaw(REG_BINARY, BytesOf(OddImage()));
  for (int round = 0; round < 3; ++round) {
    ResetConfiguration();
    LoadFromRegistry();
    SaveToRegistry();
  }
  const std::optional<RawValue> stored = ReadRaw();
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->data, BytesOf(OddImage()));
  EXPECT_EQ(ConfigBytes(), BytesOf(OddImage()));
}

TEST_F(RegistryStore, FailedSaveThrowsNamingTheValueAndChangesNothing) {
  PlantRaw(REG_BINARY, BytesOf(DefaultImage()));
  std::memcpy(&Config, OddImage().data(), ConfigurationSize);
  // A read-only accessor opens the key but cannot write to it.
  TRegistryStore readOnly(HKEY_CURRENT_USER, KEY_READ);
  try {
    SaveConfiguration(readOnly);
    ADD_FAILURE() << "a refused write must not pass as success";
  } catch (const EStoreError& e) {
    EXPECT_NE(std::string(e.what()).find(ConfigValueName), std::string::npos) << e.what();
  }
  EXPECT_EQ(readOnly.GetDataSize(ConfigValueName), -1) << "the key is closed after a failure";
  EXPECT_EQ(ReadRaw()->data, BytesOf(DefaultImage()));
  EXPECT_EQ(ConfigBytes(), BytesOf(OddImage()));
}

// --- the Monitors way beside the record ---

TEST_F(RegistryStore, TheMonitorsWayIsTakenOnlyFromADwordOfAKnownCode) {
  struct Case {
    const char* what;
    DWORD type;
    Bytes data;
    TMonitorsWay loaded;
  } const cases[] = {
      {"REG_DWORD 1", REG_DWORD, {1, 0, 0, 0}, TMonitorsWay::Each},
      {"REG_DWORD 2", REG_DWORD, {2, 0, 0, 0}, TMonitorsWay::Across},
      {"REG_DWORD 0", REG_DWORD, {0, 0, 0, 0}, TMonitorsWay::PrimaryOnly},
      {"REG_DWORD 3", REG_DWORD, {3, 0, 0, 0}, TMonitorsWay::PrimaryOnly},
      {"REG_DWORD 0x80000002", REG_DWORD, {2, 0, 0, 0x80}, TMonitorsWay::PrimaryOnly},
      {"REG_DWORD_BIG_ENDIAN 2", REG_DWORD_BIG_ENDIAN, {0, 0, 0, 2}, TMonitorsWay::PrimaryOnly},
      {"REG_BINARY 2", REG_BINARY, {2, 0, 0, 0}, TMonitorsWay::PrimaryOnly},
      {"REG_QWORD 2", REG_QWORD, {2, 0, 0, 0, 0, 0, 0, 0}, TMonitorsWay::PrimaryOnly},
      {"REG_DWORD of 8 bytes", REG_DWORD, {2, 0, 0, 0, 0, 0, 0, 0}, TMonitorsWay::PrimaryOnly},
      {"REG_DWORD of 2 bytes", REG_DWORD, {2, 0}, TMonitorsWay::PrimaryOnly},
      {"REG_SZ \"2\"", REG_SZ, {'2', 0}, TMonitorsWay::PrimaryOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlantRaw(REG_BINARY, BytesOf(OddImage()));
    PlantRaw(c.type, c.data, MonitorsValueName);
    MonitorsWay = c.loaded == TMonitorsWay::Across ? TMonitorsWay::Each : TMonitorsWay::Across;
    ResetConfiguration();
    LoadFromRegistry();
    EXPECT_EQ(MonitorsWay, c.loaded);
    EXPECT_EQ(ConfigBytes(), BytesOf(OddImage()));
    const std::optional<RawValue> after = ReadRaw(MonitorsValueName);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->type, c.type) << "a load repairs nothing";
  }
}

// A key nobody may read (an administrator's lock): the defaults, quietly,
// for the record and the way alike; a text record that raises leaves the
// way it stands beside read.
TEST_F(RegistryStore, ALockedKeyOrAnUnreadableRecordGivesTheMonitorsWayQuietly) {
  PlantRaw(REG_BINARY, BytesOf(OddImage()));
  PlantRaw(REG_DWORD, Bytes{2, 0, 0, 0}, MonitorsValueName);
  ASSERT_TRUE(SetKeyDacl("D:P(A;;WD;;;WD)"));  // everyone may change the rights, and nothing else
  ASSERT_FALSE(KeyExists(ConfigKeyPath)) << "the key must refuse to be read";
  MonitorsWay = TMonitorsWay::Each;
  EXPECT_NO_THROW(LoadFromRegistry());
  EXPECT_EQ(MonitorsWay, TMonitorsWay::PrimaryOnly);
  EXPECT_EQ(ConfigBytes(), BytesOf(DefaultImage()));

  ASSERT_TRUE(SetKeyDacl("D:(A;OICI;KA;;;WD)"));
  PlantText(REG_SZ, ConfigurationSize);
  EXPECT_THROW(LoadFromRegistry(), EStoreError);
  EXPECT_EQ(MonitorsWay, TMonitorsWay::Across);
}

TEST_F(RegistryStore, SaveWritesTheMonitorsWayAsADwordReplacingAnyValue) {
  PlantText(REG_SZ, 40);
  PlantRaw(REG_BINARY, Bytes(9, 0x33), MonitorsValueName);
  MonitorsWay = TMonitorsWay::Across;
  SaveToRegistry();
  const std::optional<RawValue> stored = ReadRaw(MonitorsValueName);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(stored->data, (Bytes{2, 0, 0, 0}));
  EXPECT_EQ(ReadRaw()->data, BytesOf(DefaultImage()));
  MonitorsWay = defaults::Monitors;
  LoadFromRegistry();
  EXPECT_EQ(MonitorsWay, TMonitorsWay::Across);
}

// The wrapper on its own: what LoadConfiguration and SaveConfiguration rely on.
TEST_F(RegistryStore, WrapperKeepsOneKeyOpenAtATime) {
  PlantRaw(REG_BINARY, Bytes(12, 0x22));
  classlib::TRegistry registry(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
  EXPECT_EQ(registry.GetDataSize(ConfigValueName), -1) << "no key open yet";

  ASSERT_TRUE(registry.OpenKey(ConfigKeyPath, false));
  EXPECT_EQ(registry.GetDataSize(ConfigValueName), 12);
  EXPECT_EQ(registry.GetDataSize("NoSuchValue"), -1);

  // A failed open must not leave the earlier key in use.
  EXPECT_FALSE(registry.OpenKey("Software\\Tovra Software\\No Such Key", false));
  EXPECT_EQ(registry.GetDataSize(ConfigValueName), -1);
  EXPECT_FALSE(KeyExists("Software\\Tovra Software\\No Such Key"));

  // Reopening another key reads that key.
  ASSERT_TRUE(registry.OpenKey(kVendorKey, false));
  EXPECT_EQ(registry.GetDataSize(ConfigValueName), -1);
  ASSERT_TRUE(registry.OpenKey(ConfigKeyPath, false));
  EXPECT_EQ(registry.GetDataSize(ConfigValueName), 12);

  registry.CloseKey();
  EXPECT_EQ(registry.GetDataSize(ConfigValueName), -1);
  registry.CloseKey();  // closing twice is harmless
}

TEST_F(RegistryStore, WrapperErrorsNameTheValue) {
  PlantText(REG_SZ, 20);
  classlib::TRegistry registry(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
  std::uint8_t buffer[8] = {};
  const auto expectNamed = [](auto&& call, const std::string& name) {
    try {
      call();
      ADD_FAILURE() << "expected an ERegistryException";
    } catch (const classlib::ERegistryException& e) {
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
  };
  // No key open.
  expectNamed([&] { registry.WriteBinaryData("Lonely", buffer, sizeof buffer); }, "Lonely");
  expectNamed([&] { registry.ReadBinaryData("Lonely", buffer, sizeof buffer); }, "Lonely");
  ASSERT_TRUE(registry.OpenKey(ConfigKeyPath, false));
  // Text of any size, a missing value, a size other than the one asked for.
  expectNamed([&] { registry.ReadBinaryData(ConfigValueName, buffer, sizeof buffer); },
              ConfigValueName);
  expectNamed([&] { registry.ReadBinaryData("Missing", buffer, sizeof buffer); }, "Missing");
  registry.WriteBinaryData("Short", buffer, 4);
  expectNamed([&] { registry.ReadBinaryData("Short", buffer, sizeof buffer); }, "Short");
  for (const std::uint8_t b : buffer) EXPECT_EQ(b, 0) << "a failed read leaves the buffer alone";
}

// The system hands out the lowest free handle slot again (Wine and Windows
// both reuse freed slots), so a raw key opened after the wrapper is gone gets
// the same handle value as one opened before it unless the wrapper left a key
// open. (GetProcessHandleCount does not count keys under Wine.)
HKEY ProbeHandle() {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, ConfigKeyPath, 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  return key;
}

TEST_F(RegistryStore, WrapperReleasesItsHandles) {
  PlantRaw(REG_BINARY, BytesOf(DefaultImage()));
  const HKEY before = ProbeHandle();
  const auto expectNoLeak = [&](const char* what) { EXPECT_EQ(ProbeHandle(), before) << what; };
  {
    classlib::TRegistry registry(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
    registry.OpenKey(ConfigKeyPath, false);
    registry.OpenKey(ConfigKeyPath, true);  // reopening closes the earlier key
    registry.CloseKey();
  }
  expectNoLeak("reopening");
  {
    classlib::TRegistry registry(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
    registry.OpenKey(ConfigKeyPath, false);
  }
  expectNoLeak("destroying an accessor with an open key");
  LoadFromRegistry();
  SaveToRegistry();
  expectNoLeak("load and save");
  {
    TRegistryStore readOnly(HKEY_CURRENT_USER, KEY_READ);
    EXPECT_THROW(SaveConfiguration(readOnly), EStoreError);
  }
  expectNoLeak("a failed save");
}

}  // namespace
}  // namespace quindle
