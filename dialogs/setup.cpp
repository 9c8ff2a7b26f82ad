// Placeholder until the dialog itself lands: stores the record so that
// setup mode already does what a user relies on.
#include "dialogs/setup.h"

#include "classlib/registry.h"
#include "settings/config_store.h"

namespace quindle {

void ShowSetup() {
  classlib::TRegistry registry(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
  try {
    SaveConfiguration(registry);
  } catch (const ERegistryException&) {
  }
}

}  // namespace quindle
