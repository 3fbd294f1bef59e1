#!/usr/bin/env python3
"""Runs scripts/test-case on the names --gtest_list_tests gives the cases of
names_test.cpp (typed, type-parameterised, value-parameterised with
generated names), in a build folder of its own that CTest knows only that
program in, as it knows the test programs: in shares.

    test_case_check.py <scripts/test-case> <test_case_names_tests>
"""
import json
import os
import subprocess
import sys
import tempfile

CASES = [
    "TypedNames/1.ZeroIsTheDefault",
    "Widths/ParameterisedTypeNames/0.MaxIsAboveZero",
    "Cases/ValueNames.AreAboveZero/case2",
]


def run(script, build, name):
    return subprocess.run([sys.executable, script, "--build", build, name],
                          capture_output=True, text=True)


def main(script, program):
    failures = []
    with tempfile.TemporaryDirectory() as build:
        with open(os.path.join(build, "CTestTestfile.cmake"), "w", encoding="utf-8") as f:
            f.write(f'add_test(names/1of1 "{program}")\n'
                    'set_tests_properties(names/1of1 PROPERTIES ENVIRONMENT '
                    '"GTEST_TOTAL_SHARDS=1;GTEST_SHARD_INDEX=0")\n')
        for name in CASES:
            ran = run(script, build, name)
            if ran.returncode != 0 or "[  PASSED  ] 1 test." not in ran.stdout:
                failures.append(f"{name}: exit {ran.returncode}\n{ran.stdout}{ran.stderr}")
        # The names came from the list kept for the build: a program built
        # since is asked again, a name it lacks is not found.
        try:
            with open(os.path.join(build, "test-case-lists.json"), encoding="utf-8") as f:
                kept = json.load(f)
        except (OSError, ValueError) as error:
            kept = {}
            failures.append(f"no list of the program's cases kept: {error}")
        if sorted(kept) != [program] or not set(CASES) <= set(kept[program]["cases"]):
            failures.append(f"the kept list is not the program's: {kept}")
        kept[program] = {"stamp": [0, 0], "cases": []}
        with open(os.path.join(build, "test-case-lists.json"), "w", encoding="utf-8") as f:
            json.dump(kept, f)
        ran = run(script, build, CASES[0])
        if ran.returncode != 0:
            failures.append(f"a stale kept list was used: exit {ran.returncode}\n{ran.stderr}")
        ran = run(script, build, "Cases/ValueNames.AreAboveZero/case3")
        if ran.returncode != 2:
            failures.append(f"a name no program has: exit {ran.returncode}, not 2")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], os.path.abspath(sys.argv[2])))
