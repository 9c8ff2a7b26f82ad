// The settings record read from a file, on the file system of the system it
// runs on (natively, and under Wine for the Windows build): the image taken
// whole, and every file that is no record refused with one line, the
// record untouched, without a read or a wait.
#include "settings/record_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#ifdef _WIN32
#include <process.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quindle {
namespace {

namespace fs = std::filesystem;

int ProcessId() {
#ifdef _WIN32
  return _getpid();
#else
  return getpid();
#endif
}

class RecordFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("quindle-record-" + std::to_string(ProcessId()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string Write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  fs::path dir;
};

TEST_F(RecordFile, TheImageReplacesTheWholeRecord) {
  TConfiguration stored = DefaultConfiguration();
  stored.XCount = 9;
  stored.FillerY[1] = 0x5A;
  stored.NodeSize = 0.75;
  stored.Reserved[255] = 0xA5;
  const std::string path = Write("ok.rec", std::string(reinterpret_cast<const char*>(&stored), ConfigurationSize));
  TConfiguration record{};
  std::string error;
  ASSERT_TRUE(ReadRecordFile(path, record, error)) << error;
  EXPECT_EQ(std::memcmp(&record, &stored, ConfigurationSize), 0);
}

TEST_F(RecordFile, AnythingButARecordIsOneLineAndLeavesTheRecordAlone) {
  const std::string inside = Write("plain", "x");
  fs::create_directory(dir / "folder");
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {Write("short", std::string(ConfigurationSize - 1, '\x07')), ": a settings record is 336 bytes, this file has 335"},
      {Write("long", std::string(4 * ConfigurationSize, '\x07')), ": a settings record is 336 bytes, this file has more"},
      {Write("empty", ""), ": a settings record is 336 bytes, this file has 0"},
      {(dir / "missing").string(), "cannot read the settings record " + (dir / "missing").string() + ": "},
      {inside + "/under-a-file", "cannot read the settings record " + inside + "/under-a-file: "},
      {(dir / "folder").string(), (dir / "folder").string() + " is a folder, not a settings record"},
#ifdef _WIN32
      {"NUL", "NUL is not a regular file, so not a settings record"},
#else
      {"/dev/null", "/dev/null is not a regular file, so not a settings record"},
      // Never read: it would give a record of zeros.
      {"/dev/zero", "/dev/zero is not a regular file, so not a settings record"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TConfiguration record = DefaultConfiguration();
    std::string error;
    EXPECT_FALSE(ReadRecordFile(c.path, record, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    const TConfiguration defaults = DefaultConfiguration();
    EXPECT_EQ(std::memcmp(&record, &defaults, ConfigurationSize), 0);
  }
}

#ifndef _WIN32
// A FIFO without a writer: its open would wait for one, for ever, and its
// reads would too; refused at once (a wait here hangs the test).
TEST_F(RecordFile, AFifoIsRefusedWithoutWaitingForAWriter) {
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  TConfiguration record = DefaultConfiguration();
  std::string error;
  EXPECT_FALSE(ReadRecordFile(fifo, record, error));
  EXPECT_EQ(error, fifo + " is not a regular file, so not a settings record");
}
#endif

}  // namespace
}  // namespace quindle
