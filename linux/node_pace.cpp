#include "linux/node_pace.h"

#include "linux/stop_signals.h"

namespace quindle {

void PauseAfterNode(unsigned long microseconds) {
  if (microseconds > 0) SleepUnlessStopped(microseconds);
}

}  // namespace quindle
