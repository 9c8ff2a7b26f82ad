#include "host/cmdline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quindle {
namespace {

using Args = std::vector<std::string>;

TEST(SplitCommandLine, SeparatesQuotesAndControlCharacters) {
  struct Case {
    std::string text;
    Args expected;
  } const cases[] = {
      {"", {}},
      {"   \t  ", {}},
      {"/s", {"/s"}},
      {"  /p   1234  ", {"/p", "1234"}},
      {"/p\t1234", {"/p", "1234"}},
      {"/p\r\n1234\x01x", {"/p", "1234", "x"}},       // every byte <= ' ' separates
      {"\"/p\" \"1234\"", {"/p", "1234"}},
      {"a\"b c\"d e", {"ab cd", "e"}},                 // a quoted stretch joins its neighbours
      {"\"a\tb\"", {"a\tb"}},
      {"\"\" /s", {"", "/s"}},                         // an empty quoted argument exists
      {"/c \"unterminated  rest", {"/c", "unterminated  rest"}},
      {"C:\\dir\\ \"x\"", {"C:\\dir\\", "x"}},         // backslash is no escape
      {"\xE9t\xE9 /s", {"\xE9t\xE9", "/s"}},           // high bytes are characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text: [" + c.text + "]");
    EXPECT_EQ(SplitCommandLine(c.text), c.expected);
  }
}

TEST(DecodeCommandLine, ModeTable) {
  constexpr auto Setup = TSaverMode::Setup;
  constexpr auto Full = TSaverMode::FullScreen;
  constexpr auto Preview = TSaverMode::Preview;
  struct Case {
    std::string text;  // what follows the program name
    TSaverMode mode;
    std::string letter;
    bool valid;
    std::int32_t parent;
  } const cases[] = {
      {"", Setup, "", false, 0},
      {"  \t ", Setup, "", false, 0},
      {"/c", Setup, "C", false, 0},
      {"/C", Setup, "C", false, 0},
      {"-c", Setup, "C", false, 0},
      {"/c:1234", Setup, "C", false, 0},
      {"xc", Setup, "C", false, 0},                  // the first character is ignored
      {"/c 1234 /p", Setup, "C", false, 0},          // later arguments ignored
      {"/s", Full, "S", false, 0},
      {"/S", Full, "S", false, 0},
      {"/a", Full, "A", false, 0},
      {"/x", Full, "X", false, 0},
      {"s", Full, "", false, 0},                     // shorter than two characters
      {"\"\" /c", Full, "", false, 0},               // only the first argument selects
      {"/s /p 1234", Full, "S", false, 0},
      {"/1", Full, "1", false, 0},
      {"/\xE7", Full, "\xE7", false, 0},             // only ASCII letters are upper-cased
      {"/p", Full, "P", false, 0},                   // preview needs the second argument
      {"/p:1234", Full, "P", false, 0},              // the handle is never in the switch
      {"/p 1234", Preview, "P", true, 1234},
      {"/P 1234", Preview, "P", true, 1234},
      {"-p 1234", Preview, "P", true, 1234},
      {"/P 1234 /s 99", Preview, "P", true, 1234},   // a third argument is ignored
      {"/p\t\t65538", Preview, "P", true, 65538},
      {"\"/p\" \"1234\"", Preview, "P", true, 1234},
      {"/p 2147483647", Preview, "P", true, INT32_MAX},
      {"/p abc", Preview, "P", false, 0},
      {"/p \"\"", Preview, "P", false, 0},
      {"/p 0", Preview, "P", false, 0},
      {"/p -5", Preview, "P", false, 0},
      {"/p 99999999999", Preview, "P", false, 0},    // beyond 32 bits
      {"/p 0x1A2B", Preview, "P", false, 0},         // the host writes decimal
      {"/p 12abc", Preview, "P", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("command line: [" + c.text + "]");
    const TCommandLine decoded = DecodeCommandLine(SplitCommandLine(c.text));
    EXPECT_EQ(decoded.Mode, c.mode);
    EXPECT_EQ(decoded.SwitchLetter, c.letter);
    EXPECT_EQ(decoded.PreviewParentValid, c.valid);
    EXPECT_EQ(decoded.PreviewParent, c.parent);
  }
}

}  // namespace
}  // namespace quindle
