// The command line from any bytes, as the entry routine takes it: the
// program name skipped (ArgumentsAfterProgramName), the arguments split
// (SplitCommandLine) and decoded (DecodeCommandLine, and the one number rule
// that reads its handle: ParseWhole), with the
// properties each promises:
//  - what follows the program name is a suffix of the line that starts
//    with no blank, after the name (quoted or not) and its blanks;
//  - no argument holds a double quote; quoting every argument and joining
//    them with blanks splits back into the same arguments; a text without
//    quotes splits at its blanks and control characters;
//  - the mode table: Setup for no argument or "C", Preview for "P" with a
//    second argument, else FullScreen; a preview handle is above 0 exactly
//    when it is valid and 0 otherwise; arguments after the second change
//    nothing;
//  - ParseWhole into 32 bits agrees with a reference reading of optional
//    sign, digits, and the 32-bit range.
// Input: the whole command line, program name included.
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/cmdline.h"
#include "host/program_args.h"
#include "settings/numbers.h"

namespace quindle::fuzz {
namespace {

bool Blank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string Show(const std::string& text) {
  std::string out = "[";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < ' ' || u >= 0x7F) {
      const char* hex = "0123456789ABCDEF";
      out += "\\x";
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;
    }
  }
  return out + "]";
}

std::string Show(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& a : args) out += Show(a) + " ";
  return out;
}

// Optional sign, one or more ASCII digits, nothing else, within the range.
bool ReferenceInt32(const std::string& text, std::int32_t& value) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) i = 1;
  if (i == text.size()) return false;
  for (std::size_t j = i; j < text.size(); ++j)
    if (text[j] < '0' || text[j] > '9') return false;
  std::int64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), magnitude);
  if (error != std::errc() || end != text.data() + text.size()) return false;  // beyond 64 bits
  const std::int64_t v = negative ? -magnitude : magnitude;
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

void CheckParse(const std::string& text) {
  std::int32_t got = 12345, expected = 12345;
  const bool ok = ParseWhole(text, got);
  const bool reference = ReferenceInt32(text, expected);
  FUZZ_CHECK(ok == reference && got == expected, "ParseWhole " + Show(text) + " gave " + std::to_string(ok) + " " +
                                                     std::to_string(got) + ", expected " + std::to_string(reference) +
                                                     " " + std::to_string(expected));
}

void CheckProgramName(const std::string& line, const std::string& rest) {
  FUZZ_CHECK(rest.size() <= line.size() && line.compare(line.size() - rest.size(), rest.size(), rest) == 0,
             "the arguments are the line's end: " + Show(line));
  FUZZ_CHECK(rest.empty() || !Blank(rest[0]), "the arguments start after the blanks: " + Show(line));
  const std::string skipped = line.substr(0, line.size() - rest.size());
  std::size_t name = 0;  // where the name ends
  if (!line.empty() && line[0] == '"') {
    const std::size_t close = line.find('"', 1);
    if (close == std::string::npos) {
      FUZZ_CHECK(rest.empty(), "an unclosed quoted name takes the whole line: " + Show(line));
      return;
    }
    name = close + 1;
  } else {
    while (name < line.size() && !Blank(line[name])) ++name;
  }
  FUZZ_CHECK(skipped.size() >= name, "the whole name is skipped: " + Show(line));
  for (std::size_t i = name; i < skipped.size(); ++i)
    FUZZ_CHECK(Blank(skipped[i]), "only blanks are skipped after the name: " + Show(line));
}

void CheckSplit(const std::string& text, const std::vector<std::string>& args) {
  std::string joined;
  bool quotes = false;
  for (const char c : text) quotes = quotes || c == '"';
  std::vector<std::string> words;  // the text split at blanks alone
  std::string word;
  for (const char c : text) {
    if (Blank(c)) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  for (const std::string& a : args) {
    FUZZ_CHECK(a.find('"') == std::string::npos, "no argument keeps a quote: " + Show(text));
    joined += (joined.empty() ? "\"" : " \"") + a + "\"";
  }
  FUZZ_CHECK(SplitCommandLine(joined) == args,
             "quoted and joined, the arguments split back: " + Show(text) + " -> " + Show(args) + " -> " + Show(joined));
  if (!quotes) FUZZ_CHECK(args == words, "without quotes the text splits at its blanks: " + Show(text));
}

void CheckDecode(const std::vector<std::string>& args, const TCommandLine& d) {
  const std::string detail = "arguments " + Show(args);
  FUZZ_CHECK((d.PreviewParent > 0) == d.PreviewParentValid, "a handle is above 0 exactly when valid: " + detail);
  FUZZ_CHECK(d.PreviewParentValid || d.PreviewParent == 0, "an invalid handle is 0: " + detail);
  FUZZ_CHECK(!d.PreviewParentValid || d.Mode == TSaverMode::Preview, "only a preview has a handle: " + detail);
  if (args.empty()) {
    FUZZ_CHECK(d.Mode == TSaverMode::Setup && d.SwitchLetter.empty(), "no argument: setup");
    return;
  }
  std::string letter;
  if (args[0].size() >= 2) {
    char c = args[0][1];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    letter.assign(1, c);
  }
  FUZZ_CHECK(d.SwitchLetter == letter, "the switch letter is the first argument's second byte: " + detail);
  TSaverMode mode = TSaverMode::FullScreen;
  if (letter == "C") mode = TSaverMode::Setup;
  else if (letter == "P" && args.size() >= 2) mode = TSaverMode::Preview;
  FUZZ_CHECK(d.Mode == mode, "the mode table: " + detail);
  if (mode == TSaverMode::Preview) {
    std::int32_t handle = 0;
    const bool valid = ReferenceInt32(args[1], handle) && handle > 0;
    FUZZ_CHECK(d.PreviewParentValid == valid && d.PreviewParent == (valid ? handle : 0),
               "the preview handle is the second argument: " + detail);
  }
  if (args.size() > 2) {
    const TCommandLine firstTwo = DecodeCommandLine({args[0], args[1]});
    FUZZ_CHECK(firstTwo.Mode == d.Mode && firstTwo.SwitchLetter == d.SwitchLetter &&
                   firstTwo.PreviewParent == d.PreviewParent && firstTwo.PreviewParentValid == d.PreviewParentValid,
               "arguments after the second are ignored: " + detail);
  }
}

}  // namespace
}  // namespace quindle::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quindle;
  using namespace quindle::fuzz;
  const std::string line(reinterpret_cast<const char*>(data), size);
  const std::string rest = ArgumentsAfterProgramName(line);
  CheckProgramName(line, rest);
  const std::vector<std::string> args = SplitCommandLine(rest);
  CheckSplit(rest, args);
  CheckDecode(args, DecodeCommandLine(args));
  CheckParse(line);
  for (std::size_t i = 0; i < args.size() && i < 2; ++i) CheckParse(args[i]);
  return 0;
}
