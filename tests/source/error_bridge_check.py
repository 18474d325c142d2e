#!/usr/bin/env python3
"""Every SQL entry point of the server module reaches the server through the one bridge.

A C++ failure becomes a server report in one place: zoltaPgErrorForm and
zoltaPgWarningForm (postgres/src/pg_common/zolta_pg_report.h), with labelledCall for a
labelled failure. A file that holds an entry point -- a function declared with
PG_FUNCTION_INFO_V1 or an access-method callback that zolta_handler hands the server --
may catch only to clean up: a "catch (...)" whose block is empty (a quiet destructor
call) or ends with "throw;". A catch clause naming an exception class, or a catch block
that reports to the server itself, is a second bridge and fails this check.

Inward, every server call is guarded one way: zoltaPgGuardedCall, zoltaPgGuardedCallOrWarn
or zoltaPgGuardedCallKeepingError (postgres/src/pg_common/zolta_pg_guard.h). Any other
form anywhere under postgres/src -- PG_TRY, PG_CATCH, PG_FINALLY, PG_END_TRY, a
hand-written setjmp, the ZOLTA_GUARD_* macros outside the guard's header -- fails it too.

    python3 tests/source/error_bridge_check.py [SOURCE_DIR]
"""
import re
import sys
from pathlib import Path

BRIDGE = {"zolta_pg_report.h", "zolta_pg_report.cpp", "zolta_pg_error.h", "zolta_pg_guard.h", "zolta_pg_guard.cpp"}
# The one header that may spell out the guarded block.
GUARD = {"zolta_pg_guard.h"}
HAND_GUARD = re.compile(r"\b(PG_TRY|PG_CATCH|PG_FINALLY|PG_END_TRY|sigsetjmp|setjmp|ZOLTA_GUARD_\w+|zoltaPgServerCall)\b")
REPORTING = re.compile(r"\b(ereport|elog|ZoltaPgReport|raiseError|setFailure|errmsg)\b")


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    return re.sub(r'"(?:\\.|[^"\\])*"', '""', text)


def block_after(text, start):
    """The text between the brace that opens at or after start and its partner."""
    open_at = text.index("{", start)
    depth = 0
    for i in range(open_at, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return text[open_at + 1:i], i
    raise ValueError("unbalanced braces")


def callback_names(sources):
    names = set()
    for path, text in sources.items():
        for m in re.finditer(r"routine->am\w+\s*=\s*(\w+)\s*;", text):
            if m.group(1) not in ("true", "false", "nullptr", "NULL"):
                names.add(m.group(1))
    return names


def entry_files(sources):
    callbacks = callback_names(sources)
    files = {}
    for path, text in sources.items():
        if path.suffix != ".cpp":
            continue
        entries = re.findall(r"PG_FUNCTION_INFO_V1\((\w+)\)", text)
        for name in callbacks:
            if re.search(r"^\s*[\w:*& ]+\b%s\s*\([^;{]*\)\s*\{" % re.escape(name), text, flags=re.M):
                entries.append(name)
        if entries:
            files[path] = entries
    return files


def catch_faults(text):
    """(line, reason) for each catch clause that is not a clean-up."""
    faults = []
    for m in re.finditer(r"\bcatch\s*\(([^)]*)\)", text):
        line = text.count("\n", 0, m.start()) + 1
        if m.group(1).strip() != "...":
            faults.append((line, "catches %s" % m.group(1).strip()))
            continue
        body, _ = block_after(text, m.end())
        statements = body.strip()
        if REPORTING.search(body):
            faults.append((line, "reports to the server itself"))
        elif statements and not re.search(r"\bthrow\s*;\s*$", statements):
            faults.append((line, "neither empty nor ending with a rethrow"))
    return faults


def guard_faults(sources):
    """(path, line, form) for each server call guarded other than through the guard's header."""
    faults = []
    for path, text in sorted(sources.items()):
        if path.name in GUARD:
            continue
        for m in HAND_GUARD.finditer(text):
            faults.append((path, text.count("\n", 0, m.start()) + 1, m.group(1)))
    return faults


def check(source_dir):
    root = Path(source_dir) / "postgres" / "src"
    sources = {p: strip_comments(p.read_text(encoding="utf-8")) for p in sorted(root.rglob("*.[ch]*"))}
    failures = []
    entries = entry_files(sources)
    if not entries:
        failures.append("no entry point found under %s" % root)
    for path, names in sorted(entries.items()):
        if path.name in BRIDGE:
            continue
        for line, reason in catch_faults(sources[path]):
            failures.append("%s:%d: a catch block in a file of SQL entry points (%s) %s; "
                            "use zoltaPgErrorForm, zoltaPgWarningForm or labelledCall"
                            % (path.relative_to(source_dir), line, ", ".join(sorted(names)[:3]), reason))
    for path, line, form in guard_faults(sources):
        failures.append("%s:%d: %s guards a server call by hand; use zoltaPgGuardedCall, "
                        "zoltaPgGuardedCallOrWarn or zoltaPgGuardedCallKeepingError"
                        % (path.relative_to(source_dir), line, form))
    return failures


def self_test():
    """The rule itself, on small fixtures: what must pass and what must fail."""
    cases = [
        ("catch (...) { }", 0),
        ("catch (...) { undo(); throw; }", 0),
        ("catch (const velmor::Exception& e) { report.setFailure(e); }", 1),
        ("catch (...) { report.set(ZoltaPgReport::UNKNOWN, \"\"); }", 1),
        ("catch (...) { ereport(ERROR, (errmsg(\"x\"))); }", 1),
        ("catch (...) { log(); }", 1),
        ("catch (...) { if (x) { throw; } }", 1),
    ]
    failures = []
    for text, expected in cases:
        found = len(catch_faults(strip_comments(text)))
        if found != expected:
            failures.append("rule self-test: %r gives %d faults, expected %d" % (text, found, expected))
    # (file, text, whether the guard rule refuses it)
    guard_cases = [
        ("a.cpp", "zoltaPgGuardedCall<ZoltaPgError>(\"x: %s\", [&] { f(); });", False),
        ("a.cpp", "zoltaPgGuardedCallOrWarn(\"x: %s\", [&] { f(); });", False),
        ("a.cpp", "return zoltaPgGuardedCallKeepingError([&] { f(); });", False),
        ("zolta_pg_guard.h", "ZOLTA_GUARD_BEGIN { call(); } ZOLTA_GUARD_END(E, format); sigsetjmp(j, 0);", False),
        ("a.cpp", "// no PG_TRY here\nf(\"PG_TRY\");", False),
        ("a.cpp", "PG_TRY(); { f(); } PG_CATCH(); { g(); } PG_END_TRY();", True),
        ("a.cpp", "PG_TRY(); { f(); } PG_FINALLY(); { g(); } PG_END_TRY();", True),
        ("a.cpp", "ZOLTA_GUARD_BEGIN { f(); } ZOLTA_GUARD_END(ZoltaPgError, \"x: %s\");", True),
        ("a.cpp", "ZOLTA_GUARD_BEGIN { f(); } ZOLTA_GUARD_END_WARNING(\"x: %s\");", True),
        ("a.cpp", "zoltaPgServerCall([&] { f(); });", True),
        ("a.cpp", "if (sigsetjmp(jump, 0) == 0) { PG_exception_stack = &jump; f(); }", True),
        ("zolta_pg_guard.cpp", "ZOLTA_GUARD_BEGIN { f(); } ZOLTA_GUARD_END(ZoltaPgError, \"%s\");", True),
    ]
    for name, text, refused in guard_cases:
        found = guard_faults({Path("postgres/src/pg_common") / name: strip_comments(text)})
        if bool(found) != refused:
            failures.append("guard self-test: %r in %s is %s, expected %s"
                            % (text, name, "refused" if found else "allowed", "refused" if refused else "allowed"))
    return failures


def main():
    source_dir = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2])
    failures = self_test() + check(source_dir)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
