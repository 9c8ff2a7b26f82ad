// quindle-test-host: the Windows side of the end-to-end tests.
//
// The end-to-end driver (e2e.py) runs on Linux and cannot see inside Wine;
// this small program does what the system's screen-saver host and a curious
// user would do there, and prints what it finds as "key=value" lines on
// stdout, one per line, flushed at once so that the driver can read them
// while the program still runs.
//
//   config [--delete] [Field=Value ...]   write the stored settings record:
//                                          the default image with the named
//                                          fields replaced (--delete: remove
//                                          the value instead)
//   config --print [Field=Value ...]       print such a record's bytes, write nothing
//   config --show                          print the stored value's size and bytes
//   value TYPE SIZE FILL                   store SIZE bytes of FILL (hex byte) as the
//                                          value, of TYPE binary, dword, sz or
//                                          multi_sz (text ends in its NULs)
//   key read-only|uncreatable|normal       the settings key readable only (it must
//                                          exist); missing and impossible to create
//                                          (its parent made volatile: no lasting key
//                                          can be made under it); as usual again
//   state                                  screen-saver-running flag, cursor,
//                                          foreground window, wallpaper, the
//                                          user's local application data, mutex,
//                                          the monitors (left,top,right,bottom;
//                                          the primary first)
//   pixel X Y                              GetPixel of the screen
//   wallpaper PATH                         set the wallpaper setting for this logon
//   find [--class C] [--title T]           a top-level window; exit 1 when none
//   close [--class C] [--title T]          post WM_CLOSE to it; exit 1 when none
//   list [--class C] [--title T]           every such top-level window: count=N,
//                                          then each described with the prefix
//                                          "I_" (I from 0, in Z order)
//   press --title T TEXT                   post BM_CLICK to the button captioned
//                                          TEXT in that window; exit 1 when none
//   children --title T                     that window's client size (client=W,H)
//                                          and every window inside it, in
//                                          window order: I=class|text|x,y,w,h
//                                          in the window's client coordinates
//                                          (the text's line ends as spaces);
//                                          for a button also I_check=0|1|2
//                                          (BM_GETCHECK)
//   display-changed                        apply the display settings again, as
//                                          a settings program does after a
//                                          monitor came or went: the system
//                                          reads the monitors anew and
//                                          broadcasts WM_DISPLAYCHANGE
//   sync [--class C] [--title T]           return once that window's thread has taken
//                                          every input the system gave it before
//                                          (two messages sent to it, answered)
//   wait-visible [--class C] [--title T]   print visible=1 as soon as that window is
//                                          visible (polled every millisecond)
//   watch-mutex                            once the instance mutex exists, poll it
//                                          without pause until it is gone, then
//                                          print the screen-saver-running flag as
//                                          it stood that moment (running_at_release)
//   pattern X Y W H                        a window painted with PatternColor, shown
//                                          until it is closed or the program is
//                                          killed (W or H 0: the screen's), and
//                                          a message-only window (message_hwnd)
//   end-savers                             terminate every running quindle3d.scr
//   counts                                 what can be counted of the running saver
//                                          (handles, GDI objects, windows, memory;
//                                          see process_counts.h) and of the system;
//                                          found=0 and only the system's when none runs
//   watch-structures N                     follow the running full-screen saver, which
//                                          must have SaveWallpaper on, through N
//                                          structures: each time it has saved one
//                                          (the wallpaper setting is no longer
//                                          empty) print structure=I and its counts,
//                                          then empty the setting again; exit 1 when
//                                          the saver ends first
//   watch-structures N --stay              the same, then stay until the saver ends
//                                          (at most a minute; see CommandWatchStructures)
//   idle                                   wait until killed, with a hidden window
//                                          (see CommandIdle)
//   race N SCR                             N rounds of two copies of "SCR /p PARENT"
//                                          started at the same moment: both made
//                                          suspended, then resumed one right after
//                                          the other, PARENT a window of this
//                                          program's, made anew for each round. Once
//                                          one copy has ended (or both show a preview
//                                          in PARENT, or a minute has passed), PARENT
//                                          is destroyed, which ends a running preview,
//                                          and both are waited for. Prints
//                                          round_I=CODE,CODE (the exit codes in start
//                                          order; timeout for one that had to be
//                                          ended), then done=1
//   short-path PATH                        "short=" PATH's short (8.3) form (GetShortPathNameW)
//   run [options] SCR ARG...               start SCR with ARGs and watch it
//       --parent WxH     first make a top-level window of that size (the
//                        settings dialog's little monitor) at --at X,Y
//       --destroy-after MS   destroy that window MS ms after the preview
//                        child has appeared
//       --timeout MS     terminate the saver when it runs longer (exit=timeout)
//       --repaints N     once the preview child has appeared, invalidate it N
//                        times, each time waiting until it has taken the
//                        repaint (its update region is empty again)
//       --counts 1       then print the saver's counts (saver_ keys), and the
//                        system's once it has ended
//       --tail TEXT      put TEXT after the program's name as it is, instead
//                        of ARGs (quotes and blanks included); {fill:C} in it
//                        becomes as many Cs as make the whole command line
//                        32766 characters long, the most CreateProcess takes;
//                        {byte:HH} the byte of hex value HH
//       --in HWND        use that window, of another process, as the parent
//       --close-after MS post WM_CLOSE to that window MS ms after the preview
//                        child has appeared in it
//       --close-child-after MS   post WM_CLOSE to the preview child itself
//       --after-stop 1   start SCR only once a running full-screen saver has
//                        stopped: first wait (at most a minute) until the
//                        instance mutex exists and the screen-saver-running
//                        flag is set (then print first_running=1), then
//                        start SCR the moment the flag is clear (polled
//                        without pause)
//     In ARGs and the tail, {parent} becomes the window's handle in decimal,
//     {parent+2^32} that number plus 2^32, {dead} the handle of a window that
//     has already been destroyed and {desktop} the desktop window's.
//     At the end: exit=, child_seen=, windows= (the saver's visible windows)
//     and window_list=CLASS|TITLE;... of them.
//
// Exit status: 0 when the command did what it was asked, 1 when a window
// asked for does not exist, 2 on bad usage, 3 when the saver timed out.
#include <windows.h>
#include <sddl.h>
#include <tlhelp32.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "settings/config_record.h"
#include "tests/e2e/process_counts.h"

namespace {

const char kConfigKey[] = "Software\\Tovra Software\\Quindle 3D Screen Saver";
const char kConfigValue[] = "Configuration";
const char kMutexName[] = "Quindle 3D Screen Saver by Tovra Software";
const char kParentClass[] = "QuindleTestHostMonitor";
const char kPatternClass[] = "QuindleTestHostPattern";
const char kSaverFile[] = "quindle3d.scr";
// Where Wine keeps the system parameters that last for the session.
const char kWineParameters[] = "Software\\Wine\\Temporary System Parameters\\Control Panel\\Desktop";

// The parent window's own colour: neither the saver's black backdrop nor a
// colour a node is likely to have by chance.
const COLORREF kParentColor = RGB(200, 0, 200);

void Say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// ---- settings record -------------------------------------------------------

enum class FieldKind { U8, I32, U32, F64 };

struct FieldInfo {
  const char* name;
  std::size_t offset;
  FieldKind kind;
};

#define Q3D_FIELD(name, kind) {#name, offsetof(quindle::TConfiguration, name), FieldKind::kind}
const FieldInfo kFields[] = {
    Q3D_FIELD(XCount, U8),         Q3D_FIELD(YCount, U8),
    Q3D_FIELD(ZCount, U8),         Q3D_FIELD(GridType, U8),
    Q3D_FIELD(NodesType, U8),      Q3D_FIELD(LinksType, U8),
    Q3D_FIELD(ColorMode, U8),      Q3D_FIELD(NodeColor, U32),
    Q3D_FIELD(Wireframe, U8),      Q3D_FIELD(FlatShading, U8),
    Q3D_FIELD(DetailLevel, I32),   Q3D_FIELD(ClearScreen, U8),
    Q3D_FIELD(SaveWallpaper, U8),  Q3D_FIELD(IgnoreMouse, U8),
    Q3D_FIELD(SeparateGroups, U8), Q3D_FIELD(RandomOrientation, U8),
    Q3D_FIELD(UseFog, U8),         Q3D_FIELD(FogDensity, U8),
    Q3D_FIELD(NodeSize, F64),
};
#undef Q3D_FIELD

bool SetField(quindle::TConfiguration& record, const std::string& assignment) {
  const std::size_t eq = assignment.find('=');
  if (eq == std::string::npos) return false;
  const std::string name = assignment.substr(0, eq);
  const char* value = assignment.c_str() + eq + 1;
  auto* base = reinterpret_cast<unsigned char*>(&record);
  for (const FieldInfo& f : kFields) {
    if (name != f.name) continue;
    switch (f.kind) {
      case FieldKind::U8: base[f.offset] = static_cast<unsigned char>(std::strtol(value, nullptr, 0)); break;
      case FieldKind::I32: {
        const std::int32_t v = static_cast<std::int32_t>(std::strtol(value, nullptr, 0));
        std::memcpy(base + f.offset, &v, sizeof v);
        break;
      }
      case FieldKind::U32: {
        const std::uint32_t v = static_cast<std::uint32_t>(std::strtoul(value, nullptr, 0));
        std::memcpy(base + f.offset, &v, sizeof v);
        break;
      }
      case FieldKind::F64: {
        const double v = std::strtod(value, nullptr);
        std::memcpy(base + f.offset, &v, sizeof v);
        break;
      }
    }
    return true;
  }
  return false;
}

std::string Hex(const unsigned char* data, std::size_t size) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (std::size_t i = 0; i < size; ++i) {
    hex += digits[data[i] >> 4];
    hex += digits[data[i] & 15];
  }
  return hex;
}

int CommandConfig(std::vector<std::string> args) {
  const bool printOnly = !args.empty() && args[0] == "--print";
  if (printOnly) args.erase(args.begin());
  if (!args.empty() && args[0] == "--show") {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kConfigKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
      Say("size=-1");
      return 0;
    }
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, kConfigValue, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
      RegCloseKey(key);
      Say("size=-1");
      return 0;
    }
    std::vector<unsigned char> data(size);
    RegQueryValueExA(key, kConfigValue, nullptr, &type, data.data(), &size);
    RegCloseKey(key);
    Say("type=%lu", static_cast<unsigned long>(type));
    Say("size=%lu", static_cast<unsigned long>(size));
    Say("bytes=%s", Hex(data.data(), data.size()).c_str());
    return 0;
  }
  if (!args.empty() && args[0] == "--delete") {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kConfigKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
      RegDeleteValueA(key, kConfigValue);
      RegCloseKey(key);
    }
    Say("deleted=1");
    return 0;
  }
  quindle::TConfiguration record = quindle::DefaultConfiguration();
  for (const std::string& a : args) {
    if (!SetField(record, a)) {
      Say("error=unknown field assignment %s", a.c_str());
      return 2;
    }
  }
  if (printOnly) {
    Say("bytes=%s", Hex(reinterpret_cast<const unsigned char*>(&record), sizeof record).c_str());
    return 0;
  }
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kConfigKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    Say("error=cannot create key");
    return 2;
  }
  const LONG rc = RegSetValueExA(key, kConfigValue, 0, REG_BINARY,
                                 reinterpret_cast<const BYTE*>(&record), sizeof record);
  RegCloseKey(key);
  Say("written=%d", rc == ERROR_SUCCESS ? 1 : 0);
  return rc == ERROR_SUCCESS ? 0 : 2;
}

int CommandValue(const std::vector<std::string>& args) {
  if (args.size() != 3) return 2;
  DWORD type;
  if (args[0] == "binary") type = REG_BINARY;
  else if (args[0] == "dword") type = REG_DWORD;
  else if (args[0] == "sz") type = REG_SZ;
  else if (args[0] == "multi_sz") type = REG_MULTI_SZ;
  else return 2;
  const std::size_t size = std::strtoul(args[1].c_str(), nullptr, 10);
  std::vector<BYTE> data(size + 1, static_cast<BYTE>(std::strtoul(args[2].c_str(), nullptr, 16)));
  // Text ends in its terminator (two for a list): the ANSI call converts
  // text, and a terminator keeps the converted size the asked one.
  const std::size_t nuls = type == REG_SZ ? 1 : type == REG_MULTI_SZ ? 2 : 0;
  for (std::size_t i = 0; i < nuls && i < size; ++i) data[size - 1 - i] = 0;
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kConfigKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    Say("error=cannot create key");
    return 2;
  }
  const LONG rc = RegSetValueExA(key, kConfigValue, 0, type, data.data(), static_cast<DWORD>(size));
  RegCloseKey(key);
  Say("written=%d", rc == ERROR_SUCCESS ? 1 : 0);
  return rc == ERROR_SUCCESS ? 0 : 2;
}

const char kConfigParent[] = "Software\\Tovra Software";

bool SetKeyDacl(const char* path, const char* sddl) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, WRITE_DAC, &key) != ERROR_SUCCESS) return false;
  PSECURITY_DESCRIPTOR sd = nullptr;
  bool ok = ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &sd, nullptr) &&
            RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd) == ERROR_SUCCESS;
  LocalFree(sd);
  RegCloseKey(key);
  return ok;
}

// Under Wine the rights on a key are enforced (a key readable only refuses
// KEY_ALL_ACCESS and KEY_SET_VALUE), but creating a key under a parent that
// refuses KEY_CREATE_SUB_KEY still succeeds. What does refuse a lasting key
// is a volatile parent (ERROR_CHILD_MUST_BE_VOLATILE), on Windows as well.
int CommandKey(const std::vector<std::string>& args) {
  if (args.size() != 1) return 2;
  if (args[0] == "read-only") {
    // Everyone may read; nobody may write or create below. The owner keeps
    // the right to change the rights back.
    const bool ok = SetKeyDacl(kConfigKey, "D:P(A;OICI;KR;;;WD)");
    Say("read_only=%d", ok ? 1 : 0);
    return ok ? 0 : 2;
  }
  if (args[0] == "uncreatable") {
    RegDeleteKeyA(HKEY_CURRENT_USER, kConfigKey);
    RegDeleteKeyA(HKEY_CURRENT_USER, kConfigParent);
    HKEY parent;
    const bool ok = RegCreateKeyExA(HKEY_CURRENT_USER, kConfigParent, 0, nullptr, REG_OPTION_VOLATILE,
                                    KEY_ALL_ACCESS, nullptr, &parent, nullptr) == ERROR_SUCCESS;
    if (ok) RegCloseKey(parent);
    HKEY probe;
    const LONG create = RegCreateKeyExA(HKEY_CURRENT_USER, kConfigKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                        KEY_ALL_ACCESS, nullptr, &probe, nullptr);
    if (create == ERROR_SUCCESS) RegCloseKey(probe);
    Say("uncreatable=%d", ok && create != ERROR_SUCCESS ? 1 : 0);
    return ok && create != ERROR_SUCCESS ? 0 : 2;
  }
  if (args[0] == "normal") {
    SetKeyDacl(kConfigParent, "D:(A;OICI;KA;;;WD)");
    SetKeyDacl(kConfigKey, "D:(A;OICI;KA;;;WD)");
    HKEY key;
    LONG create = RegCreateKeyExA(HKEY_CURRENT_USER, kConfigKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (create == ERROR_CHILD_MUST_BE_VOLATILE) {
      RegDeleteKeyA(HKEY_CURRENT_USER, kConfigParent);
      create = RegCreateKeyExA(HKEY_CURRENT_USER, kConfigKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_ALL_ACCESS, nullptr, &key, nullptr);
    }
    if (create == ERROR_SUCCESS) RegCloseKey(key);
    Say("normal=%d", create == ERROR_SUCCESS ? 1 : 0);
    return create == ERROR_SUCCESS ? 0 : 2;
  }
  return 2;
}

// ---- looking at the system ---------------------------------------------------

std::string WindowClass(HWND w) {
  char buf[256] = "";
  GetClassNameA(w, buf, sizeof buf);
  return buf;
}

std::string WindowTitle(HWND w) {
  char buf[256] = "";
  GetWindowTextA(w, buf, sizeof buf);
  return buf;
}

// Decimal, as the system's host writes a handle on the command line.
unsigned long long HandleNumber(HWND w) {
  return static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(w));
}

void DescribeWindow(const char* prefix, HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  Say("%shwnd=%llu", prefix, HandleNumber(w));
  Say("%sclass=%s", prefix, WindowClass(w).c_str());
  Say("%stitle=%s", prefix, WindowTitle(w).c_str());
  Say("%sstyle=0x%08lX", prefix, static_cast<unsigned long>(GetWindowLongA(w, GWL_STYLE)));
  Say("%sexstyle=0x%08lX", prefix, static_cast<unsigned long>(GetWindowLongA(w, GWL_EXSTYLE)));
  Say("%sclass_style=0x%08lX", prefix, static_cast<unsigned long>(GetClassLongA(w, GCL_STYLE)));
  Say("%sowner=%llu", prefix, HandleNumber(GetWindow(w, GW_OWNER)));
  Say("%srect=%ld,%ld,%ld,%ld", prefix, r.left, r.top, r.right - r.left, r.bottom - r.top);
  Say("%svisible=%d", prefix, IsWindowVisible(w) ? 1 : 0);
}

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM lp) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoA(monitor, &info);
  auto* list = reinterpret_cast<std::vector<std::string>*>(lp);
  char text[64];
  std::snprintf(text, sizeof text, "%ld,%ld,%ld,%ld", info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right,
                info.rcMonitor.bottom);
  // The primary first, the others in the system's order.
  list->insert((info.dwFlags & MONITORINFOF_PRIMARY) ? list->begin() : list->end(), text);
  return TRUE;
}

int CommandState() {
  BOOL running = FALSE;
  SystemParametersInfoA(SPI_GETSCREENSAVERRUNNING, 0, &running, 0);
  Say("screensaver_running=%d", running ? 1 : 0);
  CURSORINFO ci{};
  ci.cbSize = sizeof ci;
  GetCursorInfo(&ci);
  Say("cursor_showing=%d", (ci.flags & CURSOR_SHOWING) ? 1 : 0);
  HWND fg = GetForegroundWindow();
  Say("foreground_title=%s", fg ? WindowTitle(fg).c_str() : "");
  Say("foreground_class=%s", fg ? WindowClass(fg).c_str() : "");
  char wallpaper[MAX_PATH + 1] = "";
  SystemParametersInfoA(SPI_GETDESKWALLPAPER, sizeof wallpaper, wallpaper, 0);
  Say("wallpaper=%s", wallpaper);
  char appData[MAX_PATH + 1] = "";
  GetEnvironmentVariableA("LOCALAPPDATA", appData, sizeof appData);
  Say("local_app_data=%s", appData);
  HANDLE m = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, kMutexName);
  Say("mutex_held=%d", m ? 1 : 0);
  std::vector<std::string> monitors;
  EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
  std::string joined;
  for (const std::string& monitor : monitors) joined += (joined.empty() ? "" : ";") + monitor;
  Say("monitors=%s", joined.c_str());
  if (m) CloseHandle(m);
  return 0;
}

int CommandWallpaper(const std::vector<std::string>& args) {
  if (args.size() != 1) return 2;
  std::vector<char> path(args[0].begin(), args[0].end());
  path.push_back('\0');
  const BOOL ok = SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, path.data(), 0);
  Say("set=%d", ok ? 1 : 0);
  return 0;
}

int CommandPixel(const std::vector<std::string>& args) {
  if (args.size() != 2) return 2;
  HDC screen = GetDC(nullptr);
  const COLORREF c = GetPixel(screen, std::atoi(args[0].c_str()), std::atoi(args[1].c_str()));
  ReleaseDC(nullptr, screen);
  Say("pixel=%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
  return 0;
}

struct WindowQuery {
  const char* cls = nullptr;
  const char* title = nullptr;
};

bool ParseWindowQuery(const std::vector<std::string>& args, WindowQuery& q) {
  for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
    if (args[i] == "--class") q.cls = args[i + 1].c_str();
    else if (args[i] == "--title") q.title = args[i + 1].c_str();
    else return false;
  }
  return (args.size() % 2 == 0) && (q.cls || q.title);
}

int CommandFind(const std::vector<std::string>& args, bool close) {
  WindowQuery q;
  if (!ParseWindowQuery(args, q)) return 2;
  HWND w = FindWindowA(q.cls, q.title);
  Say("found=%d", w ? 1 : 0);
  if (!w) return 1;
  DescribeWindow("", w);
  if (close) PostMessageA(w, WM_CLOSE, 0, 0);
  return 0;
}

struct WindowList {
  WindowQuery query;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectMatching(HWND w, LPARAM lp) {
  auto* list = reinterpret_cast<WindowList*>(lp);
  if (list->query.cls && WindowClass(w) != list->query.cls) return TRUE;
  if (list->query.title && WindowTitle(w) != list->query.title) return TRUE;
  list->found.push_back(w);
  return TRUE;
}

int CommandList(const std::vector<std::string>& args) {
  WindowList list;
  if (!ParseWindowQuery(args, list.query)) return 2;
  EnumWindows(CollectMatching, reinterpret_cast<LPARAM>(&list));
  Say("count=%u", static_cast<unsigned>(list.found.size()));
  for (std::size_t i = 0; i < list.found.size(); ++i) DescribeWindow((std::to_string(i) + "_").c_str(), list.found[i]);
  return 0;
}

struct ButtonSearch {
  std::string text;
  HWND found = nullptr;
};

BOOL CALLBACK FindButton(HWND w, LPARAM lp) {
  auto* search = reinterpret_cast<ButtonSearch*>(lp);
  if (lstrcmpiA(WindowClass(w).c_str(), "Button") == 0 && WindowTitle(w) == search->text) {
    search->found = w;
    return FALSE;
  }
  return TRUE;
}

int CommandPress(const std::vector<std::string>& args) {
  if (args.size() != 3 || args[0] != "--title") return 2;
  HWND window = FindWindowA(nullptr, args[1].c_str());
  ButtonSearch search{args[2]};
  if (window) EnumChildWindows(window, FindButton, reinterpret_cast<LPARAM>(&search));
  Say("found=%d", search.found ? 1 : 0);
  if (!search.found) return 1;
  PostMessageA(search.found, BM_CLICK, 0, 0);
  return 0;
}

struct ChildList {
  HWND top;
  int count = 0;
};

BOOL CALLBACK DescribeChild(HWND w, LPARAM lp) {
  auto* list = reinterpret_cast<ChildList*>(lp);
  RECT r{};
  GetWindowRect(w, &r);
  MapWindowPoints(HWND_DESKTOP, list->top, reinterpret_cast<POINT*>(&r), 2);
  // Asked of the control itself (an edit control of another process keeps
  // its text where GetWindowText does not look). A message box's text runs
  // over several lines: one line here, its line ends as spaces.
  char text[2048] = "";
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutA(w, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                           &copied))
    text[0] = '\0';
  for (char* c = text; *c; ++c)
    if (*c == '\r' || *c == '\n') *c = ' ';
  const std::string cls = WindowClass(w);
  Say("%d=%s|%s|%ld,%ld,%ld,%ld", list->count, cls.c_str(), text, r.left, r.top, r.right - r.left,
      r.bottom - r.top);
  // A check box's or radio button's state (BST_UNCHECKED 0, BST_CHECKED 1).
  DWORD_PTR check = 0;
  if (cls == "Button" &&
      SendMessageTimeoutA(w, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &check))
    Say("%d_check=%lu", list->count, static_cast<unsigned long>(check));
  ++list->count;
  return TRUE;
}

int CommandChildren(const std::vector<std::string>& args) {
  if (args.size() != 2 || args[0] != "--title") return 2;
  HWND window = FindWindowA(nullptr, args[1].c_str());
  Say("found=%d", window ? 1 : 0);
  if (!window) return 1;
  RECT client{};
  GetClientRect(window, &client);
  Say("client=%ld,%ld", client.right, client.bottom);
  ChildList list{window};
  EnumChildWindows(window, DescribeChild, reinterpret_cast<LPARAM>(&list));
  Say("count=%d", list.count);
  return 0;
}

int CommandDisplayChanged() {
  const LONG result = ChangeDisplaySettingsExA(nullptr, nullptr, nullptr, 0, nullptr);
  Say("result=%ld", static_cast<long>(result));
  return result == DISP_CHANGE_SUCCESSFUL ? 0 : 2;
}

// A sent message is handled inside the receiving thread's next call that
// looks at its queue, and that call first takes in the input the display
// has delivered (Wine reads the X events there); answered twice, the input
// queued before the first is out of the queue: a mouse move made before
// this call can no longer merge with the next one.
int CommandSync(const std::vector<std::string>& args) {
  WindowQuery q;
  if (!ParseWindowQuery(args, q)) return 2;
  HWND w = FindWindowA(q.cls, q.title);
  Say("found=%d", w ? 1 : 0);
  if (!w) return 1;
  DWORD_PTR result = 0;
  for (int i = 0; i < 2; ++i) {
    if (!SendMessageTimeoutA(w, WM_NULL, 0, 0, SMTO_NORMAL, 15000, &result)) {
      Say("synced=0");
      Say("error=%lu", GetLastError());
      return 3;
    }
  }
  Say("synced=1");
  return 0;
}

int CommandWaitVisible(const std::vector<std::string>& args) {
  WindowQuery q;
  if (!ParseWindowQuery(args, q)) return 2;
  for (;;) {
    HWND w = FindWindowA(q.cls, q.title);
    if (w != nullptr && IsWindowVisible(w)) break;
    Sleep(1);
  }
  Say("visible=1");
  return 0;
}

// The instance mutex is gone when no handle names it any more: the saver
// has closed its own. What the running flag says then is what a copy
// started that moment would find.
int CommandWatchMutex() {
  const DWORD start = GetTickCount();
  const auto exists = [] {
    HANDLE m = OpenMutexA(SYNCHRONIZE, FALSE, kMutexName);
    if (m == nullptr) return false;
    CloseHandle(m);
    return true;
  };
  while (!exists()) {
    if (GetTickCount() - start > 60000) return 1;
    Sleep(1);
  }
  Say("mutex_seen=1");
  while (exists()) {
    if (GetTickCount() - start > 60000) return 1;
  }
  BOOL running = FALSE;
  SystemParametersInfoA(SPI_GETSCREENSAVERRUNNING, 0, &running, 0);
  Say("running_at_release=%d", running ? 1 : 0);
  return 0;
}

// ---- windows of our own ------------------------------------------------------

// The desktop pattern: 16-pixel squares in colours that are never black,
// never grey and never the parent's colour, so that any saver pixel that
// shows the desktop can be told from one it drew.
COLORREF PatternColor(int x, int y) {
  const int i = (x / 16) % 4, j = (y / 16) % 4;
  return RGB(60 + 50 * i, 90 + 40 * j, 230 - 30 * ((i + j) % 4));
}

LRESULT CALLBACK PatternProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT client;
    GetClientRect(w, &client);
    for (int y = 0; y < client.bottom; y += 16) {
      for (int x = 0; x < client.right; x += 16) {
        HBRUSH b = CreateSolidBrush(PatternColor(x, y));
        RECT cell{x, y, x + 16, y + 16};
        FillRect(dc, &cell, b);
        DeleteObject(b);
      }
    }
    EndPaint(w, &ps);
    return 0;
  }
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

LRESULT CALLBACK ParentProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  return DefWindowProcA(w, msg, wp, lp);
}

void RegisterOwnClasses() {
  WNDCLASSA wc{};
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpfnWndProc = PatternProc;
  wc.lpszClassName = kPatternClass;
  RegisterClassA(&wc);
  wc.lpfnWndProc = ParentProc;
  wc.lpszClassName = kParentClass;
  wc.hbrBackground = CreateSolidBrush(kParentColor);
  RegisterClassA(&wc);
}

void PumpOwnMessages() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

int CommandPattern(const std::vector<std::string>& args) {
  if (args.size() != 4) return 2;
  RegisterOwnClasses();
  int width = std::atoi(args[2].c_str()), height = std::atoi(args[3].c_str());
  if (width <= 0 || height <= 0) {
    width = GetSystemMetrics(SM_CXSCREEN);
    height = GetSystemMetrics(SM_CYSCREEN);
  }
  HWND w = CreateWindowExA(0, kPatternClass, "Quindle test desktop", WS_POPUP | WS_VISIBLE,
                           std::atoi(args[0].c_str()), std::atoi(args[1].c_str()), width, height,
                           nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  SetForegroundWindow(w);
  UpdateWindow(w);
  DescribeWindow("", w);
  HWND messageOnly = CreateWindowExA(0, kParentClass, "Quindle test message-only", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                     nullptr, GetModuleHandleA(nullptr), nullptr);
  Say("message_hwnd=%llu", HandleNumber(messageOnly));
  Say("ready=1");
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return 0;
}

// A test that fails half-way may leave a saver behind (its test host killed
// from outside); this ends every process of the saver's file name.
int CommandEndSavers() {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32 pe{};
  pe.dwSize = sizeof pe;
  int ended = 0;
  for (BOOL more = Process32First(snap, &pe); more; more = Process32Next(snap, &pe)) {
    if (lstrcmpiA(pe.szExeFile, "quindle3d.scr") != 0) continue;
    HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pe.th32ProcessID);
    if (!p) continue;
    TerminateProcess(p, 9999);
    WaitForSingleObject(p, 5000);
    CloseHandle(p);
    ++ended;
  }
  CloseHandle(snap);
  Say("ended=%d", ended);
  return 0;
}

int CommandCounts() {
  const std::vector<DWORD> savers = testhost::FindProcesses(kSaverFile);
  Say("found=%u", static_cast<unsigned>(savers.size()));
  if (!savers.empty()) testhost::SayCounts("", testhost::CountProcess(savers.front()));
  testhost::SaySystemCounts(testhost::CountSystem());
  return 0;
}

// The wallpaper setting as another process set it last. Wine keeps system
// parameters in a cache of each process, filled once from its registry key,
// so a program that runs for long never sees another's change through
// SystemParametersInfo: the value is read from that key instead (and from
// the system where the key does not exist).
std::string Wallpaper() {
  char path[MAX_PATH + 1] = "";
  DWORD size = sizeof path - 1;
  if (RegGetValueA(HKEY_CURRENT_USER, kWineParameters, "Wallpaper", RRF_RT_REG_SZ, nullptr, path, &size) ==
      ERROR_SUCCESS) {
    return path;
  }
  SystemParametersInfoA(SPI_GETDESKWALLPAPER, sizeof path, path, 0);
  return path;
}

int CommandWatchStructures(const std::vector<std::string>& args) {
  const bool stay = args.size() == 2 && args[1] == "--stay";
  if (args.size() != 1 && !stay) return 2;
  const long wanted = std::atol(args[0].c_str());
  const std::vector<DWORD> savers = testhost::FindProcesses(kSaverFile);
  if (savers.size() != 1) {
    Say("error=%u savers running", static_cast<unsigned>(savers.size()));
    return 2;
  }
  HANDLE saver = OpenProcess(SYNCHRONIZE, FALSE, savers.front());
  if (saver == nullptr) return 2;
  char empty[] = "";
  for (long structure = 1; structure <= wanted; ++structure) {
    // The saver sets the wallpaper once a structure is complete and saved,
    // then holds it five seconds: the counts are taken in that hold.
    while (Wallpaper().empty()) {
      if (WaitForSingleObject(saver, 20) == WAIT_OBJECT_0) {
        Say("ended=1");
        CloseHandle(saver);
        return 1;
      }
    }
    Say("structure=%ld", structure);
    testhost::SayCounts("", testhost::CountProcess(savers.front()));
    SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, empty, 0);
  }
  Say("done=1");
  // A driver that counts the whole session (the wineserver's descriptors,
  // the X server's clients) while the last structure is held must not find
  // this process in the middle of its exit, which raises and lowers those
  // counts: with --stay it goes on as it was until the saver has ended.
  if (stay) WaitForSingleObject(saver, 60000);
  CloseHandle(saver);
  return 0;
}

// Wine starts its desktop process for the first program of a session that
// asks for a window, and that process inherits the program's standard
// handles: a test host whose output is read through a pipe would then seem
// to run until the desktop process ends, seconds after the last program. An
// idle process that makes a window first, with its output going nowhere the
// driver waits on, takes that role for the whole test and keeps the prefix's
// server up between the calls.
int CommandIdle() {
  RegisterOwnClasses();
  CreateWindowExA(0, kParentClass, "Quindle test idle", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                  GetModuleHandleA(nullptr), nullptr);
  GetForegroundWindow();
  Say("ready=1");
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
  return 0;
}

// ---- running the saver -----------------------------------------------------

// The screen-saver-running flag as another process set it last: read from
// Wine's key (see Wallpaper: Wine's cache of each process would never show
// the change), from the system where the key does not exist.
bool ScreenSaverRunning() {
  char value[8] = "";
  DWORD size = sizeof value;
  if (RegGetValueA(HKEY_CURRENT_USER, kWineParameters, "WINE_ScreenSaverRunning", RRF_RT_REG_SZ, nullptr, value,
                   &size) == ERROR_SUCCESS) {
    return value[0] == '1';
  }
  BOOL running = FALSE;
  SystemParametersInfoA(SPI_GETSCREENSAVERRUNNING, 0, &running, 0);
  return running != FALSE;
}

bool InstanceMutexExists() {
  HANDLE m = OpenMutexA(SYNCHRONIZE, FALSE, kMutexName);
  if (m == nullptr) return false;
  CloseHandle(m);
  return true;
}

// Waits until a full-screen saver runs (its mutex exists, its flag is set),
// then until the flag is clear again; false when either takes more than a
// minute.
bool WaitForStop() {
  const DWORD start = GetTickCount();
  while (!(InstanceMutexExists() && ScreenSaverRunning())) {
    if (GetTickCount() - start > 60000) return false;
    Sleep(1);
  }
  Say("first_running=1");
  while (ScreenSaverRunning()) {
    if (GetTickCount() - start > 60000) return false;
  }
  return true;
}

struct RunOptions {
  int parentWidth = 0, parentHeight = 0;  // 0: no parent window
  int parentX = 40, parentY = 40;
  unsigned long long foreignParent = 0;  // --in
  int closeAfterMs = -1;                 // --close-after
  int closeChildAfterMs = -1;            // --close-child-after
  int destroyAfterMs = -1;                // -1: never
  DWORD timeoutMs = 30000;
  int repaints = 0;
  bool counts = false;
  bool afterStop = false;
  bool hasTail = false;
  std::string tail;
  std::string program;
  std::vector<std::string> args;
};

struct SaverWindows {
  DWORD pid;
  std::set<HWND>* seen;
  std::string* names;  // CLASS|TITLE;... as each was first seen
};

BOOL CALLBACK CollectSaverWindow(HWND w, LPARAM lp) {
  auto* s = reinterpret_cast<SaverWindows*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid == s->pid && IsWindowVisible(w) && s->seen->insert(w).second) {
    const std::string name = WindowClass(w) + "|" + WindowTitle(w);
    Say("window=%s", name.c_str());
    *s->names += (s->names->empty() ? "" : ";") + name;
  }
  return TRUE;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

std::string Substitute(std::string arg, HWND parent, HWND dead) {
  auto put = [&arg](const std::string& token, HWND w) {
    const std::size_t at = arg.find(token);
    if (at != std::string::npos) arg.replace(at, token.size(), std::to_string(HandleNumber(w)));
  };
  const std::size_t wide = arg.find("{parent+2^32}");
  if (wide != std::string::npos) arg.replace(wide, 13, std::to_string(HandleNumber(parent) + (1ULL << 32)));
  put("{parent}", parent);
  put("{dead}", dead);
  put("{desktop}", GetDesktopWindow());
  return arg;
}

bool ParseRunOptions(const std::vector<std::string>& args, RunOptions& o) {
  std::size_t i = 0;
  for (; i < args.size() && args[i].rfind("--", 0) == 0; i += 2) {
    if (i + 1 >= args.size()) return false;
    const std::string& v = args[i + 1];
    if (args[i] == "--parent") {
      if (std::sscanf(v.c_str(), "%dx%d", &o.parentWidth, &o.parentHeight) != 2) return false;
    } else if (args[i] == "--at") {
      if (std::sscanf(v.c_str(), "%d,%d", &o.parentX, &o.parentY) != 2) return false;
    } else if (args[i] == "--destroy-after") {
      o.destroyAfterMs = std::atoi(v.c_str());
    } else if (args[i] == "--timeout") {
      o.timeoutMs = static_cast<DWORD>(std::atol(v.c_str()));
    } else if (args[i] == "--repaints") {
      o.repaints = std::atoi(v.c_str());
    } else if (args[i] == "--counts") {
      o.counts = v != "0";
    } else if (args[i] == "--after-stop") {
      o.afterStop = v != "0";
    } else if (args[i] == "--in") {
      o.foreignParent = std::strtoull(v.c_str(), nullptr, 10);
    } else if (args[i] == "--close-after") {
      o.closeAfterMs = std::atoi(v.c_str());
    } else if (args[i] == "--close-child-after") {
      o.closeChildAfterMs = std::atoi(v.c_str());
    } else if (args[i] == "--tail") {
      o.hasTail = true;
      o.tail = v;
    } else {
      return false;
    }
  }
  if (i >= args.size()) return false;
  o.program = args[i];
  o.args.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
  return true;
}

// Two copies at the same moment: the single-instance check of one must find
// the other's mutex, however close together the two checks come.
int CommandRace(const std::vector<std::string>& args) {
  if (args.size() != 2) return 2;
  const int rounds = std::atoi(args[0].c_str());
  RegisterOwnClasses();
  HINSTANCE self = GetModuleHandleA(nullptr);
  for (int round = 1; round <= rounds; ++round) {
    HWND parent = CreateWindowExA(0, kParentClass, "Quindle test monitor", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                                  40, 40, 152, 112, nullptr, nullptr, self, nullptr);
    const std::string commandLine = Quoted(args[1]) + " /p " + std::to_string(HandleNumber(parent));
    PROCESS_INFORMATION copies[2] = {};
    for (PROCESS_INFORMATION& pi : copies) {
      STARTUPINFOA si{};
      si.cb = sizeof si;
      std::vector<char> line(commandLine.begin(), commandLine.end());
      line.push_back('\0');
      if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &si,
                          &pi)) {
        Say("error=CreateProcess failed %lu", GetLastError());
        return 2;
      }
    }
    for (PROCESS_INFORMATION& pi : copies) ResumeThread(pi.hThread);

    // A copy turned away ends at once; one that runs holds the mutex until
    // its window goes. Two that both run both show a preview.
    bool ran[2] = {false, false};
    const DWORD start = GetTickCount();
    for (;;) {
      PumpOwnMessages();
      for (HWND child = FindWindowExA(parent, nullptr, nullptr, nullptr); child != nullptr;
           child = FindWindowExA(parent, child, nullptr, nullptr)) {
        DWORD pid = 0;
        GetWindowThreadProcessId(child, &pid);
        for (int i = 0; i < 2; ++i) ran[i] = ran[i] || pid == copies[i].dwProcessId;
      }
      bool ended = false;
      for (const PROCESS_INFORMATION& pi : copies)
        ended = ended || WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0;
      if (ended || (ran[0] && ran[1]) || GetTickCount() - start > 60000) break;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    DestroyWindow(parent);  // the host closes its dialog: a running preview ends
    std::string codes;
    for (PROCESS_INFORMATION& pi : copies) {
      DWORD code = 0;
      // Messages taken while waiting: a copy may still be sending to this
      // thread's window (its child's creation tells the parent).
      const DWORD waitStart = GetTickCount();
      bool done = false;
      while (!done && GetTickCount() - waitStart < 30000) {
        done = MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 20, QS_ALLINPUT) == WAIT_OBJECT_0;
        PumpOwnMessages();
      }
      if (!done) {
        TerminateProcess(pi.hProcess, 9999);
        WaitForSingleObject(pi.hProcess, 5000);
      }
      GetExitCodeProcess(pi.hProcess, &code);
      codes += (codes.empty() ? "" : ",") + (done ? std::to_string(code) : std::string("timeout"));
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
    }
    Say("round_%d=%s", round, codes.c_str());
  }
  Say("done=1");
  return 0;
}

int CommandRun(const std::vector<std::string>& rawArgs) {
  RunOptions o;
  if (!ParseRunOptions(rawArgs, o)) return 2;
  RegisterOwnClasses();
  HINSTANCE self = GetModuleHandleA(nullptr);

  HWND parent = nullptr;
  if (o.parentWidth > 0) {
    // A frame makes the window rectangle larger than the client area, so
    // that a preview sized by the wrong one shows.
    parent = CreateWindowExA(0, kParentClass, "Quindle test monitor",
                             WS_POPUP | WS_BORDER | WS_VISIBLE | WS_CLIPCHILDREN,
                             o.parentX, o.parentY, o.parentWidth, o.parentHeight, nullptr, nullptr,
                             self, nullptr);
    UpdateWindow(parent);
    DescribeWindow("parent_", parent);
    RECT client;
    GetClientRect(parent, &client);
    POINT origin{0, 0};
    ClientToScreen(parent, &origin);
    Say("parent_client=%ld,%ld,%ld,%ld", origin.x, origin.y, client.right, client.bottom);
  }
  if (o.foreignParent != 0) parent = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(o.foreignParent));
  HWND dead = CreateWindowExA(0, kParentClass, "gone", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, self,
                              nullptr);
  DestroyWindow(dead);

  std::string commandLine = Quoted(o.program);
  if (o.hasTail) {
    std::string tail = Substitute(o.tail, parent, dead);
    // {byte:HH}: that byte, whatever the code page of this program's own
    // command line would make of it.
    for (std::size_t at; (at = tail.find("{byte:")) != std::string::npos && at + 9 <= tail.size();) {
      tail.replace(at, 9, 1, static_cast<char>(std::strtoul(tail.substr(at + 6, 2).c_str(), nullptr, 16)));
    }
    const std::size_t fill = tail.find("{fill:");
    if (fill != std::string::npos && tail.size() > fill + 7 && tail[fill + 7] == '}') {
      const char c = tail[fill + 6];
      const std::size_t rest = commandLine.size() + 1 + tail.size() - 8;
      tail.replace(fill, 8, rest < 32766 ? 32766 - rest : 0, c);
    }
    commandLine += " " + tail;
  }
  for (const std::string& a : o.args) {
    const std::string s = Substitute(a, parent, dead);
    commandLine += " " + (s.find(' ') != std::string::npos ? Quoted(s) : s);
  }
  Say("command=%s", commandLine.size() > 200 ? (commandLine.substr(0, 200) + "...").c_str() : commandLine.c_str());
  Say("command_length=%u", static_cast<unsigned>(commandLine.size()));
  PumpOwnMessages();

  if (o.afterStop && !WaitForStop()) {
    Say("error=no full-screen saver ran and stopped within a minute");
    return 2;
  }

  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    Say("error=CreateProcess failed %lu", GetLastError());
    return 2;
  }
  CloseHandle(pi.hThread);
  Say("started=1");

  std::set<HWND> seen;
  std::string names;
  SaverWindows collect{pi.dwProcessId, &seen, &names};
  HWND child = nullptr;
  DWORD childFoundAt = 0, childSeenAt = 0;
  bool destroyed = false, timedOut = false;
  int repaintsTaken = 0;
  bool repaintPending = false, countsSaid = false;
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD r = MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 20, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) break;
    PumpOwnMessages();
    EnumWindows(CollectSaverWindow, reinterpret_cast<LPARAM>(&collect));
    if (parent && !destroyed && !child) {
      // The child exists from inside the saver's CreateWindowEx on, and only
      // shows its final style when that call has returned: report it once it
      // is visible (or has had ample time to become so).
      HWND found = FindWindowExA(parent, nullptr, nullptr, nullptr);
      if (found && !childFoundAt) childFoundAt = GetTickCount();
      if (found && (IsWindowVisible(found) || GetTickCount() - childFoundAt > 3000)) {
        child = found;
        childSeenAt = GetTickCount();
        DescribeWindow("child_", child);
      }
    }
    if (child && !destroyed && repaintsTaken < o.repaints) {
      if (!repaintPending) {
        InvalidateRect(child, nullptr, FALSE);  // as uncovering the host's window does
        repaintPending = true;
      } else if (!GetUpdateRect(child, nullptr, FALSE)) {
        repaintPending = false;
        Say("repainted=%d", ++repaintsTaken);
      }
      if (repaintsTaken == o.repaints) childSeenAt = GetTickCount();
    }
    if (child && !destroyed && repaintsTaken == o.repaints && o.counts && !countsSaid) {
      testhost::SayCounts("saver_", testhost::CountProcess(pi.dwProcessId));
      countsSaid = true;
    }
    if (child && !destroyed && o.closeChildAfterMs >= 0 &&
        GetTickCount() - childSeenAt >= static_cast<DWORD>(o.closeChildAfterMs)) {
      PostMessageA(child, WM_CLOSE, 0, 0);
      destroyed = true;
      Say("child_closed=1");
    }
    if (child && !destroyed && o.closeAfterMs >= 0 &&
        GetTickCount() - childSeenAt >= static_cast<DWORD>(o.closeAfterMs)) {
      PostMessageA(parent, WM_CLOSE, 0, 0);
      destroyed = true;
      Say("closed=1");
    }
    if (child && !destroyed && o.destroyAfterMs >= 0 && repaintsTaken == o.repaints &&
        GetTickCount() - childSeenAt >= static_cast<DWORD>(o.destroyAfterMs)) {
      DestroyWindow(parent);
      destroyed = true;
      Say("destroyed=1");
    }
    if (GetTickCount() - start > o.timeoutMs) {
      timedOut = true;
      TerminateProcess(pi.hProcess, 9999);
      WaitForSingleObject(pi.hProcess, 5000);
      break;
    }
  }
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  Say("child_seen=%d", child ? 1 : 0);
  Say("windows=%u", static_cast<unsigned>(seen.size()));
  Say("window_list=%s", names.c_str());
  if (timedOut) {
    Say("exit=timeout");
    return 3;
  }
  Say("exit=%lu", static_cast<unsigned long>(code));
  if (o.counts) testhost::SaySystemCounts(testhost::CountSystem());
  return 0;
}

// The short (8.3) form of an existing path, as GetShortPathNameW gives it
// (the form the screen-saver settings may store): "short=PATH", in UTF-8.
int CommandShortPath(const std::vector<std::string>& args) {
  if (args.size() != 1) return 2;
  const int wide = MultiByteToWideChar(CP_UTF8, 0, args[0].c_str(), -1, nullptr, 0);
  std::wstring path(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, args[0].c_str(), -1, path.data(), wide);
  const DWORD need = GetShortPathNameW(path.c_str(), nullptr, 0);
  if (need == 0) {
    Say("error=%lu", static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  std::wstring shortPath(need, L'\0');
  const DWORD got = GetShortPathNameW(path.c_str(), shortPath.data(), need);
  shortPath.resize(got);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, shortPath.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, shortPath.c_str(), -1, utf8.data(), bytes, nullptr, nullptr);
  Say("short=%s", utf8.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: quindle-test-host config|state|pixel|find|close|pattern|end-savers|run ...\n");
    return 2;
  }
  // Started in the background, the driver is told first that the program
  // runs: Wine's launcher now and then fails to start one at all, and prints
  // that on this same stdout.
  if (const char* announce = std::getenv("QUINDLE_TEST_HOST_ANNOUNCE"); announce && std::strcmp(announce, "1") == 0)
    Say("host_started=1");
  const std::string command = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "config") return CommandConfig(args);
  if (command == "value") return CommandValue(args);
  if (command == "key") return CommandKey(args);
  if (command == "state") return CommandState();
  if (command == "pixel") return CommandPixel(args);
  if (command == "wallpaper") return CommandWallpaper(args);
  if (command == "find") return CommandFind(args, false);
  if (command == "close") return CommandFind(args, true);
  if (command == "list") return CommandList(args);
  if (command == "press") return CommandPress(args);
  if (command == "display-changed") return CommandDisplayChanged();
  if (command == "children") return CommandChildren(args);
  if (command == "wait-visible") return CommandWaitVisible(args);
  if (command == "sync") return CommandSync(args);
  if (command == "watch-mutex") return CommandWatchMutex();
  if (command == "pattern") return CommandPattern(args);
  if (command == "run") return CommandRun(args);
  if (command == "race") return CommandRace(args);
  if (command == "end-savers") return CommandEndSavers();
  if (command == "counts") return CommandCounts();
  if (command == "watch-structures") return CommandWatchStructures(args);
  if (command == "idle") return CommandIdle();
  if (command == "short-path") return CommandShortPath(args);
  std::fprintf(stderr, "quindle-test-host: unknown command %s\n", command.c_str());
  return 2;
}
