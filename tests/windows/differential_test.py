#!/usr/bin/env python3
"""The differential run's own test: scenarios that are wrong in ways that
would look the same on both platforms must fail the run, not pass it.

  tests/windows/differential_test.py [--host build] [--windows build-windows] [--x86]

- a copy of scan_keys_typed whose expect-read is wrong on both platforms;
- a script that stops at an unknown step on both;
- a copy of detect_switch_dio1 with one of its excuses left out;
- the same with a waiver that names no row of the README's table;
- the same with one excuse too many, which matches nothing.
"""
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SCENARIOS = os.path.join(HERE, "scenarios")

# name -> (how the scenario is made from a shipped one, the line the run must print)
CASES = {
    "wrong_expectation": ("scan_keys_typed",
                          lambda s: s.replace("expect-read EAN13 5901234123457",
                                              "expect-read EAN13 4006381333931"),
                          "FAILS: wrong_expectation"),
    "unknown_step": (None, lambda s: "# terminal: --os wce6 --model VX5 --engine SE4500\n"
                     "identity\nfrobnicate 1\n", "FAILS: unknown_step"),
    "excuse_missing": ("detect_switch_dio1",
                       lambda s: s.replace("# excuses: - 11: identity -> os 1, model 2, engine 1\n",
                                           "# (excuse left out)\n", 1),
                       "not excused (the simulated terminal only): 11: identity"),
    "waiver_no_row": ("detect_switch_dio1",
                      lambda s: s.replace("# differs: `DIO1:` does not exist",
                                          "# differs: a row the README does not have"),
                      "the waiver 'a row the README does not have' names no single row"),
    "excuse_unseen": ("detect_switch_dio1",
                      lambda s: s.replace("# terminal:", "# excuses: + 11: a line no run prints\n"
                                          "# terminal:", 1),
                      "excused but not seen (Wine only): 11: a line no run prints"),
}


def main():
    args = sys.argv[1:]
    work = tempfile.mkdtemp(prefix="vx-differential-test-")
    paths = []
    for name, (source, make, _) in CASES.items():
        text = open(os.path.join(SCENARIOS, source + ".txt")).read() if source else ""
        made = make(text)
        if source and made == text:
            print("FAIL: the case %s no longer changes %s.txt" % (name, source))
            return 1
        path = os.path.join(work, name + ".txt")
        with open(path, "w") as f:
            f.write(made)
        paths.append(path)
    run = subprocess.run([sys.executable, os.path.join(HERE, "differential.py")] + args + paths,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = run.stdout.decode("utf-8", "replace")
    failed = 0
    if run.returncode != 1:
        print("FAIL: the run of the broken scenarios exited with %d, not 1" % run.returncode)
        failed += 1
    for name, (_, _, expected) in CASES.items():
        if expected not in out:
            print("FAIL: %s: the run did not print '%s'" % (name, expected))
            failed += 1
    if not re.search(r": %d failures \(" % len(CASES), out):
        print("FAIL: the run did not count %d failures" % len(CASES))
        failed += 1
    if failed:
        print(out)
    print("%d passed, %d failed" % (len(CASES) + 2 - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
