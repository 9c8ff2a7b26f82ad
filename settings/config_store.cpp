#include "settings/config_store.h"

#include <cstring>

namespace quindle {

namespace {

// Closes the key however the operation ends.
struct TKeyCloser {
  TValueStore& store;
  ~TKeyCloser() { store.CloseKey(); }
};

}  // namespace

void LoadConfiguration(TValueStore& store) {
  TKeyCloser closer{store};
  store.OpenKey(ConfigKeyPath, false);  // a missing key shows as a missing value
  const std::optional<std::uint32_t> monitors = store.ReadNumber(MonitorsValueName);
  MonitorsWay = monitors ? MonitorsWayOf(*monitors) : defaults::Monitors;
  const std::optional<std::uint32_t> onBattery = store.ReadNumber(OnBatteryValueName);
  OnBatteryChoice = onBattery ? OnBatteryOf(*onBattery) : defaults::OnBattery;
  if (store.GetDataSize(ConfigValueName) != static_cast<int>(ConfigurationSize)) return;
  // Read into a copy: a failed read must not leave Config half written.
  TConfiguration loaded;
  store.ReadBinaryData(ConfigValueName, &loaded, sizeof loaded);
  std::memcpy(&Config, &loaded, sizeof Config);
}

void SaveConfiguration(TValueStore& store) {
  TKeyCloser closer{store};
  store.OpenKey(ConfigKeyPath, true);  // a failure shows in the write
  store.WriteBinaryData(ConfigValueName, &Config, sizeof Config);
  store.WriteNumber(MonitorsValueName, static_cast<std::uint32_t>(MonitorsWay));
  store.WriteNumber(OnBatteryValueName, static_cast<std::uint32_t>(OnBatteryChoice));
}

}  // namespace quindle
