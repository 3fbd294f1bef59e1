#!/usr/bin/env python3
"""What the pages of a database file hold, counted by kind and owner.

    page_census.py FILE [--leaves]

Reads the file directly (not through the engine, so it shows exactly what is
stored) and prints:
  - the pages of each page type, and the pages the free-space map marks
    free or that lie past the last used page;
  - every B-tree (found from its root page) with its levels: pages, entries,
    the most entries a page of that level can hold and the fill, so a split
    policy or a key layout shows in how full the pages are;
  - the BLOB pages' bytes used and the record pages' records.
With --leaves, the entry count of every leaf in level order as well.

Encrypted files are refused: their pages cannot be read without the key.
"""
import struct
import sys
from collections import Counter, defaultdict

PAGE_HEADER = 40
BTREE_HEADER = 18
NODE_PAYLOAD = 4
RECORD_ID_PAYLOAD = 6
PAGE_INDEX_PAYLOAD = 2
PAGE_INDEX_KEY = 4

TYPE_NAMES = {
    0: "unknown", 1: "empty", 2: "EAM", 3: "PFS", 4: "file system directory",
    5: "active sessions", 6: "table list", 7: "table locks", 8: "table metadata",
    9: "table most updated", 10: "record", 11: "BLOB", 12: "B-tree",
}


def read_header(data):
    header_size = struct.unpack_from("<h", data, 16)[0]
    page_size, per_extent = struct.unpack_from("<HH", data, 26)
    total, last_used = struct.unpack_from("<ii", data, 30)
    encrypted = data[43] == 255
    # Cipher block, lock area and NextObjectID follow the main header; each
    # states its size in its first two bytes.
    cipher_pos = header_size
    cipher_size = struct.unpack_from("<h", data, cipher_pos)[0]
    lock_pos = cipher_pos + cipher_size
    lock_size = struct.unpack_from("<h", data, lock_pos)[0]
    pages_pos = lock_pos + lock_size + 4
    return page_size, per_extent, total, last_used, encrypted, pages_pos


class File:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        (self.page_size, self.per_extent, self.total, self.last_used, encrypted,
         self.pages_pos) = read_header(self.data)
        if encrypted:
            sys.exit("encrypted file: its pages cannot be read without the key")
        self.data_size = self.page_size - PAGE_HEADER
        self.pfs_interval = self.data_size * 8

    def page(self, no):
        at = self.pages_pos + no * self.page_size
        return self.data[at:at + self.page_size]

    def page_type(self, no):
        return struct.unpack_from("<H", self.page(no), 8)[0]

    def owner(self, no):
        return struct.unpack_from("<i", self.page(no), 22)[0]

    def used(self, no):
        pfs = (no // self.pfs_interval) * self.pfs_interval
        if pfs > self.last_used or pfs >= self.total:
            return False
        bit = no % self.pfs_interval
        return (self.page(pfs)[PAGE_HEADER + bit // 8] >> (bit % 8)) & 1 == 1


def btree_header(page):
    is_root, is_leaf = page[PAGE_HEADER], page[PAGE_HEADER + 1]
    prev_no, next_no = struct.unpack_from("<ii", page, PAGE_HEADER + 2)
    key_size, count, extra = struct.unpack_from("<HHh", page, PAGE_HEADER + 12)
    return is_root, is_leaf, prev_no, next_no, key_size, count, extra


def walk_tree(f, root):
    """Pages of the tree by level, each as (page number, entries, leaf)."""
    levels = []
    level = [root]
    seen = set()
    while level:
        row, below = [], []
        for no in level:
            if no in seen or not 0 <= no < f.total:
                continue
            seen.add(no)
            page = f.page(no)
            _, is_leaf, _, _, key_size, count, extra = btree_header(page)
            row.append((no, count, is_leaf, key_size, extra))
            if not is_leaf:
                first = PAGE_HEADER + BTREE_HEADER + extra
                size = key_size + NODE_PAYLOAD
                for i in range(count):
                    below.append(struct.unpack_from("<i", page, first + i * size + key_size)[0])
        levels.append(row)
        level = below
    return levels


def leaf_payload(key_size):
    # The page indexes key on a page number; every record index has at least
    # one column and a null flag.
    return PAGE_INDEX_PAYLOAD if key_size == PAGE_INDEX_KEY else RECORD_ID_PAYLOAD


def report_trees(f, roots, show_leaves):
    print("\nB-trees (from their roots; fill = entries / most a page holds):")
    in_trees = set()
    for root in roots:
        levels = walk_tree(f, root)
        pages = sum(len(r) for r in levels)
        key_size = levels[0][0][3]
        kind = "page index" if leaf_payload(key_size) == PAGE_INDEX_PAYLOAD else "record index"
        print(f"  root {root}: {kind}, key {key_size} bytes, {pages} pages, "
              f"{len(levels)} levels")
        for depth, row in enumerate(levels):
            in_trees.update(no for no, *_ in row)
            is_leaf = row[0][2]
            entry = key_size + (leaf_payload(key_size) if is_leaf else NODE_PAYLOAD)
            most = (f.data_size - BTREE_HEADER - row[0][4]) // entry
            entries = sum(c for _, c, *_ in row)
            fill = entries / (most * len(row)) if most else 0
            print(f"    level {depth} ({'leaves' if is_leaf else 'nodes'}): {len(row)} pages, "
                  f"{entries} entries, at most {most} a page, fill {fill:.1%}")
            if show_leaves and is_leaf:
                print("      " + " ".join(str(c) for _, c, *_ in row))
    return in_trees


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    f = File(sys.argv[1])
    show_leaves = "--leaves" in sys.argv[2:]
    size = len(f.data)
    print(f"{sys.argv[1]}: {size} bytes, page size {f.page_size}, {f.total} pages, "
          f"last used {f.last_used}, {f.per_extent} pages an extent")

    by_type = Counter()
    by_owner = defaultdict(Counter)
    free = past_last = 0
    roots = []
    blob_bytes = blob_values = 0
    records = 0
    for no in range(f.total):
        if no > f.last_used:
            past_last += 1
            continue
        if not f.used(no):
            free += 1
            continue
        kind = f.page_type(no)
        by_type[kind] += 1
        by_owner[f.owner(no)][kind] += 1
        page = f.page(no)
        if kind == 12 and page[PAGE_HEADER] == 1:
            roots.append(no)
        elif kind == 11:
            count = struct.unpack_from("<H", page, PAGE_HEADER)[0]
            at = PAGE_HEADER + 2
            for _ in range(count):
                if at + 22 > f.page_size:
                    break
                stored = struct.unpack_from("<q", page, at + 6)[0]
                at += 22 + max(stored, 0)
            blob_values += count
            blob_bytes += min(at, f.page_size) - PAGE_HEADER
        elif kind == 10:
            # The slot bitmap leads; a full page has its first bytes all set.
            for byte in page[PAGE_HEADER:]:
                if byte != 0xFF:
                    records += bin(byte).count("1")
                    break
                records += 8

    print("\nPages by type (used pages):")
    for kind, n in sorted(by_type.items()):
        print(f"  {TYPE_NAMES.get(kind, kind):24s} {n:7d}  {n * f.page_size / 1024:9.0f} KiB")
    print(f"  {'free (in the map)':24s} {free:7d}")
    print(f"  {'past the last used page':24s} {past_last:7d}")
    print("\nPages by owner object:")
    for owner, kinds in sorted(by_owner.items()):
        text = ", ".join(f"{TYPE_NAMES.get(k, k)} {n}" for k, n in sorted(kinds.items()))
        print(f"  {owner:8d}: {text}")
    if by_type[11]:
        print(f"\nBLOB pages: {blob_values} small values, {blob_bytes} bytes of "
              f"{by_type[11] * f.data_size} ({blob_bytes / (by_type[11] * f.data_size):.1%})")
    if by_type[10]:
        print(f"Record pages: about {records} records (the leading run of the slot bitmaps)")
    report_trees(f, roots, show_leaves)


if __name__ == "__main__":
    main()
