#include "host/cmdline.h"

#include <limits>

namespace quindle {

std::vector<std::string> SplitCommandLine(const std::string& text) {
  std::vector<std::string> args;
  std::string current;
  bool inArgument = false;  // a quote alone starts an (empty) argument too
  bool quoted = false;
  for (const char ch : text) {
    // Compared as unsigned: bytes 0x80..0xFF are ANSI letters, not separators.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"') {
      quoted = !quoted;
      inArgument = true;
    } else if (c <= ' ' && !quoted) {
      if (inArgument) args.push_back(current);
      current.clear();
      inArgument = false;
    } else {
      current += ch;
      inArgument = true;
    }
  }
  if (inArgument) args.push_back(current);
  return args;
}

bool ParseInt32(const std::string& text, std::int32_t& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return false;
  // Accumulate the magnitude in 64 bits and stop as soon as it leaves the
  // 32-bit range, so that no number of digits can overflow.
  const long long limit = negative ? -static_cast<long long>(std::numeric_limits<std::int32_t>::min())
                                   : std::numeric_limits<std::int32_t>::max();
  long long magnitude = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > limit) return false;
  }
  value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return true;
}

TCommandLine DecodeCommandLine(const std::vector<std::string>& args) {
  TCommandLine result;
  if (args.empty()) {
    result.Mode = TSaverMode::Setup;
    return result;
  }
  const std::string& first = args[0];
  if (first.size() >= 2) {
    char letter = first[1];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    result.SwitchLetter.assign(1, letter);
  }
  if (result.SwitchLetter == "C") {
    result.Mode = TSaverMode::Setup;
  } else if (result.SwitchLetter == "P" && args.size() >= 2) {
    result.Mode = TSaverMode::Preview;
    std::int32_t handle = 0;
    if (ParseInt32(args[1], handle) && handle > 0) {
      result.PreviewParent = handle;
      result.PreviewParentValid = true;
    }
  } else {
    result.Mode = TSaverMode::FullScreen;
  }
  return result;
}

}  // namespace quindle
