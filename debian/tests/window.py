#!/usr/bin/python3
"""Starts an Xvfb on a free display, runs cable there, finds its window, closes it
with WM_DELETE_WINDOW and checks that the program ends with status 0. Every wait
is bounded."""
import os
import subprocess
import sys
import time

from Xlib import X, display, error, protocol

TIMEOUT = 30


def wait_for(what, condition):
    end = time.monotonic() + TIMEOUT
    while time.monotonic() < end:
        found = condition()
        if found:
            return found
        time.sleep(0.05)
    sys.exit(f"FAIL: no {what} after {TIMEOUT} s")


def find_window(window, name):
    try:
        if window.get_wm_name() == name and window.get_attributes().map_state == X.IsViewable:
            return window
        children = window.query_tree().children
    except error.XError:
        return None
    for child in children:
        found = find_window(child, name)
        if found:
            return found
    return None


def main():
    language = os.environ.get("LANG", "C")
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24", "-nolisten", "tcp"],
        pass_fds=[write_end], stdin=subprocess.DEVNULL)
    os.close(write_end)
    program = None
    try:
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            sys.exit("FAIL: Xvfb did not start")
        name = ":" + number
        connection = wait_for("X server", lambda: _connect(name))
        environment = dict(os.environ, DISPLAY=name, QT_QPA_PLATFORM="xcb")
        program = subprocess.Popen(["cable"], env=environment, stdin=subprocess.DEVNULL)
        root = connection.screen().root
        window = wait_for('window "Cables"', lambda: find_window(root, "Cables"))
        geometry = window.get_geometry()
        if geometry.width < 300 or geometry.height < 150:
            sys.exit(f"FAIL: the window is {geometry.width} x {geometry.height}")
        protocols = connection.intern_atom("WM_PROTOCOLS")
        delete = connection.intern_atom("WM_DELETE_WINDOW")
        window.send_event(protocol.event.ClientMessage(
            window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0])))
        connection.flush()
        try:
            status = program.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            sys.exit(f"FAIL: cable still runs {TIMEOUT} s after its window was closed")
        program = None
        if status != 0:
            sys.exit(f"FAIL: cable ended with status {status}")
        print(f"ok: cable opened and closed its window ({language}, "
              f"{geometry.width} x {geometry.height})")
    finally:
        if program is not None:
            program.kill()
            program.wait()
        server.terminate()
        server.wait(TIMEOUT)


def _connect(name):
    try:
        return display.Display(name)
    except (error.DisplayError, error.ConnectionClosedError, OSError):
        return None


if __name__ == "__main__":
    main()
