import pytest

from vxterminal import find_vxterm


def pytest_addoption(parser):
    parser.addoption("--vxterm", default=None, help="the vxterm to run")


@pytest.fixture
def vxterm(request):
    return find_vxterm(request.config.getoption("--vxterm"))
