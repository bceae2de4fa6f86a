#!/usr/bin/env python3
"""Fails when library code includes a header of a layer above its own.

Layers, lowest first (a file may include its own layer and those below):
  top level: timezone < common < formats, anon < components < tools
  common/:   runtime < types, generators < definitions < records < functions < program
Test code (tests, fuzz targets, test programs, benchmarks and their helpers,
anything under a testing/ folder) may include anything; library code may not
include test code.

  check_layers.py ROOT        check the tree
  check_layers.py --self-test check the rules on made-up includes
"""
import os
import re
import sys

TOP = {"timezone": 0, "common": 1, "formats": 2, "anon": 2, "components": 3, "tools": 4}
COMMON = {"runtime": 0, "types": 1, "generators": 1, "definitions": 2, "records": 3,
          "functions": 4, "program": 5}
TEST_CODE = re.compile(r"(^|/)(testing|tests|bench)/|_(test|pgtest|fuzz|testprog|benchmark|bench)\.cc$"
                       r"|(^|/|_)(test_util|fuzz)\.h$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def rank(path):
    """(top rank, common rank) of a path, or None outside the layered folders."""
    parts = path.split("/")
    if parts[0] not in TOP:
        return None
    inner = COMMON.get(parts[1], 0) if parts[0] == "common" and len(parts) > 2 else 0
    return (TOP[parts[0]], inner)


def violation(source, included):
    """Why `source` may not include `included`, or None."""
    if TEST_CODE.search(source):
        return None
    if TEST_CODE.search(included):
        return "library code includes test code"
    here, there = rank(source), rank(included)
    if here is None or there is None:
        return None
    if there[0] > here[0] or (there[0] == here[0] == TOP["common"] and there[1] > here[1]):
        return "includes a layer above its own"
    return None


def check(root):
    found = []
    for folder in TOP:
        for directory, _, files in os.walk(os.path.join(root, folder)):
            for name in files:
                if not name.endswith((".h", ".cc")):
                    continue
                path = os.path.join(directory, name)
                source = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for included in INCLUDE.findall(text):
                    why = violation(source, included)
                    if why:
                        found.append(f"{source}: #include \"{included}\": {why}")
    return found


def self_test():
    cases = [
        ("common/runtime/boot.cc", "common/records/object_cache.h", True),
        ("common/types/json/numeric_json.cc", "common/definitions/names.h", True),
        ("common/types/classes/type_traits.h", "common/generators/generator.h", False),
        ("common/records/table.cc", "common/types/classes/type_traits.h", False),
        ("common/runtime/io/file_input.cc", "common/runtime/logger.h", False),
        ("timezone/zone.cc", "common/runtime/logger.h", True),
        ("formats/parquet_reader.cc", "components/skeleton/component.h", True),
        ("components/sort/lib/index.cc", "formats/parquet_reader.h", False),
        ("common/types/json/json_slots_test.cc", "tools/definitions/lib/create.h", False),
        ("common/types/json/numeric_json.cc", "testing/fuzz_fields.h", True),
        ("common/records/table.cc", "common/generators/generator_test_util.h", True),
        ("testing/fuzz_fields.h", "common/definitions/type_traits_parser.h", False),
    ]
    bad = [c for c in cases if (violation(c[0], c[1]) is not None) != c[2]]
    for c in bad:
        print("self-test case failed:", c)
    return 1 if bad else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    found = check(sys.argv[1])
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
