// What the fuzz targets share: a failed check that names what failed, a
// reader of the input's bytes, and the settings record loaded from input
// bytes the way the program loads it (LoadConfiguration over a store that
// holds the bytes as the stored value). No windows.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "settings/config_record.h"
#include "settings/config_store.h"

namespace quindle::fuzz {

// A property that does not hold: the message on stderr, then abort, which
// libFuzzer reports as a crash and keeps the input of.
[[noreturn]] inline void Fail(const char* file, int line, const char* condition, const std::string& detail) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n%s\n", file, line, condition, detail.c_str());
  std::abort();
}

#define FUZZ_CHECK(condition, detail)                                              \
  do {                                                                              \
    if (!(condition)) ::quindle::fuzz::Fail(__FILE__, __LINE__, #condition, (detail)); \
  } while (false)

// The input's bytes taken in order; past the end every byte reads as 0, so
// that any input, however short, means something.
class TBytes {
 public:
  TBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Byte() | Byte() << 8); }
  std::uint64_t U64() {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(Byte()) << (8 * i);
    return v;
  }
  // The next n bytes (fewer at the end of the input).
  std::vector<std::uint8_t> Take(std::size_t n) {
    const std::size_t count = n < size_ - at_ ? n : size_ - at_;
    std::vector<std::uint8_t> out(data_ + at_, data_ + at_ + count);
    at_ += count;
    return out;
  }
  std::size_t Left() const { return size_ - at_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A store of one value under the program's key, as the registry would hold
// what the input says is stored: binary data of any size.
class TOneValueStore : public TValueStore {
 public:
  explicit TOneValueStore(std::vector<std::uint8_t> value) : value_(std::move(value)) {}
  bool OpenKey(const std::string& path, bool) override {
    open_ = path == ConfigKeyPath;
    return open_;
  }
  int GetDataSize(const std::string& name) override {
    return open_ && name == ConfigValueName ? static_cast<int>(value_.size()) : -1;
  }
  void ReadBinaryData(const std::string& name, void* buffer, std::size_t size) override {
    if (!open_ || name != ConfigValueName || size != value_.size()) throw EStoreError("cannot read " + name);
    std::memcpy(buffer, value_.data(), size);
  }
  void WriteBinaryData(const std::string& name, const void*, std::size_t) override {
    throw EStoreError("a load must not write " + name);
  }
  std::optional<std::uint32_t> ReadNumber(const std::string&) override { return std::nullopt; }
  void WriteNumber(const std::string& name, std::uint32_t) override {
    throw EStoreError("a load must not write " + name);
  }
  void CloseKey() override { open_ = false; }

 private:
  std::vector<std::uint8_t> value_;
  bool open_ = false;
};

inline std::vector<std::uint8_t> BytesOf(const TConfiguration& record) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&record);
  return std::vector<std::uint8_t>(p, p + sizeof record);
}

// Config as the program has it after start-up when value is what the
// registry holds: the default image, replaced by value when it has exactly
// 336 bytes. Checks that the load took such a value byte for byte and left
// the defaults for any other size.
inline TConfiguration LoadStored(const std::vector<std::uint8_t>& value) {
  ResetConfiguration();
  TOneValueStore store(value);
  LoadConfiguration(store);
  const std::vector<std::uint8_t> loaded = BytesOf(Config);
  if (value.size() == ConfigurationSize) {
    FUZZ_CHECK(loaded == value, "a stored record of 336 bytes is loaded byte for byte");
  } else {
    FUZZ_CHECK(loaded == BytesOf(DefaultConfiguration()), "a stored value of another size leaves the defaults");
  }
  return Config;
}

}  // namespace quindle::fuzz
