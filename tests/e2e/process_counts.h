// What the system lets one process count of another's resources, for the
// long runs (soak) of the end-to-end tests.
//
// Under Wine 8 GetProcessHandleCount answers 0 and GetGuiResources is not
// implemented (0, ERROR_CALL_NOT_IMPLEMENTED), so the counts come from what
// does work there, and works on Windows too:
//  - handles: the system's handle list (NtQuerySystemInformation,
//    SystemHandleInformation), the entries owned by the process;
//  - GDI objects: the used entries of the process's GDI handle table, which
//    the system maps into every process and names in its PEB (read with
//    ReadProcessMemory; a 32-bit process keeps the pointer in its 64-bit PEB
//    under WoW64 and under Wine alike);
//  - USER objects: the windows the process owns, top-level, child and
//    message-only (menus, cursors and hooks cannot be listed from outside);
//  - memory: GetProcessMemoryInfo (Wine leaves PrivateUsage 0 and gives the
//    same figure as PagefileUsage).
// A count that cannot be read is -1.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testhost {

struct ProcessCounts {
  DWORD pid = 0;
  long handles = -1;
  long gdiObjects = -1;
  long windows = -1;
  long long privateBytes = -1;
  long long workingSet = -1;
  long threads = -1;
  std::string handleTypes;  // "type:count,..." by the system's object type index
};

// The ids of the running processes whose file name is exeName (any case).
std::vector<DWORD> FindProcesses(const char* exeName);

// Counts of one process; pid 0 when it could not be opened.
ProcessCounts CountProcess(DWORD pid);

// Prints the counts as key=value lines, each key after prefix.
void SayCounts(const char* prefix, const ProcessCounts& counts);

// Handles held by every process, top-level windows on the desktop and
// processes running: what would grow if starting and ending the saver left
// something behind outside its own process.
struct SystemCounts {
  long processes = -1;
  long handles = -1;
  long topWindows = -1;
};
SystemCounts CountSystem();
void SaySystemCounts(const SystemCounts& counts);

}  // namespace testhost
