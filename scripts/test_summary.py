#!/usr/bin/env python3
"""Counts the tests of a ctest JUnit report (ctest --output-junit) as passed, skipped and
failed, and says why each skipped test was skipped: ctest counts a skipped test among the
passed ones and prints no output for it.

    test_summary.py report.xml [label]

Exits with 1 when a test failed or the report holds none, so that a run that lost its tests
does not pass unnoticed.
"""
import sys
import xml.etree.ElementTree as ElementTree


def skip_reason(output):
    # GoogleTest prints "<file>:<line>: Skipped" and then the message streamed into GTEST_SKIP.
    lines = output.splitlines()
    for index, line in enumerate(lines):
        if line.endswith(": Skipped"):
            reason = []
            for following in lines[index + 1:]:
                if following.startswith("[  SKIPPED ]"):
                    break
                reason.append(following.strip())
            text = " ".join(part for part in reason if part)
            return text or "(no reason given)"
    return "(no reason given)"


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    label = sys.argv[2] if len(sys.argv) == 3 else sys.argv[1]
    cases = ElementTree.parse(sys.argv[1]).getroot().iter("testcase")
    passed, skipped, failed = [], [], []
    for case in cases:
        name = case.get("name")
        output = case.findtext("system-out") or ""
        if case.get("status") == "disabled":
            skipped.append((name, "disabled"))
        elif case.find("skipped") is not None:
            skipped.append((name, skip_reason(output)))
        elif case.get("status") == "run":
            passed.append(name)
        else:
            failed.append(name)
    print(f"{label}: {len(passed)} passed, {len(skipped)} skipped, {len(failed)} failed")
    for name, reason in skipped:
        print(f"  skipped {name}: {reason}")
    for name in failed:
        print(f"  failed {name}")
    return 1 if failed or not (passed or skipped) else 0


if __name__ == "__main__":
    sys.exit(main())
