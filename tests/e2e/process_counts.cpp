/*
 * Counts what one process, or the whole system, holds at a given moment, and prints the result as
 * key=value lines. Each count has its own source: the kernel's handle list, the GDI table copied
 * out of the target's memory, window enumeration, the memory counters and a process snapshot. The
 * single-process count opens the target once and passes that handle to the GDI and memory steps,
 * while the other sources are matched by process id. A source that fails leaves its field at -1
 * and does not stop the ones after it. Nothing is kept between calls.
 */
#include "tests/e2e/process_counts.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>

namespace testhost {

namespace {

using QuerySystemInformation = LONG(NTAPI*)(ULONG, PVOID, ULONG, PULONG);
using QueryInformationProcess = LONG(NTAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);
using QueryInformationThread = LONG(NTAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);

constexpr ULONG kSystemHandleInformation = 16;
constexpr ULONG kProcessBasicInformation = 0;
constexpr ULONG kThreadBasicInformation = 0;
// Cast to LONG because the query returns a signed status; the comparison in SystemHandles is then
// between equal types.
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);

// One entry of SystemHandleInformation, as both Windows and Wine lay it out.
struct HandleEntry {
  ULONG ownerPid;
  UCHAR objectType;
  UCHAR flags;
  USHORT value;
  PVOID object;
  ULONG access;
};
// A header followed by count entries in the same buffer; entries[1] only marks where they start.
// The compiler's padding has to match the system's layout: an entry takes 16 bytes in a 32-bit
// build and 24 in a 64-bit one, where 4 bytes of padding also follow count.
struct HandleList {
  ULONG count;
  HandleEntry entries[1];
};

// One entry of the GDI handle table: 24 bytes for 32- and 64-bit processes
// (the 32-bit process's table lives in its 64-bit half). Type 0: free.
struct GdiEntry {
  std::uint64_t object;
  std::uint32_t owner;
  std::uint16_t unique;
  std::uint8_t type;
  std::uint8_t flags;
  std::uint64_t user;
};
static_assert(sizeof(GdiEntry) == 24, "GDI table entries are 24 bytes");
constexpr std::size_t kGdiTableEntries = 0x10000;

// Pointer-sized fields give this the layout of the build's own bitness, so a 32-bit build gets the
// 32-bit PEB address here.
struct ProcessBasic {
  LONG exitStatus;
  PVOID peb;
  ULONG_PTR affinity;
  LONG basePriority;
  ULONG_PTR pid;
  ULONG_PTR parentPid;
};
struct ThreadBasic {
  LONG exitStatus;
  PVOID teb;
  PVOID processId;
  PVOID threadId;
  ULONG_PTR affinity;
  LONG priority;
  LONG basePriority;
};

// An export of ntdll; through void* since its type is not FARPROC's.
template <typename Function>
Function Ntdll(const char* name) {
  // Null when ntdll has no such export; callers test for that before calling through the result.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), name)));
}

// The system's handle list; empty when it cannot be read.
std::vector<unsigned char> SystemHandles() {
  auto query = Ntdll<QuerySystemInformation>("NtQuerySystemInformation");
  if (query == nullptr) return {};
  // The list's size is not known beforehand and can grow between two calls, so the buffer grows
  // until a call fits. It starts at 65536 bytes; if 200000 are then reported as needed, the next
  // size is max(131072, 204096) = 204096. Doubling still makes progress when the reported size is
  // small or zero, and 16 attempts bound the loop.
  std::vector<unsigned char> buffer(1 << 16);
  for (int attempt = 0; attempt < 16; ++attempt) {
    ULONG needed = 0;
    const LONG status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    // The buffer is returned at its full size, so readers must stop at the list's count, not at
    // the end of the vector.
    if (status == 0) return buffer;
    if (status != kInfoLengthMismatch) return {};
    buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed + 4096));
  }
  return {};
}

// Copies one plain value out of another process. Address 0 fails without a call, so an unset
// pointer read in one step can be passed to the next, and a short read counts as failure.
template <typename T>
bool ReadRemote(HANDLE process, std::uintptr_t address, T& value) {
  SIZE_T got = 0;
  return address != 0 &&
         ReadProcessMemory(process, reinterpret_cast<LPCVOID>(address), &value, sizeof value, &got) &&
         got == sizeof value;
}

#ifndef _WIN64
// A thread snapshot covers the whole system whatever process id it is given, hence the comparison
// of owners. Returns 0 when the process has no thread listed or the snapshot fails.
DWORD FirstThread(DWORD pid) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return 0;
  THREADENTRY32 te{};
  te.dwSize = sizeof te;
  DWORD found = 0;
  for (BOOL more = Thread32First(snap, &te); more; more = Thread32Next(snap, &te)) {
    if (te.th32OwnerProcessID == pid) {
      found = te.th32ThreadID;
      break;
    }
  }
  CloseHandle(snap);
  return found;
}
#endif

// Where the process's GDI handle table is, or 0. Offsets of the published
// TEB and PEB layouts: PEB.GdiSharedHandleTable at 0x94 (32-bit) and 0xF8
// (64-bit); a 32-bit process's TEB names its 64-bit TEB at 0xF70, whose PEB
// pointer is at 0x60.
std::uintptr_t GdiTableAddress(HANDLE process, DWORD pid) {
  auto queryProcess = Ntdll<QueryInformationProcess>("NtQueryInformationProcess");
  if (queryProcess == nullptr) return 0;
  ProcessBasic basic{};
  ULONG length = 0;
  if (queryProcess(process, kProcessBasicInformation, &basic, sizeof basic, &length) != 0) return 0;
  const auto peb = reinterpret_cast<std::uintptr_t>(basic.peb);
#ifdef _WIN64
  std::uint64_t table = 0;
  return ReadRemote(process, peb + 0xF8, table) ? static_cast<std::uintptr_t>(table) : 0;
#else
  std::uint32_t table32 = 0;
  // A zero pointer here is not yet a failure: the table may be named only in the 64-bit PEB, which
  // is reached below through a thread's TEB.
  if (ReadRemote(process, peb + 0x94, table32) && table32 != 0) return table32;
  auto queryThread = Ntdll<QueryInformationThread>("NtQueryInformationThread");
  const DWORD tid = FirstThread(pid);
  if (queryThread == nullptr || tid == 0) return 0;
  HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, tid);
  if (thread == nullptr) return 0;
  ThreadBasic tb{};
  const LONG status = queryThread(thread, kThreadBasicInformation, &tb, sizeof tb, &length);
  // Closed before the status is tested, so that both outcomes release the thread handle.
  CloseHandle(thread);
  if (status != 0) return 0;
  std::uint32_t teb64 = 0;
  std::uint64_t peb64 = 0, table = 0;
  if (!ReadRemote(process, reinterpret_cast<std::uintptr_t>(tb.teb) + 0xF70, teb64)) return 0;
  if (!ReadRemote(process, std::uintptr_t{teb64} + 0x60, peb64)) return 0;
  // A 32-bit build can pass only 32-bit addresses to ReadProcessMemory, so a PEB or a table above
  // 4 GB is reported as not found instead of being cut to a wrong address.
  if (peb64 > UINT32_MAX || !ReadRemote(process, static_cast<std::uintptr_t>(peb64) + 0xF8, table)) return 0;
  return table <= UINT32_MAX ? static_cast<std::uintptr_t>(table) : 0;
#endif
}

// Copies the whole table in one read, 65536 entries of 24 bytes or 1572864 bytes, and counts the
// entries whose type is not 0. A partial copy gives -1, since a count from it would look valid but
// be too low.
long CountGdiObjects(HANDLE process, DWORD pid) {
  const std::uintptr_t table = GdiTableAddress(process, pid);
  if (table == 0) return -1;
  std::vector<GdiEntry> entries(kGdiTableEntries);
  SIZE_T got = 0;
  if (!ReadProcessMemory(process, reinterpret_cast<LPCVOID>(table), entries.data(),
                         entries.size() * sizeof(GdiEntry), &got) ||
      got != entries.size() * sizeof(GdiEntry)) {
    return -1;
  }
  long used = 0;
  for (const GdiEntry& e : entries) used += e.type != 0;
  return used;
}

struct WindowCount {
  DWORD pid;
  long count;
};

// Ownership is tested for each window, because a child can belong to another process than its
// parent, as a preview inside a host's window does. Returning TRUE keeps the enumeration going.
BOOL CALLBACK CountChild(HWND w, LPARAM lp) {
  auto* c = reinterpret_cast<WindowCount*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid == c->pid) ++c->count;
  return TRUE;
}

// EnumChildWindows does not report the window it starts from, so that one is counted first. A
// window with two children, all of the wanted process, adds 3.
BOOL CALLBACK CountTop(HWND w, LPARAM lp) {
  CountChild(w, lp);
  EnumChildWindows(w, CountChild, lp);  // every descendant, not only direct children
  return TRUE;
}

long CountWindows(DWORD pid) {
  WindowCount c{pid, 0};
  EnumWindows(CountTop, reinterpret_cast<LPARAM>(&c));
  // Message-only windows (the saver's timers) are not on the desktop.
  for (HWND w = FindWindowExA(HWND_MESSAGE, nullptr, nullptr, nullptr); w != nullptr;
       w = FindWindowExA(HWND_MESSAGE, w, nullptr, nullptr)) {
    CountTop(w, reinterpret_cast<LPARAM>(&c));
  }
  return c.count;
}

// Here lp points to a plain long, not to a WindowCount as in the callbacks above.
BOOL CALLBACK CountAnyTop(HWND, LPARAM lp) {
  ++*reinterpret_cast<long*>(lp);
  return TRUE;
}

}  // namespace

std::vector<DWORD> FindProcesses(const char* exeName) {
  std::vector<DWORD> found;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32 pe{};
  // Process32First fails unless dwSize is set first.
  pe.dwSize = sizeof pe;
  for (BOOL more = Process32First(snap, &pe); more; more = Process32Next(snap, &pe)) {
    if (lstrcmpiA(pe.szExeFile, exeName) == 0) found.push_back(pe.th32ProcessID);
  }
  CloseHandle(snap);
  return found;
}

// The pid is filled in only once the process is open, which is how a caller tells a failed open
// from counts that could not be read. The handle opened here belongs to this program, so it does
// not add to another process's handle count.
ProcessCounts CountProcess(DWORD pid) {
  ProcessCounts c;
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (process == nullptr) return c;
  c.pid = pid;

  const std::vector<unsigned char> list = SystemHandles();
  if (!list.empty()) {
    const auto* handles = reinterpret_cast<const HandleList*>(list.data());
    // The map keeps the types in ascending order, so equal counts give equal text. Entries of
    // types 5, 3 and 5 give a count of 3 and "3:1,5:2".
    std::map<int, long> byType;
    long count = 0;
    for (ULONG i = 0; i < handles->count; ++i) {
      if (handles->entries[i].ownerPid != pid) continue;
      ++count;
      ++byType[handles->entries[i].objectType];
    }
    // Set even when no entry matched: 0 means the list was read, -1 that it was not.
    c.handles = count;
    for (const auto& [type, n] : byType) {
      if (!c.handleTypes.empty()) c.handleTypes += ",";
      c.handleTypes += std::to_string(type) + ":" + std::to_string(n);
    }
  }
  c.gdiObjects = CountGdiObjects(process, pid);
  c.windows = CountWindows(pid);

  PROCESS_MEMORY_COUNTERS_EX memory{};
  // The size tells the call that the longer EX structure is passed, the one that has PrivateUsage.
  memory.cb = sizeof memory;
  if (GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory)) {
    c.privateBytes = static_cast<long long>(memory.PrivateUsage != 0 ? memory.PrivateUsage : memory.PagefileUsage);
    c.workingSet = static_cast<long long>(memory.WorkingSetSize);
  }
  CloseHandle(process);

  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap != INVALID_HANDLE_VALUE) {
    PROCESSENTRY32 pe{};
    pe.dwSize = sizeof pe;
    for (BOOL more = Process32First(snap, &pe); more; more = Process32Next(snap, &pe)) {
      // Stays -1 when the process is no longer in the snapshot.
      if (pe.th32ProcessID == pid) c.threads = static_cast<long>(pe.cntThreads);
    }
    CloseHandle(snap);
  }
  return c;
}

// Unread counts are printed as -1 rather than left out, so the set of keys is the same each time.
// The flush lets a reader on a pipe see them at once.
void SayCounts(const char* prefix, const ProcessCounts& c) {
  std::printf("%spid=%lu\n", prefix, static_cast<unsigned long>(c.pid));
  std::printf("%shandles=%ld\n", prefix, c.handles);
  std::printf("%sgdi=%ld\n", prefix, c.gdiObjects);
  std::printf("%swindows=%ld\n", prefix, c.windows);
  std::printf("%sprivate=%lld\n", prefix, c.privateBytes);
  std::printf("%sworking_set=%lld\n", prefix, c.workingSet);
  std::printf("%sthreads=%ld\n", prefix, c.threads);
  std::printf("%shandle_types=%s\n", prefix, c.handleTypes.c_str());
  std::fflush(stdout);
}

SystemCounts CountSystem() {
  SystemCounts s;
  const std::vector<unsigned char> list = SystemHandles();
  if (!list.empty()) {
    // Every process's handles but this program's own, which are not what
    // is being watched.
    const auto* handles = reinterpret_cast<const HandleList*>(list.data());
    long count = 0;
    // The comparison adds 1 or 0 for each entry.
    for (ULONG i = 0; i < handles->count; ++i) count += handles->entries[i].ownerPid != GetCurrentProcessId();
    s.handles = count;
  }
  long top = 0;
  // Hidden windows are included, message-only ones are not.
  EnumWindows(CountAnyTop, reinterpret_cast<LPARAM>(&top));
  s.topWindows = top;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap != INVALID_HANDLE_VALUE) {
    PROCESSENTRY32 pe{};
    pe.dwSize = sizeof pe;
    long n = 0;
    // Unlike the handle count, this one includes the running program itself.
    for (BOOL more = Process32First(snap, &pe); more; more = Process32Next(snap, &pe)) ++n;
    s.processes = n;
    CloseHandle(snap);
  }
  return s;
}

// The fixed system_ prefix keeps these keys apart from those SayCounts prints with an empty
// prefix.
void SaySystemCounts(const SystemCounts& s) {
  std::printf("system_processes=%ld\n", s.processes);
  std::printf("system_handles=%ld\n", s.handles);
  std::printf("system_top_windows=%ld\n", s.topWindows);
  std::fflush(stdout);
}

}  // namespace testhost
