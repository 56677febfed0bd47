"""The client's errors: each failure is an exception that says why."""

import pytest

from vxterminal import ChannelError, ProgramExited, Terminal, TimeoutExpired, VxtermError


def test_a_bad_option_of_new_raises_with_vxterm_s_reason(tmp_path, vxterm):
    with pytest.raises(VxtermError, match="unknown engine"):
        Terminal.create(str(tmp_path / "img"), vxterm=vxterm, engine="NOPE")


def test_acting_on_an_image_no_program_runs_on_raises(tmp_path, vxterm):
    t = Terminal.create(str(tmp_path / "img"), vxterm=vxterm)
    with pytest.raises(ChannelError, match="no program runs"):
        t.show("QR", "x")
    with pytest.raises(ProgramExited):
        t.tap("SCAN0")


def test_a_program_that_exits_before_the_terminal_starts_raises(tmp_path, vxterm):
    t = Terminal.create(str(tmp_path / "img"), vxterm=vxterm)
    with pytest.raises(ProgramExited, match="exited with 3"):
        t.start("/bin/sh", "-c", "exit 3", timeout=5)


def test_a_start_that_fails_leaves_no_program_and_the_terminal_can_start_again(tmp_path, vxterm):
    t = Terminal.create(str(tmp_path / "img"), vxterm=vxterm)
    with pytest.raises(ProgramExited):
        t.start("/nonexistent/program", timeout=5)
    with pytest.raises(TimeoutExpired, match="did not start the terminal"):
        t.start("/bin/sleep", "60", timeout=0.5)
    assert not t.running
    assert t._process.returncode is not None
