#!/usr/bin/python3
"""A clipboard owner whose answer never ends, as a hostile program would make it.

usage: endless_owner.py

Offers text and an image. Each request for them is answered in pieces (INCR) that never end: once the
reader takes the announcement, one-byte pieces keep coming faster than it can take them, so news of one
is always waiting for it, for as long as its window lives.

Prints READY once it owns the clipboard; runs until killed.
"""
import sys

from Xlib import X, Xatom, display
from Xlib.protocol import event

if len(sys.argv) != 1:
    sys.exit(__doc__)

d = display.Display()
gone = set()  # windows of readers that went away
d.set_error_handler(lambda err, request: gone.add(getattr(err, "resource_id", None)))
screen = d.screen()
window = screen.root.create_window(-10, -10, 1, 1, 0, screen.root_depth)
CLIPBOARD, TARGETS, INCR = (d.intern_atom(n) for n in ("CLIPBOARD", "TARGETS", "INCR"))
OFFERED = [d.intern_atom(n) for n in ("UTF8_STRING", "text/plain;charset=utf-8", "image/png")]

announced = {}  # (requestor window, property) -> target, until the reader takes the announcement
sending = []  # (requestor, property, target) of answers being sent


def answer(request):
    prop = request.property or request.target
    if request.target == TARGETS:
        request.requestor.change_property(prop, Xatom.ATOM, 32, [TARGETS] + OFFERED)
    elif request.target in OFFERED:
        request.requestor.change_attributes(event_mask=X.PropertyChangeMask)
        # A modest size, so the reader cannot refuse it from the start.
        request.requestor.change_property(prop, INCR, 32, [1024])
        announced[(request.requestor.id, prop)] = request.target
    else:
        prop = X.NONE
    request.requestor.send_event(event.SelectionNotify(
        time=request.time, requestor=request.requestor, selection=request.selection,
        target=request.target, property=prop))


def begin(e):
    target = announced.pop((e.window.id, e.atom), None)
    if target:
        # No more news of the reader's deletions: reading them would slow the sending down.
        e.window.change_attributes(event_mask=0)
        sending.append((e.window, e.atom, target))


window.set_selection_owner(CLIPBOARD, X.CurrentTime)
if d.get_selection_owner(CLIPBOARD) != window:
    sys.exit("could not own the clipboard")
print("READY", flush=True)
while True:
    while d.pending_events() or not sending:
        e = d.next_event()
        if e.type == X.SelectionRequest:
            answer(e)
        elif e.type == X.PropertyNotify and e.state == X.PropertyDelete:
            begin(e)
        d.flush()
    for entry in list(sending):
        requestor, prop, target = entry
        for _ in range(64):
            requestor.change_property(prop, target, 8, b"x", mode=X.PropModeAppend)
        d.flush()  # not a round trip: the reader must never catch up
        if requestor.id in gone:
            sending.remove(entry)
