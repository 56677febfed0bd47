def pytest_addoption(parser):
    parser.addoption("--vxterm", default=None, help="the vxterm to run")
    parser.addoption("--scan-console", required=True, help="ScanConsole.exe")
