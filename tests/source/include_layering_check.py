#!/usr/bin/env python3
"""Includes follow the layering that the build declares.

Toolkit: a source of toolkit/<area> may include headers of its own area and of the areas
its library names in DEPS (toolkit/<area>/CMakeLists.txt); anything else builds only by
accident, through another area's link line.

Server module: postgres/src/pg_am (entry points) may include pg_core and pg_common,
pg_core (index, drivers, engines) only pg_common, and pg_common (pages, buffers, sections,
common helpers) neither. Of the core the server includes only its face for the server
(core/zolta_server_face.h), and of the toolkit only the foundation (toolkit/base), whose
arrays, exceptions and outputs it shares; contexts and the rest stay inside the core. The
face itself includes no other header of the core and of the toolkit only the foundation,
so that nothing else of the core reaches the server through it.

    python3 tests/source/include_layering_check.py [SOURCE_DIR]
"""
import re
import sys
import tempfile
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCES = (".h", ".cpp", ".c", ".hpp")
# The server folders, lowest first: a folder may include those before it, and itself.
SERVER_FOLDERS = ["pg_common", "pg_core", "pg_am"]
CORE_FACE = "zolta_server_face.h"
SERVER_TOOLKIT = {"base"}


def toolkit_areas(toolkit):
    """{area name: (folder relative to toolkit, set of areas it may include)}."""
    areas = {}
    for cmake in sorted(toolkit.rglob("CMakeLists.txt")):
        text = cmake.read_text(encoding="utf-8")
        m = re.search(r"velmor_area\(\s*(\w+)(.*?)\)", text, flags=re.S)
        if not m:
            continue
        deps = set()
        d = re.search(r"\bDEPS\b(.*?)(?:\bPUBLIC_LIBS\b|$)", m.group(2), flags=re.S)
        if d:
            deps = {name[len("velmor_"):] for name in re.findall(r"velmor_\w+", d.group(1))}
        areas[m.group(1)] = (cmake.parent.relative_to(toolkit).as_posix(), deps)
    return areas


def area_of(include, folders):
    """The area whose folder is the longest prefix of the include path, or None."""
    best = None
    for name, folder in folders.items():
        if include.startswith(folder + "/") and (best is None or len(folder) > len(folders[best])):
            best = name
    return best


def toolkit_faults(source_dir):
    toolkit = source_dir / "toolkit"
    areas = toolkit_areas(toolkit)
    folders = {name: folder for name, (folder, _) in areas.items()}
    faults = []
    for path in sorted(p for p in toolkit.rglob("*") if p.suffix in SOURCES):
        own = area_of(path.relative_to(toolkit).as_posix(), folders)
        if own is None:
            continue
        allowed = areas[own][1] | {own}
        for m in INCLUDE.finditer(path.read_text(encoding="utf-8", errors="replace")):
            target = area_of(m.group(1), folders)
            if target is not None and target not in allowed:
                line = path.read_text(encoding="utf-8", errors="replace").count("\n", 0, m.start()) + 1
                faults.append("%s:%d: includes %s of area %s, which velmor_%s does not name in DEPS"
                              % (path.relative_to(source_dir), line, m.group(1), target, own))
    return faults


def server_folder(include, includer):
    """The server folder an include names: its first component, or the includer's own."""
    first = include.split("/")[0]
    if first in SERVER_FOLDERS:
        return first
    if "/" not in include and (includer.parent / include).exists():
        return includer.parent.name
    return None


def server_faults(source_dir):
    src = source_dir / "postgres" / "src"
    core = source_dir / "core"
    toolkit = source_dir / "toolkit"
    faults = []
    for path in sorted(p for p in src.rglob("*") if p.suffix in SOURCES):
        folder = path.parent.name
        if folder not in SERVER_FOLDERS:
            faults.append("%s: lies outside %s" % (path.relative_to(source_dir), ", ".join(SERVER_FOLDERS)))
            continue
        level = SERVER_FOLDERS.index(folder)
        text = path.read_text(encoding="utf-8", errors="replace")
        for m in INCLUDE.finditer(text):
            include = m.group(1)
            line = text.count("\n", 0, m.start()) + 1
            target = server_folder(include, path)
            if target is not None:
                if SERVER_FOLDERS.index(target) > level:
                    faults.append("%s:%d: %s includes %s of %s, which lies above it"
                                  % (path.relative_to(source_dir), line, folder, include, target))
            elif (core / include).exists() and include != CORE_FACE:
                faults.append("%s:%d: includes the core's %s; the server sees the core through %s only"
                              % (path.relative_to(source_dir), line, include, CORE_FACE))
            elif (toolkit / include).exists() and include.split("/")[0] not in SERVER_TOOLKIT:
                faults.append("%s:%d: includes the toolkit's %s; the server uses the toolkit through the core"
                              % (path.relative_to(source_dir), line, include))
    return faults + face_faults(source_dir)


def face_faults(source_dir):
    """What the face includes reaches every server file: no other core header, and of the
    toolkit the foundation only."""
    core = source_dir / "core"
    toolkit = source_dir / "toolkit"
    face = core / CORE_FACE
    if not face.exists():
        return ["%s: is missing; the server sees the core through it" % face.relative_to(source_dir)]
    faults = []
    text = face.read_text(encoding="utf-8", errors="replace")
    for m in INCLUDE.finditer(text):
        include = m.group(1)
        line = text.count("\n", 0, m.start()) + 1
        if (core / include).exists():
            faults.append("%s:%d: includes the core's %s, which would reach the server through the face"
                          % (face.relative_to(source_dir), line, include))
        elif (toolkit / include).exists() and include.split("/")[0] not in SERVER_TOOLKIT:
            faults.append("%s:%d: includes the toolkit's %s, which would reach the server through the face"
                          % (face.relative_to(source_dir), line, include))
    return faults


def fixture_faults(files):
    """server_faults over a tree made of files {relative path: text}."""
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            path = Path(root) / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
        return server_faults(Path(root))


def self_test():
    """The rules on small cases: what must pass and what must fail."""
    failures = []
    folders = {"base": "base", "reaction": "reaction", "schemes": "reaction/schemes"}
    for include, expected in [("reaction/base_reaction.h", "reaction"), ("reaction/schemes/x.h", "schemes"),
                              ("base/array.h", "base"), ("rapidjson/document.h", None)]:
        if area_of(include, folders) != expected:
            failures.append("rule self-test: %s is given area %s" % (include, area_of(include, folders)))
    here = Path(__file__)
    for include, expected in [("pg_am/pg_zolta_build.h", "pg_am"), ("pg_core/zolta_pg_index.h", "pg_core"),
                              ("base/array.h", None), ("access/amapi.h", None)]:
        if server_folder(include, here) != expected:
            failures.append("rule self-test: %s is given folder %s" % (include, server_folder(include, here)))
    # Small trees: a server file and the face, each with one include; the faults expected.
    tree = {"core/zolta_core.h": "", "core/zolta_api.h": "", "toolkit/base/array.h": "",
            "toolkit/molecule/molecule.h": ""}
    face_path = "core/" + CORE_FACE
    server_path = "postgres/src/pg_am/pg_zolta_call.cpp"
    for face_include, server_include, expected in [
            ("<memory>", CORE_FACE, []),
            ("base/array.h", CORE_FACE, []),
            ("<memory>", "zolta_core.h", ["pg_zolta_call.cpp:1: includes the core's zolta_core.h"]),
            ("zolta_core.h", CORE_FACE, [CORE_FACE + ":1: includes the core's zolta_core.h"]),
            ("zolta_api.h", CORE_FACE, [CORE_FACE + ":1: includes the core's zolta_api.h"]),
            ("molecule/molecule.h", CORE_FACE, [CORE_FACE + ":1: includes the toolkit's molecule/molecule.h"])]:
        files = dict(tree)
        files[face_path] = "#include %s\n" % (face_include if face_include[0] == "<" else '"%s"' % face_include)
        files[server_path] = '#include "%s"\n' % server_include
        found = fixture_faults(files)
        if len(found) != len(expected) or any(want not in got for want, got in zip(expected, found)):
            failures.append("fixture self-test: face including %s, server file including %s gives %s"
                            % (face_include, server_include, found))
    return failures


def main():
    source_dir = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2]).resolve()
    failures = self_test() + toolkit_faults(source_dir) + server_faults(source_dir)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
