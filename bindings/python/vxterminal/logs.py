"""Following a terminal image's logs (logs/NAME.log) line by line.

A log is written one whole line at a time and, at its size cap, renamed to
NAME.log.1 while a new NAME.log starts; clearing it truncates it. A follower
keeps the file's identity (device and inode) and its offset, so that it
finishes a rotated file before it reads the new one and starts again from the
top after a truncation. A line is handed out only once its newline is there.
"""

import os

__all__ = ["LogFollower", "unescape", "parse_message_box", "parse_read", "parse_journal"]


class LogFollower:
    """Lines a log gains after the follower was made (or all of it, with
    from_start=True)."""

    def __init__(self, path, from_start=False):
        self.path = path
        self._identity = None
        self._offset = 0
        self._partial = b""
        st = self._stat(path)
        if st is not None:
            self._identity = (st.st_dev, st.st_ino)
            self._offset = 0 if from_start else st.st_size

    @staticmethod
    def _stat(path):
        try:
            return os.stat(path)
        except FileNotFoundError:
            return None

    def _read_from(self, path, offset):
        try:
            with open(path, "rb") as f:
                f.seek(offset)
                return f.read()
        except FileNotFoundError:
            return b""

    def poll(self):
        """The whole lines written since the last poll, as str (UTF-8)."""
        data = b""
        st = self._stat(self.path)
        if st is None:
            return []
        identity = (st.st_dev, st.st_ino)
        if self._identity is not None and identity != self._identity:
            # Rotated: the rest of the file we followed is now NAME.log.1.
            old = self._stat(self.path + ".1")
            if old is not None and (old.st_dev, old.st_ino) == self._identity:
                data += self._read_from(self.path + ".1", self._offset)
            self._identity, self._offset = identity, 0
        elif self._identity is None:
            self._identity, self._offset = identity, 0
        elif st.st_size < self._offset:
            # Truncated (the log was cleared): what is there now is new.
            self._offset, self._partial = 0, b""
        fresh = self._read_from(self.path, self._offset)
        self._offset += len(fresh)
        data = self._partial + data + fresh
        *lines, self._partial = data.split(b"\n")
        return [line.decode("utf-8", "replace") for line in lines]


def unescape(text):
    """The logs' and the channel's escapes: \\\\, \\t, \\n, \\r."""
    out, i = [], 0
    names = {"\\": "\\", "t": "\t", "n": "\n", "r": "\r"}
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text) and text[i + 1] in names:
            out.append(names[text[i + 1]])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def parse_read(line):
    """A line of reads.log: (window class, wParam, text)."""
    window, wparam, text = line.split("\t", 2)
    return window, int(wparam), unescape(text)


def parse_message_box(line):
    """A line of msgbox.log: (type, caption, text)."""
    kind, caption, text = line.split("\t", 2)
    return int(kind, 16), unescape(caption), unescape(text)


def parse_journal(line):
    """A line of journal.log: (time in ms, engine library, the call as written)."""
    time, library, call = line.split(" ", 2)
    return int(time), library, call
