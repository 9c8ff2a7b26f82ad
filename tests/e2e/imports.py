#!/usr/bin/env python3
"""The .scr starts on Windows 7: it imports exactly the DLLs it always has,
all of which Windows 7 ships, and none of the functions of newer systems
(those are looked up at run time).

    imports.py OBJDUMP quindle3d.scr
"""
import re
import subprocess
import sys

DLLS = {"advapi32.dll", "comctl32.dll", "comdlg32.dll", "gdi32.dll", "glu32.dll", "kernel32.dll",
        "msvcrt.dll", "opengl32.dll", "shell32.dll", "user32.dll"}
# Windows 8.1 and 10 functions that the program uses only through GetProcAddress.
NEWER = {"GetDpiForWindow", "GetDpiForSystem", "GetDpiForMonitor", "SetThreadDpiAwarenessContext",
         "IsValidDpiAwarenessContext", "AdjustWindowRectExForDpi", "GetSystemMetricsForDpi",
         "SetProcessDpiAwarenessContext", "EnableNonClientDpiScaling"}


def main():
    objdump, scr = sys.argv[1:3]
    text = subprocess.run([objdump, "-p", scr], check=True, stdout=subprocess.PIPE, text=True).stdout
    dlls = {name.lower() for name in re.findall(r"DLL Name: (\S+)", text)}
    names = set(re.findall(r"^\s+[0-9a-f]+\s+\d+\s+(\w+)\s*$", text, re.M))
    status = 0
    if dlls != DLLS:
        print("imports %s; expected %s" % (sorted(dlls), sorted(DLLS)))
        status = 1
    for name in sorted(names & NEWER):
        print("imports %s, which Windows 7 lacks" % name)
        status = 1
    if not names:
        print("found no imported functions: objdump's output was not understood")
        status = 1
    print("%d DLLs, %d functions imported" % (len(dlls), len(names)))
    return status


if __name__ == "__main__":
    sys.exit(main())
