// The screen-saver host's command line: split into arguments, then decoded
// into the one mode the program runs.
//
// The host starts the saver as
//   quindle3d.scr            setup dialog (also when the user double-clicks it)
//   quindle3d.scr /c[:HWND]  setup dialog
//   quindle3d.scr /p HWND    preview inside the host window HWND (decimal)
//   quindle3d.scr /s         full-screen saver
// and a few hosts write the switch in upper case or with '-'. Only the first
// two arguments are looked at; the first character of the first argument is
// ignored whatever it is, and its second character picks the mode.
//
// Both functions are pure (no windows.h, no globals) so that they are tested
// natively; the entry routine stores the result in its unit-level state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quindle {

// Splits the arguments that follow the program name: on Windows WinMain's
// lpCmdLine, or GetCommandLineA with the program name skipped
// (host/program_args.h). The text must not start with the program name; its
// first word would be taken as the switch.
//
// Rules, byte by byte over the text:
//  - every byte <= ' ' (blank, tab, CR, LF and the other control characters)
//    outside double quotes separates arguments; runs of them count as one and
//    leading or trailing ones produce nothing;
//  - a double quote switches quoting on or off and is dropped; inside quotes
//    separators are ordinary characters, so a"b c"d is the one argument
//    ab cd, and "" on its own is one empty argument;
//  - a quote that is never closed runs to the end of the text;
//  - there is no escape character: a backslash is an ordinary character.
std::vector<std::string> SplitCommandLine(const std::string& text);

enum class TSaverMode { Setup, FullScreen, Preview };

struct TCommandLine {
  TSaverMode Mode = TSaverMode::Setup;
  // The second character of the first argument, upper-cased (ASCII letters
  // only); empty when there is no argument or it has fewer than two bytes.
  std::string SwitchLetter;
  // Preview only: the host window's handle as the host wrote it, a signed
  // 32-bit decimal number. 0 whenever PreviewParentValid is false.
  std::int32_t PreviewParent = 0;
  // Preview only: the second argument was a number by the one number rule
  // (settings/numbers.h: an optional sign and decimal digits, nothing else)
  // from 1 to INT32_MAX. When false in preview mode the entry routine
  // starts no preview and ends quietly with exit code 0: a handle that is not
  // a number, 0 or negative names no window the preview could live in.
  bool PreviewParentValid = false;
};

// The mode table:
//   no arguments                               -> Setup
//   SwitchLetter "C" (/c, /C, -c, /c:1234 ...) -> Setup, the rest ignored
//   SwitchLetter "P" and a second argument     -> Preview (handle: 2nd argument)
//   SwitchLetter "P" alone                     -> FullScreen
//   anything else, or a first argument shorter
//   than two characters (/s, /a, /x, s)        -> FullScreen
// Arguments after the second are ignored; the handle is never read from the
// first argument (/p:1234 alone is full screen).
TCommandLine DecodeCommandLine(const std::vector<std::string>& args);

}  // namespace quindle
