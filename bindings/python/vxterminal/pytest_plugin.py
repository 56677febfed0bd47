"""A pytest plugin: the fixture `terminal` gives each test a fresh terminal
image in its own temporary folder with the program under test running on it,
and stops the program afterwards (a program that crashed fails the test).

    pytest -p vxterminal.pytest_plugin --vx-program build/bin/scan_app \
           --vx-ready "scan_app: ready" tests/

Options (or the environment variables beside them): --vxterm (VXTERM),
--vx-program (VX_PROGRAM), --vx-ready (VX_READY), the line the program prints
once it is ready. A test changes the image or the program's arguments with
markers:

    @pytest.mark.vx_image(model="VX7", os="wm65", engine="IT5X00")
    @pytest.mark.vx_args("EAN13")
"""

import os

import pytest

from .terminal import Terminal, VxtermError


def pytest_addoption(parser):
    group = parser.getgroup("vxterminal")
    group.addoption("--vxterm", default=os.environ.get("VXTERM"), help="the vxterm to run")
    group.addoption("--vx-program", default=os.environ.get("VX_PROGRAM"),
                    help="the program each test runs on its terminal")
    group.addoption("--vx-ready", default=os.environ.get("VX_READY"),
                    help="the line the program prints once it is ready")


def pytest_configure(config):
    config.addinivalue_line("markers", "vx_image(**options): options of vxterm new for the image")
    config.addinivalue_line("markers", "vx_args(*args): the program's arguments")


@pytest.fixture
def terminal(request, tmp_path):
    config = request.config
    program = config.getoption("--vx-program")
    if not program:
        raise pytest.UsageError("the terminal fixture needs --vx-program (or VX_PROGRAM)")
    image_marker = request.node.get_closest_marker("vx_image")
    args_marker = request.node.get_closest_marker("vx_args")
    options = {"clock": "real", **(image_marker.kwargs if image_marker else {})}
    t = Terminal.create(str(tmp_path / "image"), vxterm=config.getoption("--vxterm"), **options)
    t.start(os.path.abspath(program), *(args_marker.args if args_marker else ()),
            ready=config.getoption("--vx-ready"))
    yield t
    if t.running:
        status = t.stop()
    else:
        t.stop()
        status = t._process.returncode
    if status not in (0, 128 + 15, -15):
        raise VxtermError(f"{program} ended with {status}:\n{t.report}")
