// quindle-grow: grows structures in memory with the saver's own generator
// and prints them, node by node with its links; with --image, draws the last
// run offscreen with the saver's own drawing code and writes a BMP file, and
// with --frames, writes its picture every few nodes while it grows.
// Every run takes its random numbers from the one stream in the saver's
// order (the run's choices and camera tilt, then per node the place and the
// node's turn), so the printed structure is the drawn one.
//
// Output, for each run (--runs N: N runs one after another, the random
// stream and the generator's state carried from run to run, as the saver
// grows them):
//   grid G target T diagonal D          the run's resolved values
//   K X Y Z 0xBBGGRR : L1 L2 ...        one line per node: index, position in
//                                       grid units, COLORREF, linked nodes
//   nodes N ended target|noplace        why the run stopped
// then, with --image, one line: FILE WxH nodes N; with --frames DIR, one
// line: DIR frames K every N (K pictures, DIR/frame-00001.bmp and on, the
// last one the finished picture, the same as --image's).
//
// --list-kinds prints the tables of kinds instead, one line per kind:
//   OPTION CODE LABEL                   e.g. "grid 2 6-sided prism": the
//                                       option (without its dashes) that
//                                       takes CODE, and the setup dialog's
//                                       words for the kind
// Exit status: 0 done, 1 the image or a frame could not be made, 2 bad
// command line or settings record (message on stderr, nothing on stdout).
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "offscreen/offscreen.h"
#include "scene/growth.h"
#include "scene/random.h"
#include "scene/run.h"
#include "scene/scene_settings.h"
#include "settings/config_record.h"
#include "settings/kinds.h"
#include "settings/numbers.h"
#include "settings/record_file.h"
#include "tools/grow_image.h"
#include "version.h"

namespace quindle {
namespace {

struct TToolOptions {
  std::string record;                // --record FILE: a stored settings record
  std::optional<int> grid, nodes, links, colorMode, separate, orientation;
  std::optional<int> size[3];        // XCount, YCount, ZCount
  std::optional<double> nodeSize;    // NodeSize, grid units
  std::optional<std::uint64_t> seed; // none: the random source's fixed initial state
  int runs = 1;                      // --runs N
  std::string image;                 // --image FILE.bmp
  std::string frames;                // --frames DIR
  std::optional<int> every;          // --every N: a frame every N nodes (default 1)
  int imageWidth = 1024, imageHeight = 768;
  bool help = false, version = false, listKinds = false;
};

// A whole number in [lo, hi], by the one number rule.
bool ParseInt(const std::string& text, int lo, int hi, int& out) { return ParseWhole(text, lo, hi, out); }

// "A<sep>B[<sep>C]" of whole numbers in [lo, hi].
bool ParseList(const std::string& text, char sep, std::size_t count, int lo, int hi, int* out) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t stop = i + 1 < count ? text.find(sep, start) : text.size();
    if (stop == std::string::npos || !ParseInt(text.substr(start, stop - start), lo, hi, out[i])) return false;
    start = stop + 1;
  }
  return true;
}

using Apply = bool (*)(TToolOptions&, const std::string&);

struct TOptionSpec {
  const char* name;
  const char* value;  // nullptr: the option takes no value
  const char* help;
  Apply apply;
  std::string (*codes)() = nullptr;  // a list setting's codes and kinds, for the help
};

template <std::optional<int> TToolOptions::*field, int lo, int hi>
bool SetInt(TToolOptions& o, const std::string& v) {
  int n;
  if (!ParseInt(v, lo, hi, n)) return false;
  o.*field = n;
  return true;
}

// A stored code of the list: one of its kinds', or its "Random".
template <std::optional<int> TToolOptions::*field, const TKindList& table>
bool SetCode(TToolOptions& o, const std::string& v) {
  int n;
  if (!ParseInt(v, 0, 255, n) || !table.Known(n)) return false;
  o.*field = n;
  return true;
}

// "0 3-sided prism, 1 4-sided prism (cube), ..., 4 Random".
template <const TKindList& table>
std::string CodesOf() {
  std::string text;
  auto add = [&text](int code, const char* label) {
    if (!text.empty()) text += ", ";
    text += std::to_string(code) + " " + ShownLabel(label);
  };
  for (const TKind& row : table) add(row.Code, row.Label);
  if (table.RandomCode >= 0) add(table.RandomCode, RandomLabel);
  return text;
}

// --list-kinds: "OPTION CODE LABEL" for every row of table.
void PrintKinds(const char* option, const TKindList& table) {
  for (const TKind& row : table) std::printf("%s %d %s\n", option, row.Code, ShownLabel(row.Label).c_str());
}

const TOptionSpec Options[] = {
    {"--record", "FILE", "start from a stored settings record (336 bytes) instead of the defaults",
     [](TToolOptions& o, const std::string& v) { o.record = v; return !v.empty(); }},
    {"--grid", "CODE", "grid type:", SetCode<&TToolOptions::grid, GridTypes>, CodesOf<GridTypes>},
    {"--nodes", "CODE", "node shape:", SetCode<&TToolOptions::nodes, NodeShapes>, CodesOf<NodeShapes>},
    {"--links", "CODE", "links:", SetCode<&TToolOptions::links, LinkKinds>, CodesOf<LinkKinds>},
    {"--size", "X,Y,Z", "places along each axis, 3..30 each",
     [](TToolOptions& o, const std::string& v) {
       int n[3];
       if (!ParseList(v, ',', 3, limits::CountMin, limits::CountMax, n)) return false;
       for (int i = 0; i < 3; ++i) o.size[i] = n[i];
       return true;
     }},
    {"--color-mode", "CODE", "node colours:", SetCode<&TToolOptions::colorMode, ColorModes>, CodesOf<ColorModes>},
    {"--node-size", "S", "node size in grid units, 0..1 in hundredths (default 0.2)",
     [](TToolOptions& o, const std::string& v) {
       // Hundredths, as the dialog's track bar steps: 0, 0.01, ..., 1.
       double s = 0;
       if (!ParseDecimal(v, 0.0, 1.0, s)) return false;
       const double steps = s * 100.0;
       if (std::fabs(steps - std::round(steps)) > 1e-9) return false;
       o.nodeSize = std::round(steps) / 100.0;
       return true;
     }},
    {"--separate", "0|1", "separated groups off or on", SetInt<&TToolOptions::separate, 0, 1>},
    {"--random-orientation", "0|1", "every node turned at random off or on", SetInt<&TToolOptions::orientation, 0, 1>},
    {"--seed", "N", "seed the random source with N (default: its fixed initial state)",
     [](TToolOptions& o, const std::string& v) {
       std::uint64_t n = 0;
       if (!ParseWhole(v, n)) return false;
       o.seed = n;
       return true;
     }},
    {"--runs", "N", "grow N structures one after another, as the saver does (default 1)",
     [](TToolOptions& o, const std::string& v) { return ParseInt(v, 1, 1000000, o.runs); }},
    {"--image", "FILE.bmp", "also draw the last run offscreen and write it as a BMP file",
     [](TToolOptions& o, const std::string& v) { o.image = v; return !v.empty(); }},
    {"--frames", "DIR", "also write the last run's picture every N nodes as it grows, the finished one last, "
     "as DIR/frame-00001.bmp and on (DIR: made if missing, no frames in it yet)",
     [](TToolOptions& o, const std::string& v) { o.frames = v; return !v.empty(); }},
    {"--every", "N", "with --frames: a frame every N nodes, 1..30000 (default 1)",
     SetInt<&TToolOptions::every, 1, 30000>},
    {"--image-size", "WxH", "size of the image and the frames in pixels, at least 1 each (default 1024x768)",
     [](TToolOptions& o, const std::string& v) {
       int n[2];
       if (!ParseList(v, 'x', 2, 1, TOffscreenSurface::MaxSide, n)) return false;
       o.imageWidth = n[0];
       o.imageHeight = n[1];
       return true;
     }},
    {"--list-kinds", nullptr, "print every kind of grid, node, link and colour mode (OPTION CODE LABEL) and exit",
     [](TToolOptions& o, const std::string&) { return o.listKinds = true; }},
    {"--version", nullptr, "print the version and exit", [](TToolOptions& o, const std::string&) { return o.version = true; }},
    {"--help", nullptr, "print this help and exit", [](TToolOptions& o, const std::string&) { return o.help = true; }},
};

void PrintHelp() {
  std::printf(
      "usage: quindle-grow [options]\n"
      "Grows structures with the saver's generator and prints each run's values,\n"
      "one line per node (index x y z 0xBBGGRR : linked nodes) and how the run ended.\n\n");
  for (const TOptionSpec& o : Options) {
    std::string left = std::string(o.name) + (o.value ? std::string(" ") + o.value : "");
    const std::string help = o.help + (o.codes ? " " + o.codes() : std::string());
    std::printf("  %-22s %s\n", left.c_str(), help.c_str());
  }
  std::printf("\nThe largest image side is %d pixels.\n", TOffscreenSurface::MaxSide);
}

// Reads the command line into options; false with a message on a fault.
bool ParseArguments(int argc, char** argv, TToolOptions& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const TOptionSpec* spec = nullptr;
    for (const TOptionSpec& o : Options)
      if (arg == o.name) spec = &o;
    if (!spec) {
      error = "unknown option " + arg;
      return false;
    }
    std::string value;
    if (spec->value) {
      if (i + 1 >= argc) {
        error = arg + " needs a value (" + spec->value + ")";
        return false;
      }
      value = argv[++i];
    }
    if (!spec->apply(options, value)) {
      error = "bad value for " + arg + ": '" + value + "' (expected " + spec->value + ")";
      return false;
    }
  }
  return true;
}

// Config from the defaults or the record file, then the overrides.
bool LoadSettings(const TToolOptions& o, std::string& error) {
  ResetConfiguration();
  if (!o.record.empty() && !ReadRecordFile(o.record, Config, error)) return false;
  if (o.grid) Config.GridType = static_cast<std::uint8_t>(*o.grid);
  if (o.nodes) Config.NodesType = static_cast<std::uint8_t>(*o.nodes);
  if (o.links) Config.LinksType = static_cast<std::uint8_t>(*o.links);
  if (o.size[0]) Config.XCount = static_cast<std::uint8_t>(*o.size[0]);
  if (o.size[1]) Config.YCount = static_cast<std::uint8_t>(*o.size[1]);
  if (o.size[2]) Config.ZCount = static_cast<std::uint8_t>(*o.size[2]);
  if (o.colorMode) Config.ColorMode = static_cast<std::uint8_t>(*o.colorMode);
  if (o.nodeSize) Config.NodeSize = *o.nodeSize;
  if (o.separate) Config.SeparateGroups = static_cast<std::uint8_t>(*o.separate);
  if (o.orientation) Config.RandomOrientation = static_cast<std::uint8_t>(*o.orientation);
  return true;
}

void PrintRunHeader(const TRunValues& run) {
  std::printf("grid %d target %d diagonal %.5f\n", run.RunGridType, run.TargetCount, run.Diagonal);
}

// The newest node's line, newline included.
std::string NodeLine(const TGrowth& growth) {
  const TNode& n = growth.Newest();
  char head[96];
  std::snprintf(head, sizeof head, "%d %.5f %.5f %.5f 0x%06" PRIX32 " :", growth.NodeCount(), n.X, n.Y, n.Z, n.Color);
  std::string line = head;
  for (const std::int32_t k : growth.Neighbours()) line += " " + std::to_string(k);
  return line + "\n";
}

void PrintNewestNode(const TGrowth& growth) { std::fputs(NodeLine(growth).c_str(), stdout); }

// A run stops at its target or at the first call that finds no place.
void PrintRunEnd(const TGrowth& growth, int targetCount) {
  std::printf("nodes %d ended %s\n", growth.NodeCount(), growth.NodeCount() == targetCount ? "target" : "noplace");
}

void PrintRun(TGrowth& growth, const TSceneSettings& settings) {
  const TRunValues run = BeginRun(growth, settings);
  PrintRunHeader(run);
  TTurn turn{};
  while (growth.NodeCount() < run.TargetCount && GrowNextNode(growth, settings, turn)) PrintNewestNode(growth);
  PrintRunEnd(growth, run.TargetCount);
}

int Fail(const std::string& message, int status = 2) {
  std::fflush(stdout);
  std::fprintf(stderr, "quindle-grow: %s\n", message.c_str());
  return status;
}

int Run(int argc, char** argv) {
  TToolOptions options;
  std::string error;
  if (!ParseArguments(argc, argv, options, error)) return Fail(error + " (see --help)");
  if (options.every && options.frames.empty()) return Fail("--every needs --frames (see --help)");
  if (options.help) {
    PrintHelp();
    return 0;
  }
  if (options.version) {
    std::printf("quindle-grow %s (%s)\n", QUINDLE_VERSION, QUINDLE_RELEASE_DATE);
    return 0;
  }
  if (options.listKinds) {
    PrintKinds("grid", GridTypes);
    PrintKinds("nodes", NodeShapes);
    PrintKinds("links", LinkKinds);
    PrintKinds("color-mode", ColorModes);
    return 0;
  }
  if (!LoadSettings(options, error)) return Fail(error);
  if (options.seed) RandomSeed(*options.seed);
  const TSceneSettings settings = Bounded(Config);
  TGrowth growth;
  const bool drawn = !options.image.empty() || !options.frames.empty();
  const int printed = drawn ? options.runs - 1 : options.runs;
  for (int run = 0; run < printed; ++run) PrintRun(growth, settings);
  if (drawn) {
    // The last run through the build cycle itself, printed as it is drawn:
    // its nodes are noted as they are drawn, and printed after its values.
    std::vector<std::string> lines;
    TImageOutputs outputs;
    outputs.Image = options.image;
    outputs.FramesDir = options.frames;
    outputs.Every = options.every.value_or(1);
    const TImageRun result = RenderRun(outputs, options.imageWidth, options.imageHeight, growth, settings,
                                       [&] { lines.push_back(NodeLine(growth)); });
    if (!result.Error.empty()) return Fail(result.Error, 1);
    PrintRunHeader(result.Run);
    for (const std::string& line : lines) std::fputs(line.c_str(), stdout);
    PrintRunEnd(growth, result.Run.TargetCount);
    if (!options.image.empty())
      std::printf("%s %dx%d nodes %d\n", options.image.c_str(), options.imageWidth, options.imageHeight,
                  growth.NodeCount());
    if (!options.frames.empty())
      std::printf("%s frames %d every %d\n", options.frames.c_str(), result.Frames, outputs.Every);
  }
  return 0;
}

}  // namespace
}  // namespace quindle

int main(int argc, char** argv) { return quindle::Run(argc, argv); }
