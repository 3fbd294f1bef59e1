#!/usr/bin/env python3
"""Checks that no #include points up a layer.

Each source file belongs to the first layer whose folder prefix matches its
path (longest prefix first); it may include headers of the layers listed for
it in LAYERS, and the standard or third-party headers in angle brackets. The
table is the picture of docs/ARCHITECTURE.md in code: change both together.

Usage: tools/layers/check_layers.py [source root]   (exit status 1 on a violation)
"""
import os
import re
import sys

PLATFORM_BASICS = ["platform/codepage", "platform/datetime", "platform/paths", "platform/ini",
                   "platform/files", "platform/serial", "platform/format", "platform/mail",
                   "platform/settings", "platform/shell", "platform/variant"]

# The storage engine's own stack, bottom up: each folder may include itself
# and the folders before it.
STORAGE_STACK = ["db/storage/pages", "db/storage/system", "db/storage/table",
                 "db/storage/btree", "db/storage/records", "db/storage/databases"]

ENGINE = ["db/foundation"]


def storage_layer(index):
    return ENGINE + PLATFORM_BASICS + ["db/storage/storage_errors.h"] + STORAGE_STACK[:index + 1]


LAYERS = {
    # The platform basics know nothing but each other.
    **{p: PLATFORM_BASICS for p in PLATFORM_BASICS},
    "platform/dataset": PLATFORM_BASICS + ["platform/dataset"],
    "platform/ui": PLATFORM_BASICS + ["platform/dataset", "platform/ui"],
    "db/foundation": ENGINE + PLATFORM_BASICS,
    "db/storage/storage_errors.h": ENGINE + PLATFORM_BASICS,
    **{p: storage_layer(i) for i, p in enumerate(STORAGE_STACK)},
    "db/sql/expr": storage_layer(len(STORAGE_STACK) - 1) + ["db/sql/expr"],
    "db/components": storage_layer(len(STORAGE_STACK) - 1)
    + ["db/sql/expr", "db/components", "platform/dataset"],
    "db/sql/relational": storage_layer(len(STORAGE_STACK) - 1)
    + ["db/sql/expr", "db/components", "db/sql/relational", "platform/dataset"],
}
DB_ALL = ["db/", "platform/"]
LAYERS.update({
    "app/base": ["platform/", "app/base"],
    "app/lang": DB_ALL + ["app/base", "app/lang"],
    "app/reports": DB_ALL + ["app/base", "app/lang", "app/reports"],
    "app/device": DB_ALL + ["app/base", "app/lang", "app/reports", "app/device"],
    "app/records": DB_ALL + ["app/base", "app/lang", "app/reports", "app/records"],
    "app/shell": DB_ALL + ["app/"],
})
# Test support, tools and benchmarks may use any layer.
UNCHECKED = ["tests/", "tools/", "bench/", "build/", "data/", "docs/", ".git/"]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(path):
    for prefix in sorted(LAYERS, key=len, reverse=True):
        if path == prefix or path.startswith(prefix.rstrip("/") + "/") or path.startswith(prefix) and prefix.endswith("/"):
            return prefix
    return None


def allowed(layer, header):
    for prefix in LAYERS[layer]:
        if header == prefix or header.startswith(prefix.rstrip("/") + "/"):
            return True
    return False


def is_test(path):
    name = os.path.basename(path)
    return "_test" in name or name.startswith("test_") or "/testing/" in path


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    root = os.path.abspath(root)
    problems = []
    for top in ("platform", "db", "app"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root)
                layer = layer_of(path)
                if layer is None:
                    problems.append(f"{path}: in no layer of the table")
                    continue
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        header = m.group(1)
                        if "/" not in header:
                            continue  # a header beside the file (moc output and the like)
                        if header.startswith("tests/") and is_test(path):
                            continue  # tests may use the shared test beds
                        if not allowed(layer, header):
                            problems.append(f"{path}:{number}: {layer} may not include {header}")
    for p in problems:
        print(p)
    if problems:
        print(f"check_layers: {len(problems)} include(s) point up a layer", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
