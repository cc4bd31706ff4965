#!/usr/bin/python3
"""Holds the files of a tree, so that whoever opens one of them waits there until this tool lets go: it
asks the kernel to hold each opening of a file in the tree's folders for its permission (fanotify; needs
root) and gives it only when told to. A copy of the tree then stops at the first file each of its threads
opens, a place the test knows, for as long as the test wants.
usage: hold_files.py FOLDER
Prints 'HELD' once the folders are marked and 'REACHED' once someone waits at one of the files, flushed;
lets every opening go and ends on SIGUSR1 or SIGTERM."""
import ctypes
import os
import select
import signal
import struct
import sys

FAN_CLASS_CONTENT, FAN_CLOEXEC, FAN_NONBLOCK = 0x04, 0x01, 0x02
FAN_MARK_ADD, FAN_OPEN_PERM, FAN_EVENT_ON_CHILD, FAN_ALLOW = 0x01, 0x00010000, 0x08000000, 0x01
AT_FDCWD = -100
EVENT = struct.Struct("=IBBHQii")  # event_len, vers, reserved, metadata_len, mask, fd, pid

libc = ctypes.CDLL(None, use_errno=True)
libc.fanotify_mark.argtypes = [ctypes.c_int, ctypes.c_uint, ctypes.c_uint64, ctypes.c_int, ctypes.c_char_p]
done = False


def let_go(*_):
    global done
    done = True


signal.signal(signal.SIGUSR1, let_go)
signal.signal(signal.SIGTERM, let_go)
group = libc.fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, os.O_RDONLY | os.O_CLOEXEC)
if group < 0:
    sys.exit("fanotify: " + os.strerror(ctypes.get_errno()))
for folder, _, _ in os.walk(sys.argv[1]):
    if libc.fanotify_mark(group, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD, folder.encode()) != 0:
        sys.exit("fanotify_mark %s: %s" % (folder, os.strerror(ctypes.get_errno())))
print("HELD", flush=True)
waiting = []
while not done:
    try:
        ready, _, _ = select.select([group], [], [], 0.05)
        data = os.read(group, 65536) if ready else b""
    except (BlockingIOError, InterruptedError):
        continue
    offset = 0
    while offset + EVENT.size <= len(data):
        length, _, _, _, _, fd, _ = EVENT.unpack_from(data, offset)
        if not waiting:
            print("REACHED", flush=True)
        waiting.append(fd)
        offset += length
for fd in waiting:
    os.write(group, struct.pack("=iI", fd, FAN_ALLOW))
    os.close(fd)
os.close(group)  # allows whatever it still holds
