#!/usr/bin/env python3
"""Runs a unittest script for ctest, so that a skip shows as a skip:
    run_unittest.py SCRIPT [unittest arguments...]
Exit 0 when every test passed, 1 when any failed or errored, and 77 (the tests'
SKIP_RETURN_CODE) when none failed but some were skipped; the skipped tests and their
reasons are listed at the end. The script itself stays runnable on its own."""
import importlib.util
import os
import sys
import unittest

SKIPPED = 77


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    script = os.path.abspath(sys.argv[1])
    sys.path.insert(0, os.path.dirname(script))
    found = importlib.util.spec_from_file_location("kelva_test_script", script)
    module = importlib.util.module_from_spec(found)
    sys.modules[found.name] = module
    found.loader.exec_module(module)
    program = unittest.main(module=module, argv=[script] + sys.argv[2:], exit=False)
    result = program.result
    if not result.wasSuccessful():
        return 1
    if result.testsRun == 0:
        print("no tests ran", file=sys.stderr)
        return 1
    if result.skipped:
        print("\nskipped:")
        for test, reason in result.skipped:
            print("  %s: %s" % (test.id(), reason))
        return SKIPPED
    return 0


if __name__ == "__main__":
    sys.exit(main())
