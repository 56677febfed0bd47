"""The log follower across appends, partial lines, rotation and truncation."""

import os

from vxterminal.logs import LogFollower, parse_message_box, parse_read


def write(path, text, mode="a"):
    with open(path, mode, encoding="utf-8") as f:
        f.write(text)


def test_it_hands_out_whole_lines_from_where_it_started(tmp_path):
    log = tmp_path / "reads.log"
    write(log, "old\n")
    follower = LogFollower(str(log))
    write(log, "one\ntw")
    assert follower.poll() == ["one"]
    write(log, "o\n")
    assert follower.poll() == ["two"]
    assert follower.poll() == []


def test_a_rotated_log_is_finished_before_the_new_one(tmp_path):
    log = tmp_path / "journal.log"
    write(log, "a\n")
    follower = LogFollower(str(log), from_start=True)
    assert follower.poll() == ["a"]
    write(log, "b\n")
    os.rename(log, str(log) + ".1")
    write(log, "c\n")
    assert follower.poll() == ["b", "c"]


def test_a_truncated_log_is_read_again_from_the_top(tmp_path):
    log = tmp_path / "console.log"
    write(log, "a long first line\n")
    follower = LogFollower(str(log), from_start=True)
    assert follower.poll() == ["a long first line"]
    write(log, "new\n", mode="w")
    assert follower.poll() == ["new"]


def test_a_log_made_after_the_follower_is_read_whole(tmp_path):
    log = tmp_path / "msgbox.log"
    follower = LogFollower(str(log))
    assert follower.poll() == []
    write(log, "0x00000000\tCap\\ttion\tline\\none\n")
    (line,) = follower.poll()
    assert parse_message_box(line) == (0, "Cap\ttion", "line\none")


def test_read_lines_keep_tabs_in_their_text():
    assert parse_read("__VX_BARCODE_DLL__\t37\ta\\tb\\\\") == ("__VX_BARCODE_DLL__", 37, "a\tb\\")
