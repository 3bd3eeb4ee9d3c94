#!/usr/bin/env python3
"""Reads `zandrel check --format junit` with a real XML parser.

The repository checked here is built to break a careless writer: a title
holding every character XML escapes or forbids, and file names with markup,
control characters, line breaks, non-ASCII text and bytes that are not UTF-8.
The document must parse, its counts must match its test cases, its names
must be unique, and the text must read back as written, apart from the
forbidden characters, which become U+FFFD. Checked against a baseline whose
file name needs escaping, the cases that fail only by known findings are
skipped, with a message naming that file, and the counts still match.

Usage: junit_wellformed_test.py ZANDREL_BINARY
"""

import json
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

TITLE_TOML = (
    r"ctl \u0001 \u001f del \u007f nonchar \uFFFE \uFFFF amp & lt < gt > q \" apos ' "
    r"cdata ]]> cr \r lf \n tab \t " "\u00fc \u65e5\u672c \U0001F680"
)
# The title as the parser must return it: forbidden characters replaced.
TITLE_READ = (
    "ctl \ufffd \ufffd del \x7f nonchar \ufffd \ufffd amp & lt < gt > q \" apos ' "
    "cdata ]]> cr \r lf \n tab \t \u00fc \u65e5\u672c \U0001F680"
)

MANIFEST = f"""\
[[requirements]]
id = "REQ-A-001"
title = "{TITLE_TOML}"
required_stages = ["doc", "impl"]
priority = "should"

[[requirements]]
id = "REQ-B-001"
required_stages = ["doc"]
"""

UNDECLARED = b"// [impl->REQ-Z-999]\n"

# File name (bytes) -> content.
FILES = {
    b"a.md": b"[doc->REQ-A-001]\n",
    b"x&<>\"'.rs": UNDECLARED,
    b"ctl\x01name.rs": UNDECLARED,
    b"bad\xffname.rs": UNDECLARED,
    b"nl\n\r\ttab.rs": UNDECLARED,
    "\u65e5\u672c | `x`.rs".encode(): UNDECLARED,
    b"malformed.rs": b"// [impl -> REQ-A-001]\n",
    b"notutf8.rs": b"// \xff\xfe [impl->REQ-A-001]\n",
}

# Test case name -> file attribute, for the findings that belong to no
# requirement.
EXPECTED_FINDING_CASES = {
    "parse_error malformed.rs:1": "malformed.rs",
    "scan_error notutf8.rs": "notutf8.rs",
    "undeclared_id REQ-Z-999 bad\ufffdname.rs:1": "bad\ufffdname.rs",
    "undeclared_id REQ-Z-999 ctl\ufffdname.rs:1": "ctl\ufffdname.rs",
    "undeclared_id REQ-Z-999 nl\n\r\ttab.rs:1": "nl\n\r\ttab.rs",
    "undeclared_id REQ-Z-999 x&<>\"'.rs:1": "x&<>\"'.rs",
    "undeclared_id REQ-Z-999 \u65e5\u672c | `x`.rs:1": "\u65e5\u672c | `x`.rs",
}


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def expect_equal(actual, expected, what):
    if actual != expected:
        fail(f"{what}: expected {expected!r}, got {actual!r}")


def build_repository(root):
    with open(os.path.join(root, "zandrel.toml"), "w", encoding="utf-8") as manifest:
        manifest.write(MANIFEST)
    for name, content in FILES.items():
        with open(os.path.join(os.fsencode(root), name), "wb") as source:
            source.write(content)


def check_counts(testsuites):
    total_tests = total_failures = 0
    for suite in testsuites.findall("testsuite"):
        cases = suite.findall("testcase")
        failures = sum(1 for case in cases if case.find("failure") is not None)
        skipped = sum(1 for case in cases if case.find("skipped") is not None)
        expect_equal(int(suite.get("tests")), len(cases), f"tests of suite {suite.get('name')}")
        expect_equal(int(suite.get("failures")), failures, f"failures of suite {suite.get('name')}")
        expect_equal(int(suite.get("skipped")), skipped, f"skipped of suite {suite.get('name')}")
        total_tests += len(cases)
        total_failures += failures
    expect_equal(int(testsuites.get("tests")), total_tests, "tests of the document")
    expect_equal(int(testsuites.get("failures")), total_failures, "failures of the document")


def parse(document):
    try:
        return ElementTree.fromstring(document)
    except ElementTree.ParseError as error:
        fail(f"not well-formed XML: {error}\n{document!r}")


# The baseline lacks the malformed tag's finding: that case alone fails.
def check_against_baseline(zandrel, root, work):
    recorded = subprocess.run([zandrel, "check", "--root", root, "--format", "json"],
                              capture_output=True, check=False)
    report = json.loads(recorded.stdout)
    report["findings"] = [f for f in report["findings"] if f["code"] != "parse_error"]
    baseline = os.path.join(work, "base & <\"old\"> 'one'.json")
    with open(baseline, "w", encoding="utf-8") as out:
        json.dump(report, out)
    run = subprocess.run([zandrel, "check", "--root", root, "--format", "junit",
                          "--baseline", baseline], capture_output=True, check=False)
    expect_equal(run.returncode, 1, "exit status against the baseline")
    testsuites = parse(run.stdout)
    check_counts(testsuites)
    failing = [case.get("name") for case in testsuites.iter("testcase")
               if case.find("failure") is not None]
    expect_equal(failing, ["parse_error malformed.rs:1"], "failing cases against the baseline")
    skipped = [case.find("skipped") for case in testsuites.iter("testcase")
               if case.find("skipped") is not None]
    expect_equal(len(skipped), len(EXPECTED_FINDING_CASES) - 1 + 2, "skipped cases")
    for element in skipped:
        prefix = "known in the baseline " + baseline + ": "
        if not element.get("message").startswith(prefix):
            fail(f"skipped message {element.get('message')!r} does not start with {prefix!r}")
    return len(skipped)


def main():
    zandrel = sys.argv[1]
    with tempfile.TemporaryDirectory() as root, tempfile.TemporaryDirectory() as work:
        build_repository(root)
        run = subprocess.run([zandrel, "check", "--root", root, "--format", "junit"],
                             capture_output=True, check=False)
        skipped = check_against_baseline(zandrel, root, work)
    expect_equal(run.returncode, 1, "exit status")
    expect_equal(run.stderr, b"", "standard error")
    testsuites = parse(run.stdout)

    expect_equal(testsuites.tag, "testsuites", "root element")
    expect_equal([suite.get("name") for suite in testsuites.findall("testsuite")],
                 ["requirements", "findings"], "suites")
    check_counts(testsuites)
    names = [case.get("name") for case in testsuites.iter("testcase")]
    expect_equal(len(set(names)), len(names), "unique test names")

    requirements, findings = testsuites.findall("testsuite")
    cases = {case.get("name"): case for case in requirements.findall("testcase")}
    expect_equal(sorted(cases), ["REQ-A-001", "REQ-B-001"], "requirement cases")
    failure = cases["REQ-A-001"].find("failure")
    expect_equal(failure.get("message"), "missing stage: impl", "failure message")
    expect_equal(failure.text.split("\n[should] ")[0], "REQ-A-001 \u2014 " + TITLE_READ,
                 "failure text with the title")

    found = {case.get("name"): case.get("file") for case in findings.findall("testcase")}
    expect_equal(found, EXPECTED_FINDING_CASES, "finding cases")
    print(f"ok: {len(names)} test cases read back; {skipped} skipped against a baseline")


if __name__ == "__main__":
    main()
