// quindle-grow run as a process: its command-line faults, and its printed
// run against the generator's own run with the same settings.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scene/growth.h"
#include "scene/random.h"
#include "scene/run_values.h"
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

TEST(QuindleGrow, CommandLineFaultsExitTwoWithNothingOnStdout) {
  const std::string shortRecord = TempPath("short.rec");
  std::ofstream(shortRecord, std::ios::binary) << std::string(335, '\0');
  const struct {
    std::string args, message;
  } cases[] = {
      {"--frobnicate", "unknown option --frobnicate"},
      {"--grid", "--grid needs a value"},
      {"--grid 5", "bad value for --grid"},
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
      {"--record /nonexistent/q.rec", "cannot read /nonexistent/q.rec"},
      {"--record '" + shortRecord + "'", "a settings record is 336 bytes, this file has 335"},
      {"--help --bogus", "unknown option --bogus"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = RunTool(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("quindle-grow: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  std::remove(shortRecord.c_str());
}

// The printed run is the generator's run for the same settings and seed.
TEST(QuindleGrow, PrintsTheGeneratorsRun) {
  const Result r = RunTool("--grid 3 --size 4,5,6 --color-mode 2 --separate 1 --seed 12345");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);

  ResetConfiguration();
  ResetGrowth();
  Config.GridType = grid::Chaotic;
  Config.XCount = 4, Config.YCount = 5, Config.ZCount = 6;
  Config.ColorMode = colors::RandomPerNode;
  Config.SeparateGroups = 1;
  RandomSeed(12345);
  BeginRun();
  ASSERT_GE(lines.size(), 2u);
  char header[80];
  std::snprintf(header, sizeof header, "grid 3 target 120 diagonal %.5f", std::sqrt(16.0 + 25.0 + 36.0));
  EXPECT_EQ(lines.front(), header);
  std::size_t i = 1;
  bool placed = true;
  while (NodeCount < TargetCount && (placed = PlaceNextNode())) {
    ASSERT_LT(i, lines.size());
    std::istringstream in(lines[i++]);
    int index;
    double x, y, z;
    std::string color, colon;
    in >> index >> x >> y >> z >> color >> colon;
    EXPECT_EQ(index, NodeCount);
    EXPECT_NEAR(x, Nodes[NodeCount].X, 5e-6);
    EXPECT_NEAR(y, Nodes[NodeCount].Y, 5e-6);
    EXPECT_NEAR(z, Nodes[NodeCount].Z, 5e-6);
    char expected[16];
    std::snprintf(expected, sizeof expected, "0x%06X", static_cast<unsigned>(Nodes[NodeCount].Color));
    EXPECT_EQ(color, expected);
    EXPECT_EQ(colon, ":");
    std::vector<std::int32_t> links;
    for (std::int32_t k; in >> k;) links.push_back(k);
    EXPECT_EQ(links, Neighbours) << "node " << NodeCount;
  }
  ASSERT_EQ(i + 1, lines.size());
  EXPECT_EQ(lines.back(), "nodes " + std::to_string(NodeCount) + (placed ? " ended target" : " ended noplace"));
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

}  // namespace
}  // namespace quindle
