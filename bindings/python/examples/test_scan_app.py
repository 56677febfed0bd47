"""The example application scan_app, tested from outside as a person would:
labels in the scanner's view, the scan key tapped, the printed reads checked.

    PYTHONPATH=bindings/python pytest bindings/python/examples \
        --vx-program build/bin/scan_app --vx-ready "scan_app: ready"
"""

import pytest

from vxterminal import ChannelError, TimeoutExpired


def test_a_label_in_view_is_read_when_the_scan_key_is_tapped(terminal, tmp_path):
    picture = terminal.label(tmp_path / "label.png", "QR", "hello terminal")
    terminal.show_picture(picture)
    terminal.tap("SCAN0")
    assert terminal.wait_for_output("QR hello terminal")
    assert terminal.wait_for_read("hello terminal").window == "__VX_BARCODE_DLL__"


@pytest.mark.vx_args("EAN13")
def test_a_symbology_switched_off_on_the_command_line_is_not_delivered(terminal):
    terminal.show("EAN13", "5901234123457")
    terminal.tap("SCAN0")
    terminal.clear()
    terminal.show("QR", "after")
    terminal.tap("SCAN0")
    # The QR read comes; the EAN13 one before it never reached the callback.
    assert terminal.wait_for_output(lambda line: line.startswith("QR")) == "QR after"
    assert not any(line.startswith("EAN13") for line in terminal.output)


def test_text_beyond_ascii_arrives_as_utf8(terminal):
    terminal.show("QR", "Grüße, 端末")
    terminal.tap("SCAN0")
    assert terminal.wait_for_output("QR Grüße, 端末")


@pytest.mark.vx_image(os="wm65", model="VX7", engine="IT5X00", detect="switch")
def test_the_vx7_first_scan_key_scans(terminal):
    assert terminal.identity()[2] == "VX7"
    terminal.show("CODE128", "VX7-0001")
    terminal.tap("SCAN0")
    assert terminal.wait_for_output("CODE128 VX7-0001")


def test_nothing_is_read_without_a_scan(terminal):
    terminal.show("QR", "never scanned")
    with pytest.raises(TimeoutExpired):
        terminal.wait_for_output(lambda line: line.startswith("QR"), timeout=0.5)


def test_the_application_closes_the_scanner_when_stopped(terminal):
    assert terminal.stop() == 0
    assert "scan_app: closed" in terminal.output
    calls = [call for _, _, call in terminal.journal()]
    assert any(call.startswith("QZImagerClose") or call.startswith("QZBarcodeClose")
               for call in calls), calls


def test_a_request_the_channel_refuses_raises(terminal):
    with pytest.raises(ChannelError):
        terminal.request("press 999")
