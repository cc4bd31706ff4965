#!/usr/bin/python3
"""Makes a file manager late: the moment it answers a ping (as it does right before it is sent a key),
it is stopped for a while, so what the key asks of it happens only when it goes on.

usage: stall_after_ping.py FILE_MANAGER_PID SECONDS

Prints READY once it listens, and STALLED once it has stopped and continued the file manager; then ends.
"""
import os
import signal
import sys
import time

from Xlib import X, display

if len(sys.argv) != 3:
    sys.exit(__doc__)
PID, SECONDS = int(sys.argv[1]), float(sys.argv[2])

d = display.Display()
root = d.screen().root
# Answers to pings go to the root window, for the window manager; anyone listening there hears them.
root.change_attributes(event_mask=X.SubstructureNotifyMask | X.StructureNotifyMask)
PROTOCOLS, PING = d.intern_atom("WM_PROTOCOLS"), d.intern_atom("_NET_WM_PING")
d.sync()
print("READY", flush=True)
while True:
    e = d.next_event()
    if e.type == X.ClientMessage and e.client_type == PROTOCOLS and e.data[1][0] == PING:
        os.kill(PID, signal.SIGSTOP)
        break
time.sleep(SECONDS)
os.kill(PID, signal.SIGCONT)
print("STALLED", flush=True)
