"""Drive a simulated VX terminal from Python: make an image, run a program on
it, press keys, put barcodes in view, wait for reads, read its logs.

    from vxterminal import Terminal
    t = Terminal.create("/tmp/vx5")
    t.start("build/bin/scan_app", ready="scan_app: ready")
    t.show("QR", "hello terminal")
    t.tap("SCAN0")
    t.wait_for_output("QR hello terminal")
    t.stop()

The pytest plugin vxterminal.pytest_plugin gives each test a fresh image.
"""

from .logs import LogFollower
from .terminal import (ChannelError, MessageBox, ProgramExited, Read, Terminal, TimeoutExpired,
                       VxtermError, find_vxterm)

__all__ = ["Terminal", "VxtermError", "ChannelError", "TimeoutExpired", "ProgramExited", "Read",
           "MessageBox", "LogFollower", "find_vxterm"]
