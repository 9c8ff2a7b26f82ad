/*
 * Turns raw argument text into a mode in two steps: a one-pass scanner cuts it into words, then
 * the decoder looks at the first two. Neither step reports an error, so malformed text still ends
 * in some mode.
 */
#include "host/cmdline.h"

#include <limits>

#include "settings/numbers.h"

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
      // Only the first separator of a run stores a word; the flag is down for the rest.
      if (inArgument) args.push_back(current);
      current.clear();
      inArgument = false;
    } else {
      current += ch;
      inArgument = true;
    }
  }
  // The last word usually has no separator after it, so it is stored here.
  if (inArgument) args.push_back(current);
  return args;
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
    // Parsed into a local, so a refused number leaves PreviewParent at 0: "/p 0" stays Preview,
    // without a valid parent.
    if (ParseWhole(args[1], std::int32_t{1}, std::numeric_limits<std::int32_t>::max(), handle)) {
      result.PreviewParent = handle;
      result.PreviewParentValid = true;
    }
  } else {
    result.Mode = TSaverMode::FullScreen;
  }
  return result;
}

}  // namespace quindle
