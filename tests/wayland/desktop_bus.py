#!/usr/bin/env python3
"""The tests' calls on a desktop's session bus, run as the session's user
(the bus takes no one else):

    has NAME                 status 0 when NAME has an owner
    kwin-shot FILE           KWin's picture of the whole workspace
                             (org.kde.KWin.ScreenShot2), as a PPM
    mutter-input             lines on stdin through mutter's remote desktop:
                               key CODE | move DX DY
                             "ready" once its device exists, "done" after each
    mutter-idle SECONDS      "idle" each time mutter's idle watch of that
                             time fires (a second watcher: the desktop's lock)
"""
import os
import signal
import sys
import threading

import dbus
import dbus.mainloop.glib
from gi.repository import GLib  # noqa: F401  (the main loop)


def has(name):
    return 0 if dbus.SessionBus().name_has_owner(name) else 1


def kwin_shot(path):
    bus = dbus.SessionBus()
    shot = dbus.Interface(bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2"), "org.kde.KWin.ScreenShot2")
    r, w = os.pipe()
    chunks = []
    reader = threading.Thread(target=lambda: chunks.extend(iter(lambda: os.read(r, 1 << 20), b"")))
    reader.start()
    # KWin writes the picture with its next rendered frame: a clear end,
    # not a hang, when none comes.
    signal.signal(signal.SIGALRM, lambda *_: os._exit(print("kwin-shot: no picture from KWin within 60 s") or 2))
    signal.alarm(60)
    info = shot.CaptureWorkspace({"native-resolution": True}, dbus.types.UnixFd(w), timeout=60)
    os.close(w)
    reader.join()
    signal.alarm(0)
    data = b"".join(chunks)
    width, height, stride = int(info["width"]), int(info["height"]), int(info["stride"])
    rgb = bytearray()
    for y in range(height):  # QImage's 32-bit formats: B, G, R, A in memory
        row = data[y * stride:y * stride + width * 4]
        rgb += bytes(b for i in range(0, len(row), 4) for b in (row[i + 2], row[i + 1], row[i]))
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height) + bytes(rgb))
    return 0


def mutter_input():
    bus = dbus.SessionBus()
    rd = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop"),
                        "org.gnome.Mutter.RemoteDesktop")
    path = rd.CreateSession()
    session = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop", path),
                             "org.gnome.Mutter.RemoteDesktop.Session")
    session.Start()
    # The session's first event of each kind goes into making its device
    # (the seat's keyboard appears only then): a harmless one of each, the
    # shift key pressed and released (a release alone is refused).
    session.NotifyPointerMotionRelative(1.0, 0.0)
    session.NotifyKeyboardKeycode(dbus.UInt32(42), True)
    session.NotifyKeyboardKeycode(dbus.UInt32(42), False)
    print("ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        if words[:1] == ["key"]:
            session.NotifyKeyboardKeycode(dbus.UInt32(int(words[1])), True)
            session.NotifyKeyboardKeycode(dbus.UInt32(int(words[1])), False)
        elif words[:1] == ["move"]:
            session.NotifyPointerMotionRelative(float(words[1]), float(words[2]))
        print("done", flush=True)
    try:
        session.Stop()
    except dbus.exceptions.DBusException:
        pass  # mutter is gone already (a test that ends the session)
    return 0


def mutter_idle(seconds):
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    monitor = dbus.Interface(bus.get_object("org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core"),
                             "org.gnome.Mutter.IdleMonitor")
    watch = monitor.AddIdleWatch(dbus.UInt64(int(float(seconds) * 1000)))

    def fired(id):
        if id == watch:
            print("idle", flush=True)
    bus.add_signal_receiver(fired, "WatchFired", "org.gnome.Mutter.IdleMonitor",
                            path="/org/gnome/Mutter/IdleMonitor/Core")
    print("watching", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    sys.exit({"has": has, "kwin-shot": kwin_shot, "mutter-input": mutter_input, "mutter-idle": mutter_idle}[command](*args))
