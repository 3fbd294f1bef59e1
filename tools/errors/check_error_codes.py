"""Checks that no two raise sites of the engine share one of our own codes.

Codes from 30600 up are ours (see db/foundation/errors/error_codes.h); each
is declared once as `inline constexpr int32_t Name = 306nn;` in the header of
the module that raises it. Two declarations with one value mean two failures
a caller cannot tell apart.

Usage: tools/errors/check_error_codes.py [source root]   (exit status 1 on a clash)
"""
import os
import re
import sys

DECLARATION = re.compile(r"inline\s+constexpr\s+int32_t\s+(\w+)\s*=\s*(3[0-9]{4})\s*;")
OWN_CODES = range(30600, 31000)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    seen = {}
    clashes = []
    for folder, _, files in os.walk(os.path.join(root, "db")):
        for name in sorted(files):
            if not name.endswith(".h"):
                continue
            path = os.path.relpath(os.path.join(folder, name), root)
            with open(os.path.join(root, path), encoding="utf-8") as source:
                for number, line in enumerate(source, 1):
                    match = DECLARATION.search(line)
                    if not match or int(match.group(2)) not in OWN_CODES:
                        continue
                    code = int(match.group(2))
                    where = f"{path}:{number} {match.group(1)}"
                    if code in seen:
                        clashes.append(f"{code}: {seen[code]} and {where}")
                    else:
                        seen[code] = where
    for clash in clashes:
        print(f"error code used twice: {clash}", file=sys.stderr)
    return 1 if clashes else 0


if __name__ == "__main__":
    sys.exit(main())
