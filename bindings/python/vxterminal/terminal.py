"""A simulated terminal driven from Python: make an image with `vxterm new`,
run a program on it with `vxterm exec`, act on it as a person would (keys,
pictures and labels in the scanner's view) and watch what it does (reads,
the program's output, the journal, the console, message boxes).

Keys go through `vxterm press`/`release`/`tap`, which return once the program
has handled the key and the reads it caused; the view and the program's
state go through the image's control channel. Every failure raises a
VxtermError (or one of its subclasses) with the reason the tool gave.
"""

import os
import queue
import shutil
import signal
import socket
import subprocess
import threading
import time
from collections import namedtuple

from .logs import LogFollower, parse_journal, parse_message_box, parse_read

__all__ = [
    "VxtermError", "ChannelError", "TimeoutExpired", "ProgramExited",
    "Read", "MessageBox", "Terminal", "find_vxterm",
]


class VxtermError(Exception):
    """A vxterm command failed; .command and .output say which and why."""

    def __init__(self, message, command=None, output=""):
        super().__init__(message)
        self.command = command
        self.output = output


class ChannelError(VxtermError):
    """The control channel refused a request or could not be reached."""


class TimeoutExpired(VxtermError):
    """What was waited for did not come in time."""


class ProgramExited(VxtermError):
    """The program ended while something was still expected of it."""


Read = namedtuple("Read", "window wparam text")
MessageBox = namedtuple("MessageBox", "type caption text")


def find_vxterm(explicit=None):
    """The vxterm to run: explicit, $VXTERM, build/bin/vxterm of this
    checkout, or vxterm on PATH."""
    candidates = [explicit, os.environ.get("VXTERM")]
    here = os.path.dirname(os.path.abspath(__file__))
    candidates.append(os.path.join(here, "..", "..", "..", "build", "bin", "vxterm"))
    candidates.append(shutil.which("vxterm"))
    for path in candidates:
        if path and os.path.isfile(path) and os.access(path, os.X_OK):
            return os.path.abspath(path)
    raise VxtermError("vxterm not found: pass its path, set VXTERM, or put it on PATH")


class _Channel:
    """One connection to the image's control channel: a request per line,
    one reply line each ("ok ..." or "error MESSAGE")."""

    def __init__(self, image, timeout):
        path = os.path.join(image, "control.sock")
        redirect = os.path.join(image, "control.path")
        if os.path.exists(redirect):
            with open(redirect, encoding="utf-8") as f:
                path = f.read().strip()
        self._sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._sock.settimeout(timeout)
        try:
            self._sock.connect(path)
        except OSError as e:
            self._sock.close()
            raise ChannelError(f"no program runs on {image} ({e.strerror or e})") from None
        self._buffer = b""

    def request(self, line):
        if "\n" in line or "\r" in line:
            raise ChannelError(f"a request is one line: {line!r}")
        try:
            self._sock.sendall(line.encode("utf-8") + b"\n")
            while b"\n" not in self._buffer:
                chunk = self._sock.recv(4096)
                if not chunk:
                    raise ChannelError(f"the channel closed while answering {line!r}")
                self._buffer += chunk
        except socket.timeout:
            raise TimeoutExpired(f"no answer to {line!r}") from None
        except OSError as e:
            raise ChannelError(f"channel failed on {line!r}: {e}") from None
        reply, self._buffer = self._buffer.split(b"\n", 1)
        reply = reply.decode("utf-8", "replace")
        if reply == "ok" or reply.startswith("ok "):
            return reply[3:]
        raise ChannelError(f"{line.split(' ')[0]}: {reply[6:] if reply.startswith('error ') else reply}")

    def close(self):
        self._sock.close()


def _escape(text):
    return (text.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r")
            .replace("\t", "\\t"))


class Terminal:
    """One terminal image, and the program running on it (at most one)."""

    def __init__(self, image, vxterm=None):
        self.image = os.path.abspath(image)
        self.vxterm = find_vxterm(vxterm)
        self._process = None
        self._output = queue.Queue()
        self._output_seen = []
        self._reader = None
        self._reads = None
        self._report = ""
        self._stderr_lines = []

    # -- making an image ---------------------------------------------------

    @classmethod
    def create(cls, image, vxterm=None, force=True, **options):
        """Makes the image with `vxterm new IMAGE --force --OPTION VALUE ...`:
        create(path, os="wm65", model="VX7", engine="IT5X00", clock="real")."""
        terminal = cls(image, vxterm)
        args = ["new", terminal.image]
        if force:
            args.append("--force")
        for name, value in options.items():
            args += ["--" + name.replace("_", "-"), str(value)]
        terminal._run(*args)
        return terminal

    def _run(self, *args, check=True, timeout=30):
        command = [self.vxterm, *args]
        try:
            done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  timeout=timeout, text=True)
        except subprocess.TimeoutExpired:
            raise TimeoutExpired(f"{' '.join(args[:1])} took longer than {timeout} s",
                                 command) from None
        if check and done.returncode != 0:
            message = done.stdout.strip().splitlines()[-1] if done.stdout.strip() else \
                f"vxterm {args[0]} exited with {done.returncode}"
            raise VxtermError(message, command, done.stdout)
        return done.stdout

    def label(self, path, *pairs):
        """Draws a label picture: label(path, "QR", "hello", "EAN13", "5901234123457")."""
        self._run("label", os.path.abspath(path), *pairs)
        return os.path.abspath(path)

    # -- the program -------------------------------------------------------

    def start(self, program, *args, ready=None, timeout=10, relay=False, env=None):
        """Runs PROGRAM on the image under `vxterm exec` and returns once the
        program has started the terminal (its channel answers), and, when
        ready is given, once the program has printed that line."""
        if self.running:
            raise VxtermError("a program already runs on this terminal")
        command = [self.vxterm, "exec", self.image]
        if relay:
            command.append("--relay" if relay is True else f"--relay={relay}")
        command += ["--", program, *map(str, args)]
        self._reads = LogFollower(os.path.join(self.image, "logs", "reads.log"))
        self._process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                         env={**os.environ, **(env or {})})
        self._reader = threading.Thread(target=self._pump, daemon=True)
        self._reader.start()
        self._stderr_reader = threading.Thread(target=self._pump_stderr, daemon=True)
        self._stderr_reader.start()
        deadline = time.monotonic() + timeout
        try:
            while True:
                try:
                    self.request("hello")
                    break
                except ChannelError:
                    if self._process.poll() is not None:
                        self._finish()
                        raise ProgramExited(f"{program} exited with {self._process.returncode} "
                                            "before the terminal started", command,
                                            self._report) from None
                    if time.monotonic() > deadline:
                        raise TimeoutExpired(f"{program} did not start the terminal in "
                                             f"{timeout} s", command) from None
                    time.sleep(0.02)
            if ready is not None:
                self.wait_for_output(ready, timeout=max(0.1, deadline - time.monotonic()))
        except BaseException:
            # A start that failed leaves no program behind to hold the image.
            if self._process.poll() is None:
                try:
                    self.stop(timeout=5)
                except VxtermError:
                    pass
            raise
        return self

    def _pump(self):
        for raw in self._process.stdout:
            self._output.put(raw.decode("utf-8", "replace").rstrip("\n"))
        self._output.put(None)

    def _pump_stderr(self):
        for raw in self._process.stderr:
            self._stderr_lines.append(raw.decode("utf-8", "replace"))

    @property
    def running(self):
        return self._process is not None and self._process.poll() is None

    def wait_for_output(self, line, timeout=5):
        """The program's next output line that equals line (or, for a
        callable, for which line(text) is true); earlier lines are kept in
        .output. Raises TimeoutExpired, or ProgramExited when it ended."""
        match = line if callable(line) else (lambda text: text == line)
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutExpired(f"the program did not print {line!r} in {timeout} s "
                                     f"(it printed {self._output_seen[-5:]!r})")
            try:
                text = self._output.get(timeout=left)
            except queue.Empty:
                continue
            if text is None:
                self._output.put(None)
                raise ProgramExited(f"the program ended before it printed {line!r}")
            self._output_seen.append(text)
            if match(text):
                return text

    @property
    def output(self):
        """Every line of the program's output taken so far."""
        while True:
            try:
                text = self._output.get_nowait()
            except queue.Empty:
                break
            if text is None:
                self._output.put(None)
                break
            self._output_seen.append(text)
        return list(self._output_seen)

    def stop(self, timeout=10):
        """Asks the program to end (SIGTERM, passed on by vxterm exec) and
        answers its exit status; exec's report is in .report."""
        if self._process is None:
            raise VxtermError("no program was started on this terminal")
        if self._process.poll() is None:
            self._process.send_signal(signal.SIGTERM)
            try:
                self._process.wait(timeout)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
                self._finish()
                raise TimeoutExpired(f"the program did not end within {timeout} s of SIGTERM")
        self._finish()
        return self._process.returncode

    def _finish(self):
        if self._reader is not None:
            self._reader.join(5)
            self._stderr_reader.join(5)
        self._report = "".join(self._stderr_lines)

    @property
    def report(self):
        """What vxterm exec printed on stderr: the program's errors and the
        report of what the image's logs gained."""
        return self._report if self._process is None or self._process.poll() is not None \
            else "".join(self._stderr_lines)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.running:
            try:
                self.stop()
            except VxtermError:
                pass

    # -- acting on it --------------------------------------------------------

    def request(self, line, timeout=5):
        """One channel request; answers the reply's details after "ok"."""
        channel = _Channel(self.image, timeout)
        try:
            return channel.request(line)
        finally:
            channel.close()

    def _live(self, verb, *args):
        if not self.running:
            raise ProgramExited(f"{verb}: no program runs on {self.image}")
        return self._run(verb, self.image, *map(str, args))

    def press(self, key):
        """Presses a key (a code such as 0xD0, or a name from keys())."""
        self._live("press", key)

    def release(self, key):
        self._live("release", key)

    def tap(self, key, hold_ms=100):
        """Presses a key, holds it hold_ms ms of real time, and releases it."""
        self._live("tap", key, hold_ms)

    def keys(self):
        """What `vxterm keys` says of the model's scan keys, as text."""
        return self._run("keys", self.image)

    def show(self, symbology, text):
        """Puts a read of symbology (a name of the library's numbering) with
        text in the scanner's view."""
        self.request(f"show {symbology.replace(' ', '_')} {_escape(text)}")

    def show_picture(self, path):
        self.request("picture " + os.path.abspath(path))

    def clear(self):
        self.request("clear")

    def settle(self, timeout_ms=2000):
        """Waits until the program has handled every message; False when it
        was still busy after timeout_ms."""
        return self.request(f"idle {int(timeout_ms)}", timeout=timeout_ms / 1000 + 5) == "idle"

    def identity(self):
        """(major, minor, OrigName or None) as the terminal reports them."""
        major, minor, name = self.request("identity").split(" ", 2)
        return int(major), int(minor), None if name == "-" else name

    # -- watching it ----------------------------------------------------------

    def wait_for_read(self, text=None, timeout=5):
        """The next read the platform dispatched to a window since start()
        (with that text, when given): Read(window, wparam, text)."""
        if self._reads is None:
            raise VxtermError("start a program first")
        deadline = time.monotonic() + timeout
        pending = getattr(self, "_pending_reads", [])
        self._pending_reads = pending
        while True:
            pending.extend(Read(*parse_read(line)) for line in self._reads.poll() if line)
            while pending:
                read = pending.pop(0)
                if text is None or read.text == text:
                    return read
            if time.monotonic() > deadline:
                raise TimeoutExpired(f"no read{' of ' + repr(text) if text else ''} "
                                     f"within {timeout} s")
            time.sleep(0.01)

    def _log(self, name):
        path = os.path.join(self.image, "logs", name)
        lines = []
        for part in (path + ".1", path):
            try:
                with open(part, encoding="utf-8", errors="replace") as f:
                    lines += f.read().splitlines()
            except FileNotFoundError:
                pass
        return lines

    def journal(self):
        """The engine calls journalled: (time ms, library, call) each."""
        return [parse_journal(line) for line in self._log("journal.log") if line]

    def message_boxes(self):
        return [MessageBox(*parse_message_box(line)) for line in self._log("msgbox.log") if line]

    def console(self):
        return "\n".join(self._log("console.log"))
