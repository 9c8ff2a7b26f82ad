#include "settings/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace quindle {

namespace {

#ifdef _WIN32
// The C runtime's descriptors. No open on Windows waits: a folder's fails,
// a pipe's answers at once, a device (NUL, CON) opens without reading.
using TStat = struct _stat64;
int OpenForReading(const char* path) { return _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT); }
int StatOf(int fd, TStat& info) { return _fstat64(fd, &info); }
int StatPath(const char* path, TStat& info) { return _stat64(path, &info); }
int ReadSome(int fd, char* into, std::size_t size) { return _read(fd, into, static_cast<unsigned>(size)); }
int Close(int fd) { return _close(fd); }
bool IsFolder(const TStat& info) { return (info.st_mode & _S_IFMT) == _S_IFDIR; }
bool IsRegular(const TStat& info) { return (info.st_mode & _S_IFMT) == _S_IFREG; }
#else
using TStat = struct stat;
// Without waiting: a FIFO's open would wait for a writer, a terminal's for
// its carrier.
int OpenForReading(const char* path) { return open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); }
int StatOf(int fd, TStat& info) { return fstat(fd, &info); }
int StatPath(const char*, TStat&) { return -1; }  // a folder opens on POSIX: fstat tells
ssize_t ReadSome(int fd, char* into, std::size_t size) { return read(fd, into, size); }
int Close(int fd) { return close(fd); }
bool IsFolder(const TStat& info) { return S_ISDIR(info.st_mode); }
bool IsRegular(const TStat& info) { return S_ISREG(info.st_mode); }
#endif

std::string CannotRead(const std::string& path, int error) {
  return "cannot read the settings record " + path + ": " + std::strerror(error);
}

std::string Folder(const std::string& path) { return path + " is a folder, not a settings record"; }

}  // namespace

bool ReadRecordFile(const std::string& path, TConfiguration& record, std::string& error) {
  const int fd = OpenForReading(path.c_str());
  if (fd < 0) {
    const int why = errno;
    TStat info = {};
    error = StatPath(path.c_str(), info) == 0 && IsFolder(info) ? Folder(path) : CannotRead(path, why);
    return false;
  }
  TStat info = {};
  if (StatOf(fd, info) != 0) {
    error = CannotRead(path, errno);
    Close(fd);
    return false;
  }
  if (!IsRegular(info)) {
    error = IsFolder(info) ? Folder(path) : path + " is not a regular file, so not a settings record";
    Close(fd);
    return false;
  }
  // One byte more than a record, to tell a longer file without reading it all.
  std::vector<char> bytes(ConfigurationSize + 1);
  std::size_t size = 0;
  for (;;) {
    const auto n = ReadSome(fd, bytes.data() + size, bytes.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = CannotRead(path, errno);
      Close(fd);
      return false;
    }
    size += static_cast<std::size_t>(n);
    if (n == 0 || size == bytes.size()) break;
  }
  Close(fd);
  if (size != ConfigurationSize) {
    error = path + ": a settings record is " + std::to_string(ConfigurationSize) + " bytes, this file has " +
            (size > ConfigurationSize ? "more" : std::to_string(size));
    return false;
  }
  std::memcpy(&record, bytes.data(), ConfigurationSize);
  return true;
}

}  // namespace quindle
