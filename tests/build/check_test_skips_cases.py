#!/usr/bin/env python3
"""Cases of scripts/check_test_skips: one JUnit report each, as CTest writes it, and what the
check must answer."""
import os
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

CHECK = sys.argv[1]

QT_CLEAN = """********* Start testing of ModelTest *********
PASS   : ModelTest::initTestCase()
PASS   : ModelTest::rows(first)
Totals: 2 passed, 0 failed, 0 skipped, 0 blacklisted, 12ms
"""
QT_SKIP = """PASS   : OutsideTest::initTestCase()
SKIP   : OutsideTest::reveal() no bus here
   Loc: [test_outside.cpp(240)]
SKIP   : OutsideTest::rows(second row) needs the offscreen platform
Totals: 1 passed, 0 failed, 2 skipped, 0 blacklisted, 12ms
"""
QT_UNNAMED_SKIP = """PASS   : OutsideTest::initTestCase()
Totals: 1 passed, 0 failed, 1 skipped, 0 blacklisted, 12ms
"""
QT_BLACKLISTED = """BFAIL  : OutsideTest::reveal() 'false' returned FALSE.
Totals: 1 passed, 0 failed, 0 skipped, 1 blacklisted, 12ms
"""
QT_SKIP_IN_A_LOG_LINE = """[12-17 12:00:00.000]  1 1 I x.cpp:0001:  copied SKIP   : A::b() into the log
Totals: 1 passed, 0 failed, 0 skipped, 0 blacklisted, 12ms
"""
GTEST_SKIP = """[ RUN      ] Wrappers.SetsVolume
[  SKIPPED ] Wrappers.SetsVolume (0 ms)
[==========] 1 test from 1 test suite ran. (3 ms total)
[  PASSED  ] 0 tests.
[  SKIPPED ] 1 test, listed below:
[  SKIPPED ] Wrappers.SetsVolume
"""
TRUNCATED = """PASS   : ModelTest::initTestCase()
...
[This part of the test output was removed since it exceeds the threshold of 2000 bytes.]
"""


def report(*cases):
    rows = "".join(
        f'<testcase name="{name}" classname="{name}" time="0.1" status="{status}">'
        f"<system-out>{escape(output)}</system-out></testcase>\n"
        for name, status, output in cases)
    return f'<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="x" tests="{len(cases)}">\n{rows}</testsuite>\n'


# (what, report, allowed skips, exit status, texts the answer holds)
CASES = [
    ("no skip", report(("test_model", "run", QT_CLEAN), ("test_other", "fail", "FAIL!  : A::b()\n")), [], 0, ["no skips"]),
    ("QtTest skips", report(("test_model", "run", QT_CLEAN), ("test_outside", "run", QT_SKIP)), [], 1,
     ["test_outside OutsideTest::reveal skipped: no bus here", "test_outside OutsideTest::rows skipped(second row)"]),
    ("QtTest skips, one allowed", report(("test_outside", "run", QT_SKIP)),
     ["test_outside|OutsideTest::rows|the offscreen platform only"], 1, ["OutsideTest::reveal skipped", "allowed: test_outside OutsideTest::rows"]),
    ("QtTest skips, all allowed", report(("test_outside", "run", QT_SKIP)),
     ["test_outside|OutsideTest::rows|the offscreen platform only", "test_outside|OutsideTest::reveal|no bus"], 0,
     ["only allowed skips"]),
    ("allowed in another test", report(("test_outside", "run", QT_SKIP)),
     ["test_other|OutsideTest::rows|x", "test_other|OutsideTest::reveal|x"], 1, ["did not happen"]),
    ("skip counted, not named", report(("test_outside", "run", QT_UNNAMED_SKIP)), [], 1, ["1 skipped case(s) not named"]),
    ("blacklisted failure", report(("test_outside", "run", QT_BLACKLISTED)), [], 1, ["blacklisted"]),
    ("skip text inside a log line", report(("test_outside", "run", QT_SKIP_IN_A_LOG_LINE)), [], 0, ["no skips"]),
    ("GoogleTest skip, named once", report(("test_wrappers", "run", GTEST_SKIP)), [], 1,
     ["1 skip(s) not allowed", "test_wrappers Wrappers.SetsVolume skipped"]),
    ("not run", report(("test_model", "notrun", "")), [], 1, ["test_model not run"]),
    ("not run, allowed", report(("test_model", "notrun", "")), ["test_model||needs a GPU"], 0, ["only allowed"]),
    ("output cut short", report(("test_model", "run", TRUNCATED)), [], 1, ["cut short"]),
    ("no test at all", report(), [], 2, ["names no test"]),
    ("not a report", "<testsuite", [], 2, ["cannot read"]),
]


def main():
    failed = 0
    with tempfile.TemporaryDirectory() as folder:
        for what, xml, allow, status, texts in CASES:
            path = os.path.join(folder, "report.xml")
            with open(path, "w", encoding="utf-8") as file:
                file.write(xml)
            args = [CHECK, path] + [f"--allow={entry}" for entry in allow]
            result = subprocess.run(args, capture_output=True, text=True)
            answer = result.stdout + result.stderr
            missing = [text for text in texts if text not in answer]
            if result.returncode != status or missing:
                failed += 1
                print(f"FAIL {what}: status {result.returncode} (wanted {status}), missing {missing}\n{answer}")
            else:
                print(f"PASS {what}")
    print(f"{len(CASES) - failed} of {len(CASES)} cases passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
