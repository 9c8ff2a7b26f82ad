// quindle-grow run as a process: its command-line faults, its printed run
// against the generator's own run with the same settings, and the frames it
// writes while the drawn run grows.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bmp/bmp_file.h"
#include "scene/growth.h"
#include "scene/random.h"
#include "scene/run.h"
#include "scene/scene_settings.h"
#include "settings/config_record.h"

namespace quindle {
namespace {

struct Result {
  int status;
  std::string out, err;
};

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string TempPath(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/quindle_grow_test_" + std::to_string(::getpid()) + "_" + name;
}

Result RunTool(const std::string& args) {
  const std::string out = TempPath("out"), err = TempPath("err");
  const std::string command =
      "ASAN_OPTIONS=detect_leaks=0 '" QUINDLE_GROW "' " + args + " >'" + out + "' 2>'" + err + "' </dev/null";
  const int raw = std::system(command.c_str());
  Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
  std::remove(out.c_str());
  std::remove(err.c_str());
  return r;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A bad record, like a bad option, is status 2 with one line: a folder, a
// FIFO without a writer (never waited for: the test would hang) and a
// device are refused without a read.
TEST(QuindleGrow, CommandLineFaultsExitTwoWithNothingOnStdout) {
  const std::string shortRecord = TempPath("short.rec"), folder = TempPath("folder"), fifo = TempPath("fifo");
  std::ofstream(shortRecord, std::ios::binary) << std::string(335, '\0');
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string args, message;
  } cases[] = {
      {"--frobnicate", "unknown option --frobnicate"},
      {"--grid", "--grid needs a value"},
      {"--grid 5", "bad value for --grid"},
      {"--grid 256", "bad value for --grid"},
      {"--grid x", "bad value for --grid"},
      {"--size 3,3", "bad value for --size"},
      {"--size 3,31,3", "bad value for --size"},
      {"--size 2,3,3", "bad value for --size"},
      {"--size 3,3,3,3", "bad value for --size"},
      {"--color-mode 4", "bad value for --color-mode"},
      {"--separate 2", "bad value for --separate"},
      {"--seed -1", "bad value for --seed"},
      {"--seed 12abc", "bad value for --seed"},
      {"--image-size 0x768", "bad value for --image-size"},
      {"--image-size 1024", "bad value for --image-size"},
      {"--record", "--record needs a value"},
      {"--record /nonexistent/q.rec", "cannot read the settings record /nonexistent/q.rec: "},
      {"--record '" + shortRecord + "'", "a settings record is 336 bytes, this file has 335"},
      {"--record '" + folder + "'", folder + " is a folder, not a settings record"},
      {"--record '" + fifo + "'", fifo + " is not a regular file, so not a settings record"},
      {"--record /dev/null", "/dev/null is not a regular file, so not a settings record"},
      {"--help --bogus", "unknown option --bogus"},
      {"--nodes 6", "bad value for --nodes"},
      {"--links 4", "bad value for --links"},
      {"--node-size 1.01", "bad value for --node-size"},
      {"--node-size 0.333", "bad value for --node-size"},
      {"--node-size -0.1", "bad value for --node-size"},
      {"--random-orientation 2", "bad value for --random-orientation"},
      {"--frames", "--frames needs a value"},
      {"--every 3", "--every needs --frames"},
      {"--frames d --every 0", "bad value for --every"},
      {"--frames d --every 30001", "bad value for --every"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = RunTool(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("quindle-grow: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  for (const std::string& made : {shortRecord, folder, fifo}) std::remove(made.c_str());
}

// The printed run is the generator's run for the same settings and seed.
TEST(QuindleGrow, PrintsTheGeneratorsRun) {
  const Result r = RunTool("--grid 3 --size 4,5,6 --color-mode 2 --separate 1 --seed 12345");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);

  ResetConfiguration();
  TGrowth growth;
  Config.GridType = grid::Chaotic;
  Config.XCount = 4, Config.YCount = 5, Config.ZCount = 6;
  Config.ColorMode = colors::RandomPerNode;
  Config.SeparateGroups = 1;
  RandomSeed(12345);
  const TSceneSettings settings = Bounded(Config);
  const TRunValues run = BeginRun(growth, settings);
  ASSERT_GE(lines.size(), 2u);
  char header[80];
  std::snprintf(header, sizeof header, "grid 3 target 120 diagonal %.5f", std::sqrt(16.0 + 25.0 + 36.0));
  EXPECT_EQ(lines.front(), header);
  std::size_t i = 1;
  bool placed = true;
  TTurn turn{};
  while (growth.NodeCount() < run.TargetCount && (placed = GrowNextNode(growth, settings, turn))) {
    ASSERT_LT(i, lines.size());
    std::istringstream in(lines[i++]);
    int index;
    double x, y, z;
    std::string color, colon;
    in >> index >> x >> y >> z >> color >> colon;
    const TNode& n = growth.Newest();
    EXPECT_EQ(index, growth.NodeCount());
    EXPECT_NEAR(x, n.X, 5e-6);
    EXPECT_NEAR(y, n.Y, 5e-6);
    EXPECT_NEAR(z, n.Z, 5e-6);
    char expected[16];
    std::snprintf(expected, sizeof expected, "0x%06X", static_cast<unsigned>(n.Color));
    EXPECT_EQ(color, expected);
    EXPECT_EQ(colon, ":");
    std::vector<std::int32_t> links;
    for (std::int32_t k; in >> k;) links.push_back(k);
    EXPECT_EQ(links, growth.Neighbours()) << "node " << growth.NodeCount();
  }
  ASSERT_EQ(i + 1, lines.size());
  EXPECT_EQ(lines.back(),
            "nodes " + std::to_string(growth.NodeCount()) + (placed ? " ended target" : " ended noplace"));
}

// Runs one after another, as the saver grows them: with --image the last
// run is drawn through the build cycle, and what is printed of it is the
// structure drawn, node for node, with every random draw of a run (the
// camera's tilt, each node's turn under random orientation, random kinds).
TEST(QuindleGrow, TheDrawnRunIsThePrintedRunAfterEarlierRuns) {
  const std::string record = TempPath("turned.rec");
  TConfiguration c = DefaultConfiguration();
  c.XCount = 4, c.YCount = 3, c.ZCount = 5;
  c.GridType = grid::Random;
  c.NodesType = nodes::Random;
  c.ColorMode = colors::RandomPerNode;
  c.RandomOrientation = 1;
  c.DetailLevel = 4;
  std::ofstream(record, std::ios::binary).write(reinterpret_cast<const char*>(&c), sizeof c);
  const std::string image = TempPath("last.bmp");
  const std::string common = "--record '" + record + "' --seed 4242 --runs 3";
  const Result printed = RunTool(common);
  const Result drawn = RunTool(common + " --image '" + image + "' --image-size 64x48");
  const Result first = RunTool("--record '" + record + "' --seed 4242");
  std::remove(record.c_str());
  std::remove(image.c_str());
  ASSERT_EQ(printed.status, 0) << printed.err;
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  ASSERT_EQ(first.status, 0) << first.err;

  std::vector<std::string> runs = Lines(printed.out), drawnLines = Lines(drawn.out);
  int ends = 0;
  for (const std::string& line : runs) ends += line.rfind("nodes ", 0) == 0;
  EXPECT_EQ(ends, 3) << "three runs, each with its end line";
  ASSERT_FALSE(drawnLines.empty());
  EXPECT_EQ(drawnLines.back(), image + " 64x48 nodes " + runs.back().substr(6, runs.back().find(' ', 6) - 6));
  drawnLines.pop_back();
  EXPECT_EQ(drawnLines, runs) << "the printed runs, the last one as drawn";
  // The first of the runs is the run a single call grows.
  const std::vector<std::string> single = Lines(first.out);
  ASSERT_LE(single.size(), runs.size());
  EXPECT_TRUE(std::equal(single.begin(), single.end(), runs.begin()));
}

// A record file sets everything; the options override single settings.
// The 6-sided prism at 7 x 15 x 3 offers 222 places for a target of 225.
TEST(QuindleGrow, RecordFileWithOverridesAndARunThatRunsOutOfPlaces) {
  const std::string record = TempPath("q.rec");
  TConfiguration c = DefaultConfiguration();
  c.XCount = 7, c.YCount = 15, c.ZCount = 3;
  c.GridType = grid::Cube;
  std::ofstream(record, std::ios::binary).write(reinterpret_cast<const char*>(&c), sizeof c);
  const Result cube = RunTool("--record '" + record + "'");
  const Result prism = RunTool("--record '" + record + "' --grid 2 --separate 0");
  std::remove(record.c_str());
  ASSERT_EQ(cube.status, 0) << cube.err;
  ASSERT_EQ(prism.status, 0) << prism.err;
  EXPECT_EQ(Lines(cube.out).front(), "grid 1 target 315 diagonal 16.82260");
  EXPECT_EQ(Lines(cube.out).back(), "nodes 315 ended target");
  EXPECT_EQ(Lines(prism.out).front(), "grid 2 target 225 diagonal 16.82260");
  EXPECT_EQ(Lines(prism.out).back(), "nodes 222 ended noplace");
  EXPECT_EQ(Lines(prism.out).size(), 224u);
}

namespace fs = std::filesystem;

// Each option of a single setting draws what a record with that setting
// draws, and something else than the defaults.
TEST(QuindleGrow, SettingOptionsDrawAsTheRecordsFields) {
  const struct {
    std::string option;
    void (*set)(TConfiguration&);
  } cases[] = {
      {"--nodes 4", [](TConfiguration& c) { c.NodesType = nodes::DualCone; }},
      {"--links 1", [](TConfiguration& c) { c.LinksType = links::Wire; }},
      {"--node-size 0.35", [](TConfiguration& c) { c.NodeSize = 0.35; }},
      {"--random-orientation 1 --nodes 2", [](TConfiguration& c) { c.RandomOrientation = 1, c.NodesType = nodes::Cube; }},
  };
  const std::string common = "--grid 1 --size 3,3,3 --seed 5 --image-size 96x72 --image ";
  const std::string plainImage = TempPath("plain.bmp");
  ASSERT_EQ(RunTool(common + "'" + plainImage + "' --nodes 2").status, 0);
  const std::string cubes = Slurp(plainImage);
  ASSERT_EQ(RunTool(common + "'" + plainImage + "'").status, 0);
  const std::string plain = Slurp(plainImage);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    TConfiguration config = DefaultConfiguration();
    c.set(config);
    const std::string record = TempPath("set.rec"), byOption = TempPath("option.bmp"), byRecord = TempPath("record.bmp");
    std::ofstream(record, std::ios::binary).write(reinterpret_cast<const char*>(&config), sizeof config);
    const Result option = RunTool(common + "'" + byOption + "' " + c.option);
    const Result stored = RunTool(common + "'" + byRecord + "' --record '" + record + "'");
    ASSERT_EQ(option.status, 0) << option.err;
    ASSERT_EQ(stored.status, 0) << stored.err;
    EXPECT_EQ(option.out.substr(0, option.out.rfind("\n", option.out.size() - 2)),
              stored.out.substr(0, stored.out.rfind("\n", stored.out.size() - 2)));
    EXPECT_EQ(Slurp(byOption), Slurp(byRecord));
    EXPECT_NE(Slurp(byOption), plain);
    EXPECT_NE(Slurp(byOption), cubes);
    for (const std::string& f : {record, byOption, byRecord}) std::remove(f.c_str());
  }
  std::remove(plainImage.c_str());
}

// The frames of the drawn run: one every N nodes and the finished picture
// last, the same run as printed without them, the last frame the same file
// as --image writes. The cube grid at 4 x 4 x 4 grows exactly 64 nodes;
// the second of two runs is the drawn one.
TEST(QuindleGrow, FramesEveryNNodesAndTheFinishedPictureLast) {
  const std::string common = "--grid 1 --size 4,4,4 --separate 0 --seed 99 --runs 2 --image-size 64x48";
  const Result plain = RunTool(common);
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(Lines(plain.out).back(), "nodes 64 ended target");
  const struct {
    int every, frames;  // 64 nodes: ceil(64 / every) frames
  } cases[] = {{1, 64}, {10, 7}, {16, 4}, {63, 2}, {64, 1}, {500, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE("every " + std::to_string(c.every));
    const fs::path dir = TempPath("frames");
    const std::string image = TempPath("image.bmp");
    fs::remove_all(dir);
    const Result r = RunTool(common + " --frames '" + dir.string() + "' --every " + std::to_string(c.every) +
                             " --image '" + image + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), dir.string() + " frames " + std::to_string(c.frames) + " every " + std::to_string(c.every));
    lines.resize(lines.size() - 2);  // and the --image line
    EXPECT_EQ(lines, Lines(plain.out)) << "the frames change nothing of the run";

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), static_cast<std::size_t>(c.frames));
    EXPECT_EQ(names.front(), "frame-00001.bmp");
    EXPECT_EQ(names.back(), (c.frames < 10 ? "frame-0000" : "frame-000") + std::to_string(c.frames) + ".bmp");
    EXPECT_EQ(Slurp((dir / names.back()).string()), Slurp(image)) << "the last frame is --image's picture";
    // The structure grows from frame to frame: on the black backdrop no
    // lit pixel goes dark again, and the first frame shows less than the
    // last (a node may hide behind others, so two frames may be equal).
    std::vector<int> lit;
    for (const std::string& name : names) {
      TBmpImage frame;
      ASSERT_TRUE(ReadBmpFile((dir / name).string(), frame)) << name;
      EXPECT_EQ(frame.Width, 64);
      EXPECT_EQ(frame.Height, 48);
      int n = 0;
      for (std::size_t i = 0; i < frame.Bgr.size(); i += 3) n += frame.Bgr[i] || frame.Bgr[i + 1] || frame.Bgr[i + 2];
      if (!lit.empty()) {
        EXPECT_GE(n, lit.back()) << name;
      }
      lit.push_back(n);
    }
    EXPECT_GT(lit.back(), 0);
    if (c.frames > 1) {
      EXPECT_LT(lit.front(), lit.back());
    }
    fs::remove_all(dir);
    std::remove(image.c_str());
  }
}

// A folder that already holds frames is refused, its frames left as they
// were: two runs' frames never mix. A folder that cannot be made is named.
TEST(QuindleGrow, FramesNeedAFolderWithoutFrames) {
  const fs::path dir = TempPath("old-frames");
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "frame-00001.bmp") << "earlier";
  const Result taken = RunTool("--size 3,3,3 --image-size 16x16 --frames '" + dir.string() + "'");
  EXPECT_EQ(taken.status, 1);
  EXPECT_NE(taken.err.find("frame-00001.bmp exists"), std::string::npos) << taken.err;
  EXPECT_EQ(Slurp((dir / "frame-00001.bmp").string()), "earlier");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  const std::string underFile = (dir / "frame-00001.bmp" / "sub").string();
  const Result blocked = RunTool("--size 3,3,3 --image-size 16x16 --frames '" + underFile + "'");
  EXPECT_EQ(blocked.status, 1);
  EXPECT_NE(blocked.err.find("cannot make the folder " + underFile), std::string::npos) << blocked.err;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quindle
