#!/usr/bin/env python3
"""Prints the picture of the layers as the code draws it: for each folder of src/ and tools/, the
folders its quoted includes reach (folder -> folder), lowest first. Folders are the layers of
LAYERS in tests/include_rules.py, whose rules decide what counts as a folder; the include test
holds every arrow to that table. docs/architecture.md shows the output.

Usage: scripts/layer-arrows.py [SOURCE_DIR]
"""
import sys
from collections import defaultdict
from pathlib import Path

root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent)
sys.path.insert(0, str(root / "tests"))
import include_rules as rules  # noqa: E402

arrows = defaultdict(set)
for path in rules.sources(root, ["src", "tools"]):
    _, own = rules.layer_of(path.relative_to(root).as_posix())
    if own is None:
        continue
    arrows[own]
    for _, quoted, name in rules.includes(path):
        target = rules.resolve(root, name) if quoted else None
        if target:
            _, to = rules.layer_of(target)
            if to != own:
                arrows[own].add(to)


def depth(folder, seen=()):
    """How far a folder stands above the bottom: one more than the highest folder it reaches."""
    if folder in seen:
        return 0  # a cycle: the include test reports it
    return 1 + max((depth(t, seen + (folder,)) for t in arrows[folder]), default=-1)


for folder in sorted(arrows, key=lambda f: (depth(f), f)):
    reached = " ".join(sorted(t.rstrip("/") for t in arrows[folder]))
    print(f"{folder.rstrip('/'):15} -> {reached}" if reached else folder.rstrip("/"))
