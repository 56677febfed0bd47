# The example suite runs scan_app on a fresh terminal for every test.
pytest_plugins = ["vxterminal.pytest_plugin"]
