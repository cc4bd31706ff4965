#!/usr/bin/python3
"""A program that takes the clipboard around the file manager's copy, as a hostile neighbour would.

usage: clipboard_owner.py intrude PATH FILE_MANAGER_PID
         owns the clipboard with PATH as a file list; once somebody has read it, and again each time the
         file manager's process copies, takes the clipboard back at once with PATH as the file list

Prints READY once it owns the clipboard; runs until killed.
"""
import sys

from Xlib import X, Xatom, display, error
from Xlib.ext import res, xfixes
from Xlib.protocol import event

if len(sys.argv) != 4 or sys.argv[1] != "intrude":
    sys.exit(__doc__)
PATH, FILE_MANAGER = sys.argv[2], int(sys.argv[3])

d = display.Display()
screen = d.screen()
window = screen.root.create_window(-10, -10, 1, 1, 0, screen.root_depth)
CLIPBOARD, TARGETS, URI_LIST = (d.intern_atom(n) for n in ("CLIPBOARD", "TARGETS", "text/uri-list"))
DATA = ("file://" + PATH + "\r\n").encode()


def own():
    # At the server's time of the request: waiting for a time stamp could drop a request meanwhile.
    window.set_selection_owner(CLIPBOARD, X.CurrentTime)
    d.flush()


def answer(request):
    """Answers the request; true when the file list was given."""
    prop = request.property or request.target
    given = request.target in (TARGETS, URI_LIST)
    try:
        if request.target == TARGETS:
            request.requestor.change_property(prop, Xatom.ATOM, 32, [TARGETS, URI_LIST])
        elif given:
            request.requestor.change_property(prop, URI_LIST, 8, DATA)
        request.requestor.send_event(event.SelectionNotify(
            time=request.time, requestor=request.requestor, selection=request.selection,
            target=request.target, property=prop if given else X.NONE))
        d.flush()
    except error.XError:
        return False
    return request.target == URI_LIST


def process_of(owner):
    """The process of the client that made the window, as the X server knows it."""
    reply = d.res_query_client_ids([{"client": owner, "mask": res.LocalClientPIDMask}])
    for id in reply.ids:
        if id.spec.mask & res.LocalClientPIDMask and id.value:
            return id.value[0]
    return 0


d.xfixes_query_version()
d.xfixes_select_selection_input(screen.root, CLIPBOARD, xfixes.XFixesSetSelectionOwnerNotifyMask)
own()
print("READY", flush=True)
while True:
    e = d.next_event()
    if e.type == X.SelectionRequest:
        if answer(e):
            own()
    elif isinstance(e, xfixes.SetSelectionOwnerNotify):
        if e.owner and e.owner.id != window.id and process_of(e.owner.id) == FILE_MANAGER:
            own()
