#!/usr/bin/env python3
"""Checks that scripts/fuzz can still build every fuzz target from its lists.

scripts/fuzz compiles the sources fuzz/sources.txt lists for the targets it
builds, and when a target no longer links from them, every source of
fuzz/candidates.txt. It breaks unseen when a target comes to need a source
outside the candidates (one that needs Qt Widgets, or a folder nobody
added), or when the lists name files that are gone. This check reads the
sources alone, needs no compiler, and fails when:

  - the manifest's targets are not the *_fuzz.cpp files of the tree;
  - the manifest lists a source that does not exist or is no candidate;
  - a target or a source it links includes, directly or through other
    headers, a header whose own source (the .cpp of the same name) is no
    candidate: the target likely needs it, and the fuzz build lacks it;
  - a candidate includes, directly or through headers, a header of Qt
    Widgets or Qt Print Support, which the fuzz build does not have.

Usage: tools/fuzz/check_fuzz_sources.py [source root] [Qt include folder...]
The Qt include folders (any of Qt's, e.g. its QtCore folder) locate the
Widgets and Print Support headers; without them, <QtWidgets/...> and
<QtPrintSupport/...> are still found by their paths.
"""
import os
import re
import sys

TOPS = ("db", "app", "platform", "tests")
QUOTED = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
ANGLED = re.compile(r'^\s*#\s*include\s+<([^>]+)>', re.M)
NOT_LINKED = re.compile(r"_(test|bench|fuzz)\.cpp$")


def read_lines(path):
    with open(path, encoding="utf-8") as f:
        return [l.strip() for l in f if l.strip() and not l.lstrip().startswith("#")]


def program_sources(root, folder):
    found = []
    for here, _, files in os.walk(os.path.join(root, folder)):
        for name in files:
            if name.endswith(".cpp") and not NOT_LINKED.search(name) and name != "main.cpp":
                found.append(os.path.relpath(os.path.join(here, name), root))
    return found


def read_candidates(root):
    chosen, left_out = set(), set()
    for line in read_lines(os.path.join(root, "fuzz/candidates.txt")):
        if line.startswith("!"):
            left_out.add(line[1:].strip())
        elif os.path.isdir(os.path.join(root, line)):
            chosen.update(program_sources(root, line))
        else:
            chosen.add(line)
    return chosen - left_out


def read_manifest(root):
    manifest = {}
    for line in read_lines(os.path.join(root, "fuzz/sources.txt")):
        target, source = line.split()
        manifest.setdefault(target, set()).add(source)
    return manifest


def fuzz_targets(root):
    targets = {}
    for top in TOPS:
        for here, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if name.endswith("_fuzz.cpp"):
                    targets[name[: -len("_fuzz.cpp")]] = os.path.relpath(os.path.join(here, name), root)
    return targets


class Includes:
    """The project headers a file reaches and the library headers they name."""

    def __init__(self, root):
        self.root = root
        self.direct = {}

    def of(self, path):
        if path not in self.direct:
            try:
                with open(os.path.join(self.root, path), encoding="utf-8", errors="replace") as f:
                    text = f.read()
            except FileNotFoundError:
                text = ""
            quoted = [i for i in QUOTED.findall(text) if os.path.isfile(os.path.join(self.root, i))]
            self.direct[path] = (quoted, ANGLED.findall(text))
        return self.direct[path]

    def reached(self, path):
        """(project headers, library headers) reached from path through headers."""
        headers, library, todo = set(), set(), [path]
        while todo:
            quoted, angled = self.of(todo.pop())
            library.update(angled)
            for header in quoted:
                if header not in headers:
                    headers.add(header)
                    todo.append(header)
        return headers, library


def own_source(root, header):
    source = os.path.splitext(header)[0] + ".cpp"
    return source if os.path.isfile(os.path.join(root, source)) else None


def widget_header(name, qt_roots):
    if name.startswith(("QtWidgets/", "QtPrintSupport/")):
        return True
    return any(os.path.isfile(os.path.join(r, m, name))
               for r in qt_roots for m in ("QtWidgets", "QtPrintSupport"))


def main(argv):
    root = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "../.."))
    # Qt's include root is the parent of each of its module folders.
    qt_roots = sorted({os.path.dirname(os.path.normpath(d)) for d in argv[2:] if d})
    candidates = read_candidates(root)
    manifest = read_manifest(root)
    targets = fuzz_targets(root)
    includes = Includes(root)
    faults = []
    missing = {}  # needed source: {target: (source, header) that reach it}
    fix = "run scripts/fuzz --sources and commit fuzz/sources.txt"

    for name in sorted(set(targets) - set(manifest)):
        faults.append(f"fuzz target {name} ({targets[name]}) has no sources in fuzz/sources.txt; {fix}")
    for name in sorted(set(manifest) - set(targets)):
        faults.append(f"fuzz/sources.txt names {name}, which is no fuzz target; {fix}")
    for source in sorted(candidates):
        if not os.path.isfile(os.path.join(root, source)):
            faults.append(f"fuzz/candidates.txt names {source}, which does not exist")
    for name in sorted(set(targets) & set(manifest)):
        for source in sorted(manifest[name] - candidates):
            faults.append(f"fuzz/sources.txt lists {source} for {name}, which is no candidate "
                          f"(fuzz/candidates.txt) or does not exist")
        for source in sorted({targets[name]} | (manifest[name] & candidates)):
            headers, _ = includes.reached(source)
            for header in sorted(headers):
                needed = own_source(root, header)
                if needed and needed not in candidates:
                    missing.setdefault(needed, {}).setdefault(name, (source, header))
    for needed, by_target in sorted(missing.items()):
        name, (source, header) = sorted(by_target.items())[0]
        faults.append(f"{needed} is no candidate (fuzz/candidates.txt), but fuzz targets "
                      f"{', '.join(sorted(by_target))} may need it: {source} reaches {header}")
    for source in sorted(candidates):
        _, library = includes.reached(source)
        for header in sorted(h for h in library if widget_header(h, qt_roots)):
            faults.append(f"fuzz candidate {source} reaches <{header}>, which the fuzz build lacks "
                          f"(it compiles against Qt Core and Gui alone)")

    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"fuzz sources: {len(targets)} targets, {len(candidates)} candidates, "
          f"{sum(len(s) for s in manifest.values())} manifest lines agree")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
