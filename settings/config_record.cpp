#include "settings/config_record.h"

namespace quindle {

namespace {

// The default image as a constant, so that Config holds it from program load
// (constant initialisation: no start-up order in which another unit could
// see Config still zero).
#define QUINDLE_FILLER {defaults::Filler[0], defaults::Filler[1], defaults::Filler[2]}
constexpr TConfiguration kDefaultConfiguration = {
    defaults::XCount,        QUINDLE_FILLER,
    defaults::YCount,        QUINDLE_FILLER,
    defaults::ZCount,        QUINDLE_FILLER,
    defaults::GridType,      QUINDLE_FILLER,
    defaults::NodesType,     QUINDLE_FILLER,
    defaults::LinksType,     QUINDLE_FILLER,
    defaults::ColorMode,     QUINDLE_FILLER,
    defaults::NodeColor,
    defaults::Wireframe,     QUINDLE_FILLER,
    defaults::FlatShading,   QUINDLE_FILLER,
    defaults::DetailLevel,
    defaults::ClearScreen,   QUINDLE_FILLER,
    defaults::SaveWallpaper, QUINDLE_FILLER,
    defaults::IgnoreMouse,   QUINDLE_FILLER,
    defaults::SeparateGroups, QUINDLE_FILLER,
    defaults::RandomOrientation, QUINDLE_FILLER,
    defaults::UseFog,        QUINDLE_FILLER,
    defaults::FogDensity,    QUINDLE_FILLER,
    defaults::NodeSize,
    {},                      // Reserved: all zero
};
#undef QUINDLE_FILLER

}  // namespace

TConfiguration DefaultConfiguration() { return kDefaultConfiguration; }

TConfiguration Config = kDefaultConfiguration;

void ResetConfiguration() { Config = kDefaultConfiguration; }

}  // namespace quindle
