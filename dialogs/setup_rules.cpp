#include "dialogs/setup_rules.h"

#include <cmath>

#include "settings/config_record.h"

namespace quindle {

int NodeSizePosition(double nodeSize) {
  // Clamp before converting: a stored value may be anything a double holds
  // (huge, infinite, NaN), and converting such a value to int is undefined.
  const long double hundredths = static_cast<long double>(nodeSize) * 100.0L;
  if (std::isnan(hundredths)) return limits::NodeSizeStepsMin;
  if (hundredths <= limits::NodeSizeStepsMin) return limits::NodeSizeStepsMin;
  if (hundredths >= limits::NodeSizeStepsMax) return limits::NodeSizeStepsMax;
  // Ties to even: the default rounding mode, which nearbyint follows.
  return static_cast<int>(std::nearbyint(hundredths));
}

double NodeSizeOf(int position) { return position / 100.0; }

}  // namespace quindle
