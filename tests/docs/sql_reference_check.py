#!/usr/bin/env python3
"""The SQL reference and the install script name the same functions.

Every function that postgres/zolta--1.0.sql creates has a heading "### `name()`" in
docs/sql.md (overloads share one), and every such heading names a function of the
script. A function documented outside the section "## Internal functions" is public: each
of its declarations names all its arguments and has a COMMENT ON FUNCTION. Every
declaration has a comment, and every declaration but those of trigger functions says
whether it is PARALLEL SAFE, RESTRICTED or UNSAFE (the server's default, UNSAFE, would
keep parallel plans away from every query that calls it).

    python3 tests/docs/sql_reference_check.py [SOURCE_DIR]
"""
import re
import sys
from pathlib import Path


def script_functions(text):
    """(name, [(argument name or None, type)], types) per CREATE FUNCTION."""
    found = []
    for m in re.finditer(r"CREATE\s+(?:OR\s+REPLACE\s+)?FUNCTION\s+zolta\.([A-Za-z_0-9]+)\s*\(([^)]*)\)", text):
        arguments = []
        for part in [p.strip() for p in m.group(2).split(",") if p.strip()]:
            words = part.split()
            # "name type" or "type", where a type may be two words (double precision)
            # or qualified (zolta.sub).
            if len(words) >= 2 and words[0].lower() not in ("double", "character"):
                arguments.append((words[0], " ".join(words[1:])))
            else:
                arguments.append((None, part))
        found.append((m.group(1), arguments))
    return found


def unlabelled_declarations(text):
    """Names of the declarations that state no parallel label (trigger functions aside)."""
    found = []
    for m in re.finditer(r"CREATE\s+(?:OR\s+REPLACE\s+)?FUNCTION\s+zolta\.([A-Za-z_0-9]+)\s*\(", text):
        rest = text[m.end():]
        # The declaration's options end at its body ("AS $$") or at its semicolon.
        end = min(i for i in (rest.find("AS $$"), rest.find(";")) if i >= 0)
        header = rest[:end]
        if re.search(r"RETURNS\s+(event_)?trigger\b", header):
            continue
        if not re.search(r"\bPARALLEL\s+(SAFE|RESTRICTED|UNSAFE)\b", header):
            found.append(m.group(1))
    return found


def normal_types(types):
    return tuple(re.sub(r"\s+", " ", t.strip().lower()) for t in types)


def script_comments(text):
    comments = set()
    for m in re.finditer(r"COMMENT\s+ON\s+FUNCTION\s+zolta\.([A-Za-z_0-9]+)\s*\(([^)]*)\)\s+IS\s+'", text):
        types = [t for t in m.group(2).split(",") if t.strip()]
        comments.add((m.group(1), normal_types(types)))
    return comments


def documented_functions(text):
    """name -> whether it is documented in the internal section."""
    headings = {}
    internal = False
    for line in text.splitlines():
        if line.startswith("## "):
            internal = line.strip().lower() == "## internal functions"
        m = re.match(r"^### `([A-Za-z_0-9]+)\(\)`\s*$", line)
        if m:
            headings[m.group(1)] = internal
    return headings


def main():
    root = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2]
    script = (root / "postgres" / "zolta--1.0.sql").read_text()
    docs = (root / "docs" / "sql.md").read_text()
    functions = script_functions(script)
    comments = script_comments(script)
    headings = documented_functions(docs)
    faults = []

    names = {name for name, _ in functions}
    for name in sorted(names - headings.keys()):
        faults.append(f"docs/sql.md has no heading for the function {name}")
    for name in sorted(headings.keys() - names):
        faults.append(f"docs/sql.md documents {name}, which the install script does not create")
    for name, arguments in functions:
        types = normal_types([t for _, t in arguments])
        signature = f"{name}({', '.join(types)})"
        if (name, types) not in comments:
            faults.append(f"the install script has no COMMENT ON FUNCTION for {signature}")
        if not headings.get(name, True) and any(a is None for a, _ in arguments):
            faults.append(f"the public function {signature} has an unnamed argument")
    for name in unlabelled_declarations(script):
        faults.append(f"a declaration of {name} says nothing about parallel safety")
    for fault in faults:
        print("FAIL:", fault)
    if faults:
        return 1
    print(f"{len(functions)} declarations of {len(names)} functions, all documented")
    return 0


if __name__ == "__main__":
    sys.exit(main())
