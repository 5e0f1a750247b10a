"""Drops files on an X window as a file manager does, through XDND.

    xdnd_drop.py WINDOW X Y FILE...

WINDOW is the X window's id (as xdotool prints it), X and Y the point of
the drop on the screen, FILE... the files, offered as one text/uri-list.
xdotool cannot be the source of a drag, so this is one: it owns the
XdndSelection, sends XdndEnter, XdndPosition and, once the target accepts,
XdndDrop, hands the target the list when it asks for it, and ends when the
target sends XdndFinished.

Exits 0 when the target took the drop, 1 when it refused it or did not
answer within 10 seconds, 2 on wrong arguments. Runs under Debian's
/usr/bin/python3, which has python3-xlib.
"""

import os
import select
import sys
import time
import urllib.parse

from Xlib import X, display
from Xlib.protocol import event

TIMEOUT_SECONDS = 10
OUR_VERSION = 5


def uri_list(names):
    return "".join(
        "file://" + urllib.parse.quote(os.path.abspath(name)) + "\r\n" for name in names
    ).encode()


def main(argv):
    if len(argv) < 5:
        print("Usage: xdnd_drop.py WINDOW X Y FILE...", file=sys.stderr)
        return 2
    target_id, x, y = int(argv[1], 0), int(argv[2]), int(argv[3])
    data = uri_list(argv[4:])

    d = display.Display()
    atom = lambda name: d.intern_atom(name)
    aware, enter, position, status = (atom(n) for n in ("XdndAware", "XdndEnter", "XdndPosition", "XdndStatus"))
    drop, finished, leave = atom("XdndDrop"), atom("XdndFinished"), atom("XdndLeave")
    selection, copy, uris = atom("XdndSelection"), atom("XdndActionCopy"), atom("text/uri-list")

    target = d.create_resource_object("window", target_id)
    prop = target.get_full_property(aware, X.AnyPropertyType)
    if prop is None or not prop.value:
        print(f"xdnd_drop: window 0x{target_id:x} does not take XDND drops", file=sys.stderr)
        return 1
    version = min(OUR_VERSION, prop.value[0])

    source = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    source.set_selection_owner(selection, X.CurrentTime)

    def send(kind, values):
        values = (list(values) + [0] * 5)[:5]
        message = event.ClientMessage(window=target, client_type=kind, data=(32, values))
        target.send_event(message, event_mask=0)
        d.flush()

    send(enter, [source.id, version << 24, uris])
    send(position, [source.id, 0, (x << 16) | (y & 0xFFFF), X.CurrentTime, copy])

    dropped = False
    end = time.monotonic() + TIMEOUT_SECONDS
    while True:
        while d.pending_events():
            ev = d.next_event()
            if ev.type == X.SelectionRequest:
                # The target asks for the list: in the property it named,
                # then tell it where the list is (or that there is none).
                notify_property = ev.property
                if ev.target == uris:
                    ev.requestor.change_property(ev.property, uris, 8, data)
                else:
                    notify_property = X.NONE
                notify = event.SelectionNotify(time=ev.time, requestor=ev.requestor,
                                               selection=ev.selection, target=ev.target,
                                               property=notify_property)
                ev.requestor.send_event(notify, event_mask=0)
                d.flush()
            elif ev.type == X.ClientMessage and ev.client_type == status and not dropped:
                if not ev.data[1][1] & 1:
                    send(leave, [source.id])
                    print("xdnd_drop: the window refused the drop", file=sys.stderr)
                    return 1
                send(drop, [source.id, 0, X.CurrentTime])
                dropped = True
            elif ev.type == X.ClientMessage and ev.client_type == finished:
                return 0
        left = end - time.monotonic()
        if left <= 0:
            print("xdnd_drop: the window did not "
                  + ("finish the drop" if dropped else "answer"), file=sys.stderr)
            return 1
        select.select([d.fileno()], [], [], left)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
