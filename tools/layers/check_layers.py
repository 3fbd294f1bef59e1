#!/usr/bin/env python3
"""Checks that no #include points up a layer.

The layers are the CMake library targets: each folder whose CMakeLists.txt
calls vostral_library(<target> ... LINK <libs>...) is one floor, and holds
every file below it that no deeper floor claims. A file may include the
headers of its own floor and of every vostral_* target its floor links,
directly or through another; the table is read from the CMake files each
run, so the check and the build cannot drift apart. Standard and
third-party headers (angle brackets) are not checked.

Three floors keep an order among their own folders as well (STACKS): the
storage engine's, bottom up; the components', where the user-interface
seam sits under the local engine, the local engine under the session and
database components and those under the datasets; and the query
language's, where the relational operators sit under the statements that
build them. A folder of a stack may include itself and the folders before
it; a test may use any of them.

Usage: tools/layers/check_layers.py [source root] [--table]
       (exit status 1 on a violation; --table prints the floors and what
       each may include)
"""
import os
import re
import sys

STACKS = [
    ["db/storage/pages", "db/storage/system", "db/storage/table", "db/storage/btree",
     "db/storage/records", "db/storage/databases"],
    ["db/components/ui", "db/components/local", "db/components/database",
     "db/components/datasets"],
    ["db/sql/operators", "db/sql/statements"],
]

# Test support, tools and benchmarks may use any layer.
CHECKED_TOPS = ("platform", "db", "app")

LIBRARY = re.compile(r"vostral_library\(\s*(\w+)([^)]*)\)", re.S)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_floors(root):
    """{folder: (target, [linked vostral targets])} for every library folder."""
    floors = {}
    for top in CHECKED_TOPS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            if "CMakeLists.txt" not in files:
                continue
            with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as f:
                text = re.sub(r"#[^\n]*", "", f.read())
            m = LIBRARY.search(text)
            if not m:
                continue
            args = m.group(2).split()
            links = args[args.index("LINK") + 1:] if "LINK" in args else []
            rel = os.path.relpath(folder, root)
            floors[rel] = (m.group(1), [l for l in links if l.startswith("vostral_")])
    return floors


def allowed_folders(floors):
    """{folder: set of folders its files may include}, by the targets' links."""
    folder_of = {target: folder for folder, (target, _) in floors.items()}
    links = {target: deps for _, (target, deps) in floors.items()}
    table = {}
    for folder, (target, _) in floors.items():
        seen, todo = set(), [target]
        while todo:
            t = todo.pop()
            if t in seen:
                continue
            seen.add(t)
            todo.extend(links.get(t, []))
        table[folder] = {folder_of[t] for t in seen if t in folder_of}
    return table


def within(path, folder):
    return path == folder or path.startswith(folder.rstrip("/") + "/")


def floor_of(path, table):
    best = None
    for folder in table:
        if within(path, folder) and (best is None or len(folder) > len(best)):
            best = folder
    return best


def stack_rule(path, header):
    """A message when path's folder sits below header's in one stack."""
    for stack in STACKS:
        mine = next((i for i, f in enumerate(stack) if within(path, f)), None)
        theirs = next((i for i, f in enumerate(stack) if within(header, f)), None)
        if mine is not None and theirs is not None and theirs > mine:
            return f"{stack[mine]} may not include {header}"
    return None


def is_test(path):
    name = os.path.basename(path)
    return "_test" in name or name.startswith("test_") or "/testing/" in path


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), "..", ".."))
    table = allowed_folders(read_floors(root))
    if "--table" in sys.argv:
        for folder in sorted(table):
            print(f"{folder}: {' '.join(sorted(table[folder] - {folder})) or '-'}")
        return 0
    problems = []
    for top in CHECKED_TOPS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root)
                floor = floor_of(path, table)
                if floor is None:
                    problems.append(f"{path}: in no layer (no library target above it)")
                    continue
                test = is_test(path) or name.endswith("_fuzz.cpp")
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        header = m.group(1)
                        if "/" not in header:
                            continue  # a header beside the file (moc output and the like)
                        if header.startswith(("tests/", "fuzz/")) and test:
                            continue  # tests and fuzz targets may use the shared beds
                        if not any(within(header, f) for f in table[floor]):
                            problems.append(f"{path}:{number}: {floor} may not include {header}")
                        elif not test and (msg := stack_rule(path, header)):
                            problems.append(f"{path}:{number}: {msg}")
    for p in problems:
        print(p)
    if problems:
        print(f"check_layers: {len(problems)} include(s) point up a layer", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
