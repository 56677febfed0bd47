"""The C# example scan_console under Mono, on a simulated terminal, driven
from outside with the Python client: labels shown, the scan key tapped."""

import os

import pytest

from vxterminal import Terminal


@pytest.fixture
def console(tmp_path, request):
    exe = request.config.getoption("--scan-console")
    t = Terminal.create(str(tmp_path / "image"), vxterm=request.config.getoption("--vxterm"))
    t.start("/usr/bin/mono", exe, "EAN13", ready="scan_console: ready", timeout=30)
    yield t
    if t.running:
        t.stop()


def test_a_label_in_view_is_read_through_the_binding(console, tmp_path):
    picture = console.label(tmp_path / "label.png", "QR", "hello from C#")
    console.show_picture(picture)
    console.tap("SCAN0")
    assert console.wait_for_output("QR hello from C#")


def test_the_symbology_switched_off_from_csharp_is_not_delivered(console):
    console.show("EAN13", "5901234123457")
    console.tap("SCAN0")
    console.clear()
    console.show("CODE128", "after")
    console.tap("SCAN0")
    assert console.wait_for_output(lambda line: line.startswith("CODE128")) == "CODE128 after"
    assert not any(line.startswith("EAN13") for line in console.output)


def test_text_beyond_ascii_crosses_the_binding(console):
    console.show("QR", "Grüße, 端末")
    console.tap("SCAN0")
    assert console.wait_for_output("QR Grüße, 端末")
