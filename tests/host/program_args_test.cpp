// The program name is skipped as the C runtime skips it for WinMain.
#include <gtest/gtest.h>

#include "host/program_args.h"

namespace {

TEST(ProgramArgsTest, SkipsTheProgramNameQuotedOrNot) {
  struct Case {
    const char* commandLine;
    const char* arguments;
  };
  const Case cases[] = {
      {"quindle3d.scr /s", "/s"},
      {"C:\\WINDOWS\\quindle3d.scr /p 1234", "/p 1234"},
      {"\"C:\\My Savers\\quindle3d.scr\" /c:5678", "/c:5678"},
      // The system writes the name quoted and the switch straight after.
      {"\"C:\\My Savers\\quindle3d.scr\"/s", "/s"},
      {"quindle3d.scr", ""},
      {"\"C:\\My Savers\\quindle3d.scr\"", ""},
      {"quindle3d.scr \t  /s  x ", "/s  x "},
      {"quindle3d.scr\t/s", "/s"},
      // A quote that is never closed takes the whole line as the name.
      {"\"C:\\My Savers\\quindle3d.scr /s", ""},
      // Quotes inside an unquoted name do not protect blanks.
      {"C:\\a\"b c\"\\q.scr /s", "c\"\\q.scr /s"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(quindle::ArgumentsAfterProgramName(c.commandLine), c.arguments) << c.commandLine;
}

}  // namespace
