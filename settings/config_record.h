// The settings record: every user setting of the saver in one fixed-layout
// block of 336 bytes, stored as one binary registry value.
//
// The stored form is the record's memory image, little-endian, filler and
// Reserved included; older and newer copies of the program read each other's
// values, so neither the size nor any offset may change. Every one-byte field
// is followed by three filler bytes that nothing reads or writes on its own:
// they travel with the block.
//
// Config holds the stored bytes exactly as loaded (or edited by the setup
// dialog). Nothing in the scene or the saver windows reads Config directly:
// they are handed Bounded(Config) (scene/scene_settings.h), which brings
// every value into a range that the scene can draw without fault, whatever
// a stored value says.
//
// No windows.h here: this builds and is tested natively.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quindle {

// Windows COLORREF, 0x00BBGGRR: red in the low byte.
using ColorRef = std::uint32_t;

struct TConfiguration {
  std::uint8_t XCount;   std::uint8_t FillerX[3];
  std::uint8_t YCount;   std::uint8_t FillerY[3];
  std::uint8_t ZCount;   std::uint8_t FillerZ[3];
  std::uint8_t GridType; std::uint8_t FillerGrid[3];      // 0..3, 4 = random per run
  std::uint8_t NodesType; std::uint8_t FillerNodes[3];    // 0..4, 5 = random per run
  std::uint8_t LinksType; std::uint8_t FillerLinks[3];    // 0..2, 3 = random per run
  std::uint8_t ColorMode; std::uint8_t FillerColorMode[3];
  ColorRef NodeColor;
  std::uint8_t Wireframe;   std::uint8_t FillerWireframe[3];   // boolean, nonzero = on
  std::uint8_t FlatShading; std::uint8_t FillerFlat[3];
  std::int32_t DetailLevel;                                    // quadric slices
  std::uint8_t ClearScreen;   std::uint8_t FillerClear[3];
  std::uint8_t SaveWallpaper; std::uint8_t FillerWallpaper[3];
  std::uint8_t IgnoreMouse;   std::uint8_t FillerMouse[3];
  std::uint8_t SeparateGroups; std::uint8_t FillerGroups[3];
  std::uint8_t RandomOrientation; std::uint8_t FillerOrientation[3];
  std::uint8_t UseFog;     std::uint8_t FillerFog[3];
  std::uint8_t FogDensity; std::uint8_t FillerFogDensity[3];   // percent
  double NodeSize;                                             // grid units
  std::uint8_t Reserved[256];                                  // never interpreted
};

constexpr std::size_t ConfigurationSize = 336;

static_assert(sizeof(TConfiguration) == ConfigurationSize, "stored record is 336 bytes");
static_assert(offsetof(TConfiguration, XCount) == 0);
static_assert(offsetof(TConfiguration, YCount) == 4);
static_assert(offsetof(TConfiguration, ZCount) == 8);
static_assert(offsetof(TConfiguration, GridType) == 12);
static_assert(offsetof(TConfiguration, NodesType) == 16);
static_assert(offsetof(TConfiguration, LinksType) == 20);
static_assert(offsetof(TConfiguration, ColorMode) == 24);
static_assert(offsetof(TConfiguration, NodeColor) == 28);
static_assert(offsetof(TConfiguration, Wireframe) == 32);
static_assert(offsetof(TConfiguration, FlatShading) == 36);
static_assert(offsetof(TConfiguration, DetailLevel) == 40);
static_assert(offsetof(TConfiguration, ClearScreen) == 44);
static_assert(offsetof(TConfiguration, SaveWallpaper) == 48);
static_assert(offsetof(TConfiguration, IgnoreMouse) == 52);
static_assert(offsetof(TConfiguration, SeparateGroups) == 56);
static_assert(offsetof(TConfiguration, RandomOrientation) == 60);
static_assert(offsetof(TConfiguration, UseFog) == 64);
static_assert(offsetof(TConfiguration, FogDensity) == 68);
static_assert(offsetof(TConfiguration, NodeSize) == 72);
static_assert(offsetof(TConfiguration, Reserved) == 80);

// The stored codes of the list settings, frozen: every release has stored
// these values with these meanings. Their words and the order of the setup
// dialog's lists are the lists of settings/kinds.h; what the scene does
// with each, the tables of scene/kinds.h.
namespace grid  { enum : std::uint8_t { ThreeSidedPrism, Cube, SixSidedPrism, Chaotic, Random }; }
namespace nodes { enum : std::uint8_t { None, Sphere, Cube, Cylinder, DualCone, Random }; }
namespace links { enum : std::uint8_t { None, Wire, Cylinder, Random }; }
namespace colors { enum : std::uint8_t { SinglePersistent, SingleRandom, RandomPerNode, RandomPerGroup }; }

// The one declaration of every range and default. The scene's bounding,
// the setup dialog's controls, the table of settings (settings/setting_options.h:
// the Unix hosts' options, a settings page) and the tests all read these.
namespace limits {
constexpr int CountMin = 3, CountMax = 30;           // XCount, YCount, ZCount
constexpr int DetailMin = 3, DetailMax = 200;        // DetailLevel
constexpr int FogDensityMin = 0, FogDensityMax = 100;
constexpr int NodeSizeStepsMin = 0, NodeSizeStepsMax = 100;  // NodeSize in hundredths
}  // namespace limits

namespace defaults {
constexpr std::uint8_t XCount = 15, YCount = 15, ZCount = 15;
constexpr std::uint8_t GridType = grid::SixSidedPrism;
constexpr std::uint8_t NodesType = nodes::Sphere;
constexpr std::uint8_t LinksType = links::Cylinder;
constexpr std::uint8_t ColorMode = colors::RandomPerGroup;
constexpr ColorRef NodeColor = 0x001010FF;  // red 255, green 16, blue 16
constexpr std::uint8_t Wireframe = 0, FlatShading = 0;
constexpr std::int32_t DetailLevel = 30;
constexpr std::uint8_t ClearScreen = 1, SaveWallpaper = 0, IgnoreMouse = 0;
constexpr std::uint8_t SeparateGroups = 1, RandomOrientation = 0, UseFog = 0;
constexpr std::uint8_t FogDensity = 70;
constexpr double NodeSize = 0.2;
// What the filler bytes of the default image hold.
constexpr std::uint8_t Filler[3] = {0x8D, 0x40, 0x00};
}  // namespace defaults

// The default image, byte for byte as every earlier release stored it.
TConfiguration DefaultConfiguration();

// The process-wide record: the default image at program load, then whatever
// LoadConfiguration and the setup dialog put there.
extern TConfiguration Config;

// Resets Config to the default image (start-up state); for tests and tools.
void ResetConfiguration();

}  // namespace quindle
