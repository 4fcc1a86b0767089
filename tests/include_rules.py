#!/usr/bin/env python3
"""Keeps the program's layers honest: the one table LAYERS below says which folder may use which.

Every quoted include in src/ and tools/ must point down (or stay inside its own folder): LAYERS
says, for each folder, which folders it may include directly; what those may include is allowed
too. Headers are included by their path from the one include root (src/ for the program, tools/
for the authoring tools); tests, benchmarks and fuzz targets include the same way, or name a file
beside them. The build's libraries are held to the same table: each links only layers its folder
may use.

Usage: include_rules.py SOURCE_DIR                  check the includes
       include_rules.py SOURCE_DIR --links FILE     check the links the build lists in FILE, one
                                                    library a line: NAME FOLDER LINKED...
       include_rules.py SOURCE_DIR --folders LAYER  print the folders of src/ that LAYER and the
                                                    layers it may use are built from
The checks print one line per broken rule, "where: what is wrong", and exit 1 when there is any.
"""
import re
import sys
from pathlib import Path

# The layers of the program, lowest first, each with the layers it may use directly; what those
# may use is allowed too. A layer is a folder of src/, with two kinds that stand for several:
# "frontend" is every folder of src/host/ other than common/ and audio/, and "tool" every folder
# of tools/; neither ever uses another of its kind.
LAYERS = {
    "pc": [],
    "files": [],
    "runtime": ["pc", "files"],
    "imaging": ["pc", "files"],
    "kit": ["pc", "files", "runtime"],
    "state": ["runtime", "kit"],
    "script": ["state"],
    "sound": ["state", "script"],
    "dialogue": ["state", "script"],
    "screen": ["state", "kit", "script", "sound"],
    "closing": ["state", "sound"],
    "show": ["state", "kit", "script", "sound", "dialogue", "screen", "closing"],
    "host/common": ["pc", "files", "imaging"],
    "host/audio": ["host/common", "pc"],
    "frontend": ["pc", "files", "runtime", "imaging", "host/common", "host/audio"],
    # The program: every layer below the driver and every front-end; only a main.cpp puts the
    # driver on top (EXTRA).
    "app": ["imaging", "script", "sound", "dialogue", "screen", "closing", "frontend",
            "version"],
    "tool": ["imaging", "script", "sound", "dialogue", "screen", "closing", "host/common",
             "version"],
    # The project build (tools/project/): a show folder made with the script tool's and the
    # picture tool's code, so it stands on both; and the show's length, found by playing it as
    # dvdemo plays it headless (app/show_timing.h, with the driver).
    "project": ["tool", "app", "show"],
    "version": [],
}
# Single files allowed one more layer than their folder.
# The web player's and the export's programs (src/app/web/main.cpp, src/app/export/main.cpp) are
# main.cpp files too. dvscript's program puts the project build (build, new) on top of it.
EXTRA = {"src/app/main.cpp": ["show"], "src/app/web/main.cpp": ["show"],
         "src/app/export/main.cpp": ["show"], "tools/dvscript/main.cpp": ["project"]}
# Headers made by the build rather than kept in the tree, and who makes them.
GENERATED = {"version.h": "dist/version.h.in"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c"}


def layer_of(rel):
    """The layer a file of src/ or tools/ belongs to: its rule's name, and its folder as the
    messages name it."""
    parts = rel.split("/")
    if parts[0] == "tools":
        return ("project" if parts[1] == "project" else "tool"), "tools/" + parts[1] + "/"
    if parts[0] != "src" or len(parts) < 3:
        return None, None
    top = parts[1]
    if top == "host" and len(parts) > 3:
        name = "host/" + parts[2]
        return (name if name in LAYERS else "frontend"), name + "/"
    return top, top + "/"


def allowed_rules(rule):
    """Every rule name a layer may include: itself, the layers it names, and theirs in turn."""
    seen, todo = set(), [rule]
    while todo:
        r = todo.pop()
        if r not in seen:
            seen.add(r)
            todo.extend(LAYERS[r])
    return seen


def named(rule):
    """A layer as the messages name it."""
    return {"frontend": "a front-end", "tool": "a tool", "project": "tools/project/", "version": "version.h"}.get(rule, rule + "/")


def breaks(rule, own, may, target_rule, target_own):
    """Why a file of `own` (layer `rule`, which may use the layers `may`) may not use one of
    `target_own` (layer `target_rule`); None when it may."""
    if target_own == own:
        return None
    # A front-end or a tool is never reached from beside it, whatever the table says.
    same_kind = target_rule == rule and rule in ("frontend", "tool")
    if target_rule in may and not same_kind:
        return None
    uses = ", ".join(named(r) for r in LAYERS[rule])
    return (f"{named(rule)} uses only its own folder" + (f" and {uses} (and what they use)"
                                                         if uses else "") +
            " (LAYERS in tests/include_rules.py)")


def sources(root, folders):
    for folder in folders:
        base = root / folder
        if base.is_dir():
            for path in sorted(base.rglob("*")):
                if path.suffix in SOURCE_SUFFIXES and path.is_file():
                    yield path


def includes(path):
    for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
        m = INCLUDE.match(line)
        if m:
            yield number, m.group(1) == '"', m.group(2)


def resolve(root, name):
    """The file an include names from the include root: src/NAME or tools/NAME."""
    for base in ("src", "tools"):
        if (root / base / name).is_file():
            return f"{base}/{name}"
    return None


def check_program(root, problems):
    for path in sources(root, ["src", "tools"]):
        rel = path.relative_to(root).as_posix()
        rule, own = layer_of(rel)
        if rule is None:
            continue
        if rule not in LAYERS:
            problems.append(f"{rel}: {own} is no layer: add it to LAYERS in tests/include_rules.py")
            continue
        may = allowed_rules(rule)
        for extra in EXTRA.get(rel, []):
            may |= allowed_rules(extra)
        for number, quoted, name in includes(path):
            where = f"{rel}:{number}"
            target = resolve(root, name)
            if not quoted:
                if target:
                    problems.append(f'{where}: <{name}> is one of the program\'s headers: '
                                    f'include it as "{name}"')
                continue
            if name.startswith("../") or "/../" in name:
                problems.append(f'{where}: "{name}" climbs out of its folder: include it by its '
                                f'path from src/ or tools/')
                continue
            if target is None:
                if name in GENERATED:
                    target_rule, target_own = "version", name
                else:
                    problems.append(f'{where}: "{name}" is not a path from the include root '
                                    f'(src/ or tools/)')
                    continue
            else:
                target_rule, target_own = layer_of(target)
                if target_rule not in LAYERS:
                    continue  # named once already, as a file of its own folder
            broken = breaks(rule, own, may, target_rule, target_own)
            if broken:
                problems.append(f'{where}: {own} may not include "{name}" ({target_own}): '
                                f'{broken}')


def check_include_root(root, problems):
    """Tests, benchmarks and fuzz targets: a header by its path from src/, tools/ or tests/,
    or a file beside the one that includes it."""
    for path in sources(root, ["tests", "bench", "fuzz"]):
        rel = path.relative_to(root).as_posix()
        for number, quoted, name in includes(path):
            if not quoted:
                continue
            where = f"{rel}:{number}"
            if name.startswith("../") or "/../" in name:
                problems.append(f'{where}: "{name}" climbs out of its folder: include it by its '
                                f'path from src/, tools/ or tests/')
            elif not (resolve(root, name) or (root / "tests" / name).is_file()
                      or (path.parent / name).is_file() and "/" not in name
                      or name in GENERATED):
                problems.append(f'{where}: "{name}" is neither a path from src/, tools/ or '
                                f'tests/ nor a file beside {path.name}')


def check_links(links_file, problems):
    """The build's libraries, as the configure lists them: "NAME FOLDER LINKED..." a line, FOLDER
    from the source root. Each library of src/ or tools/ links only libraries of layers its
    folder may use; a linked name that is not listed (a system library) is not a layer."""
    folders = {}
    links = []
    for number, line in enumerate(Path(links_file).read_text().splitlines(), 1):
        fields = line.split()
        if len(fields) < 2:
            problems.append(f"{links_file}:{number}: not \"NAME FOLDER LINKED...\": {line!r}")
            continue
        folders[fields[0]] = fields[1]
        links.append((number, fields[0], fields[2:]))
    if not folders:
        problems.append(f"{links_file}: lists no library")
    for number, name, linked in links:
        rule, own = layer_of(folders[name] + "/")
        if rule not in LAYERS:
            if rule is not None:
                problems.append(f"{links_file}:{number}: {name} is built from {own}, which is no "
                                f"layer: add it to LAYERS in tests/include_rules.py")
            continue
        may = allowed_rules(rule)
        for other in linked:
            if other not in folders:
                continue
            target_rule, target_own = layer_of(folders[other] + "/")
            if target_rule not in LAYERS:
                continue
            broken = breaks(rule, own, may, target_rule, target_own)
            if broken:
                problems.append(f"{links_file}:{number}: {name} ({own}) may not link {other} "
                                f"({target_own}): {broken}")


def layer_folders(root, layer):
    """The folders of src/ that a layer and every layer it may use are built from."""
    if layer not in LAYERS:
        raise KeyError(layer)
    found = []
    for path in sorted(p for p in (root / "src").rglob("*") if p.is_dir()):
        rel = path.relative_to(root).as_posix()
        rule, own = layer_of(rel + "/")
        if rule in allowed_rules(layer) and rel == "src/" + own.rstrip("/"):
            found.append(rel)
    return found


def main():
    args = sys.argv[1:]
    if len(args) not in (1, 3) or len(args) == 3 and args[1] not in ("--links", "--folders"):
        print(__doc__[__doc__.index("Usage:"):].split("\n\n")[0], file=sys.stderr)
        return 2
    root = Path(args[0])
    if not (root / "src").is_dir():
        print(f"include_rules.py: {root} has no src/ folder", file=sys.stderr)
        return 2
    problems = []
    if len(args) == 1:
        check_program(root, problems)
        check_include_root(root, problems)
        what = "include(s)"
    elif args[1] == "--folders":
        if args[2] not in LAYERS:
            print(f"include_rules.py: no layer {args[2]!r}; the layers are "
                  f"{', '.join(LAYERS)}", file=sys.stderr)
            return 2
        print("\n".join(layer_folders(root, args[2])))
        return 0
    else:
        if not Path(args[2]).is_file():
            print(f"include_rules.py: no file {args[2]}", file=sys.stderr)
            return 2
        check_links(args[2], problems)
        what = "link(s)"
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} {what} break the layer rules", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
