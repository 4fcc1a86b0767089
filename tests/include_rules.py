#!/usr/bin/env python3
"""Checks that the program's includes keep its layers honest.

Every quoted include in src/ and tools/ must point down (or stay inside its own folder): the
table LAYERS below says, for each folder, which folders it may include directly; what those may
include is allowed too. Headers are included by their path from the one include root (src/ for
the program, tools/ for the authoring tools); tests, benchmarks and fuzz targets include the same
way, or name a file beside them.

Usage: include_rules.py SOURCE_DIR
Prints one line per broken rule, "file:line: what is wrong", and exits 1 when there is any.
"""
import re
import sys
from pathlib import Path

# The layers of the program, lowest first, each with the layers it may include directly.
# "state" is the show's module state (state/state.h): the one piece of the show the parts below the
# driver include. "frontend" stands for every folder of src/host/ other than common/ and audio/;
# a front-end includes itself and the layers listed, never another front-end.
BELOW_DRIVER = ["pc", "files", "runtime", "imaging", "kit", "state", "script", "sound",
                "dialogue", "screen", "closing"]
LAYERS = {
    "pc": ([], "pc/ is the emulated PC: it includes only pc/"),
    "files": ([], "files/ sits at the bottom: it includes only files/"),
    "runtime": (["pc", "files"], "runtime/ includes only pc/, files/ and itself"),
    "imaging": (["pc", "files"], "imaging/ includes only pc/, files/ and itself"),
    "kit": (["pc", "files", "runtime"], "the kit needs only its own types and the layers below"),
    "state": (["runtime", "kit"], "the module state includes only the kit and the run-time"),
    "script": (["state"], "a part includes the module state, the parts it uses and what lies below"),
    "sound": (["state", "script"], "a part includes the module state, the parts it uses and what lies below"),
    "dialogue": (["state", "script"], "a part includes the module state, the parts it uses and what lies below"),
    "screen": (["state", "kit", "script", "sound"], "a part includes the module state, the parts it uses and what lies below"),
    "closing": (["state", "sound"], "a part includes the module state, the parts it uses and what lies below"),
    "show": (BELOW_DRIVER, "the driver includes the parts below it, never app/ or a front-end"),
    "host/common": (["pc", "files", "imaging"],
                    "host/common/ includes only pc/, files/, imaging/ and itself"),
    "host/audio": (["host/common", "pc"], "host/audio/ includes only host/common/, pc/ and itself"),
    "frontend": (["pc", "runtime", "imaging", "files", "host/common", "host/audio"],
                 "a front-end includes the run-time, pc/, imaging/, files/, host/common/ and "
                 "host/audio/, never another front-end, show/ or app/"),
    # The program: everything below the driver and every front-end; only main.cpp puts the driver
    # on top (see EXTRA).
    "app": (BELOW_DRIVER + ["host/common", "host/audio", "frontend", "version"],
            "app/ includes everything but show/; only main.cpp includes the driver"),
    # Each authoring tool: the program's layers below the driver, what the front-ends share
    # (host/common/ knows no front-end), and its own folder.
    "tool": (BELOW_DRIVER + ["host/common", "version"],
             "a tool includes its own folder, host/common/ and the layers below the driver, never "
             "show/, app/, a front-end or another tool"),
    "version": ([], "the generated version header"),
}
# Single files allowed one more layer than their folder.
# The web player's and the export's programs (src/app/web/main.cpp, src/app/export/main.cpp) are
# main.cpp files too.
EXTRA = {"src/app/main.cpp": ["show"], "src/app/web/main.cpp": ["show"],
         "src/app/export/main.cpp": ["show"]}
# Headers made by the build rather than kept in the tree, and who makes them.
GENERATED = {"version.h": "dist/version.h.in"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c"}


def layer_of(rel):
    """The layer a file of src/ or tools/ belongs to: its rule's name, and its folder as the
    messages name it."""
    parts = rel.split("/")
    if parts[0] == "tools":
        return "tool", "tools/" + parts[1] + "/"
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
            todo.extend(LAYERS[r][0])
    return seen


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
            if target_own == own:
                continue
            # A front-end or a tool is never reached from beside it, whatever the table says.
            same_kind = target_rule == rule and rule in ("frontend", "tool")
            if target_rule in may and not same_kind:
                continue
            why = LAYERS[rule][1]
            if rule in BELOW_DRIVER and target_rule in ("show", "app", "frontend"):
                why = ("nothing below the driver includes show/, app/ or "
                       "a front-end")
            problems.append(f'{where}: {own} may not include "{name}" ({target_own}): {why}')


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


def main():
    if len(sys.argv) != 2:
        print("Usage: include_rules.py SOURCE_DIR", file=sys.stderr)
        return 2
    root = Path(sys.argv[1])
    if not (root / "src").is_dir():
        print(f"include_rules.py: {root} has no src/ folder", file=sys.stderr)
        return 2
    problems = []
    check_program(root, problems)
    check_include_root(root, problems)
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) break the layer rules", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
