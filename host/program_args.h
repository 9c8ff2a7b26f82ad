// The arguments that follow the program name in the process's command line.
// Pure: no windows.h.
#pragma once

#include <string>

namespace quindle {

// Skips the program name the way the system's C runtime does for WinMain:
// a name that starts with a double quote runs to the next double quote
// (both dropped; an unclosed quote takes the whole text), any other name
// runs to the first blank or control character; then the blanks and
// control characters after it. Returns the rest, unchanged.
inline std::string ArgumentsAfterProgramName(const std::string& commandLine) {
  std::size_t at = 0;
  const std::size_t n = commandLine.size();
  if (n > 0 && commandLine[0] == '"') {
    at = commandLine.find('"', 1);
    at = at == std::string::npos ? n : at + 1;
  } else {
    while (at < n && static_cast<unsigned char>(commandLine[at]) > ' ') ++at;
  }
  while (at < n && static_cast<unsigned char>(commandLine[at]) <= ' ') ++at;
  return commandLine.substr(at);
}

}  // namespace quindle
