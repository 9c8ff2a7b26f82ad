#include "scene/run_values.h"

namespace quindle {

std::uint8_t RunGridType = 0;
std::uint8_t RunNodesType = 0;
std::uint8_t RunLinksType = 0;
ColorRef RunSingleColor = 0;
ColorRef GroupColor = 0;
std::int32_t TargetCount = 0;
double Diagonal = 0.0;

void ResetRunValues() {
  RunGridType = RunNodesType = RunLinksType = 0;
  RunSingleColor = GroupColor = 0;
  TargetCount = 0;
  Diagonal = 0.0;
}

}  // namespace quindle
