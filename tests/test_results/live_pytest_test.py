#!/usr/bin/env python3
"""Runs real pytest on live/test_live.py, in both of its result file
families, and holds what the reader makes of each file against what the
test file says: every test's name, class, file, 1-based line of its "def",
outcome, message and properties. pytest runs under this interpreter, or
Debian's /usr/bin/python3 when only that one has it; exits 77 (skipped)
when neither has pytest.

usage: live_pytest_test.py DUMP_TOOL LIVE_DIR"""

import pathlib
import re
import shutil
import subprocess
import sys
import tempfile


def expected_cases(test_file, family):
    """The records the reader must give for test_file's tests."""
    outcomes = {
        "test_passes": ("passed", "", "REQ-LIVE-001,REQ-LIVE-002", "unit"),
        "test_fails": ("failed", "AssertionError: two and two", "", ""),
        "test_skips": ("skipped", "not here", "", ""),
        "test_passes_too": ("passed", "", "", ""),
    }
    cases = []
    class_name = None
    for number, line in enumerate(test_file.read_text().splitlines(), start=1):
        if match := re.match(r"class (\w+)", line):
            class_name = match.group(1)
        if match := re.match(r"(\s*)def (test_\w+)", line):
            name = match.group(2)
            classname = "test_live" + (f".{class_name}" if match.group(1) else "")
            where = ("test_live.py", str(number)) if family == "xunit1" else ("", "0")
            cases.append("\t".join([name, classname, *where, *outcomes[name]]))
    return cases


def python_with_pytest():
    """An interpreter that can import pytest, or None."""
    for python in (sys.executable, "/usr/bin/python3"):
        try:
            if subprocess.run([python, "-c", "import pytest"], capture_output=True).returncode == 0:
                return python
        except OSError:
            pass
    return None


def main():
    python = python_with_pytest()
    if python is None:
        print("pytest is not installed for", sys.executable, "nor /usr/bin/python3")
        return 77
    dump, live = sys.argv[1], pathlib.Path(sys.argv[2])
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        shutil.copy(live / "test_live.py", work)
        for family in ("xunit1", "xunit2"):
            report = work / f"{family}.xml"
            subprocess.run([python, "-m", "pytest", "-q", "-p", "no:cacheprovider",
                            f"--junitxml={report}", "-o", f"junit_family={family}",
                            "-W", "ignore::pytest.PytestWarning", "test_live.py"],
                           cwd=work, stdout=subprocess.DEVNULL, check=False)
            got = subprocess.run([dump, str(report)], capture_output=True, text=True, check=True)
            want = expected_cases(work / "test_live.py", family)
            if got.stdout.splitlines() != want:
                failures += 1
                print(f"{family}: the reader gave\n{got.stdout}instead of\n" + "\n".join(want))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
