#!/usr/bin/env python3
"""Checks that the includes under src/ follow the folders' dependency order.

    app -> dialogs -> ui -> binding -> steps -> models -> loader -> usb -> platform
    app -> cli -> binding, steps          (the console program includes nothing of dialogs or ui)
    binding -> sim -> models, loader, usb, platform

A file in a folder includes headers of its own folder and of the folders it may depend on, never of
one above it. Toolkit and system headers:
- Qt only in ui/qt/ (the Qt view) and app/qt/ (the Qt program's entry point);
- headers of the operating system only in the backend folders: any folder named posix/, win32/ or
  linux/, the files named *Posix.cpp, *Win32.cpp or *Linux.cpp that the build compiles on that host
  only, and sim/gadget/ (the device side of a Linux USB gadget, built on Linux only);
- the C and C++ standard headers and the named libraries (CLI11, nlohmann-json, libarchive, zlib)
  anywhere else.

Run by the build (src/CMakeLists.txt) before anything is compiled, so that an include against the
order fails the build; also runnable by hand: scripts/check-include-order.py [SRC_DIR].
"""

import pathlib
import re
import sys

# What each folder may include besides itself.
ALLOWED = {
    "platform": set(),
    "usb": {"platform"},
    "loader": {"usb", "platform"},
    "models": {"loader", "usb", "platform"},
    "sim": {"models", "loader", "usb", "platform"},
    "steps": {"models", "loader", "usb", "platform"},
    "binding": {"sim", "steps", "models", "loader", "usb", "platform"},
    "ui": {"binding", "steps", "models", "loader", "usb", "platform"},
    "dialogs": {"ui", "binding", "steps", "models", "loader", "usb", "platform"},
    "cli": {"binding", "steps", "models", "loader", "usb", "platform"},
    "app": {"dialogs", "ui", "cli", "binding", "sim", "steps", "models", "loader", "usb",
            "platform"},
}

# Includes against the order that stand for now, each by file and the folder it reaches: none.
EXCEPTIONS: set = set()

BACKEND_FOLDERS = {"posix", "win32", "linux"}
BACKEND_FILE = re.compile(r"(Posix|Win32|Linux)\.(cpp|h)$")
LINUX_ONLY_FOLDERS = ("sim/gadget/",)
QT_FOLDERS = ("ui/qt/",)

CXX_HEADERS = set("""
algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv chrono
cinttypes climits clocale cmath codecvt compare complex concepts condition_variable coroutine
csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque
exception execution expected filesystem format forward_list fstream functional future
initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale map memory
memory_resource mutex new numbers numeric optional ostream queue random ranges ratio regex
scoped_allocator semaphore set shared_mutex source_location span sstream stack stdexcept
stop_token streambuf string string_view syncstream system_error thread tuple type_traits
typeindex typeinfo unordered_map unordered_set utility valarray variant vector version
""".split())
C_HEADERS = set("""
assert.h ctype.h errno.h float.h inttypes.h limits.h locale.h math.h setjmp.h signal.h stdarg.h
stddef.h stdint.h stdio.h stdlib.h string.h time.h uchar.h wchar.h wctype.h
""".split()) - {"signal.h"}  # <signal.h> here means the POSIX signals
LIBRARY_HEADERS = re.compile(r"^(CLI/|nlohmann/|archive\.h$|archive_entry\.h$|zlib\.h$)")
QT_HEADER = re.compile(r"^(Q[A-Za-z]+$|Qt[A-Za-z]*/)")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def is_backend(relative):
    parts = relative.split("/")
    return (any(part in BACKEND_FOLDERS for part in parts[:-1])
            or BACKEND_FILE.search(parts[-1]) is not None
            or relative.startswith(LINUX_ONLY_FOLDERS))


def check(src):
    failures = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        relative = path.relative_to(src).as_posix()
        folder = relative.split("/")[0]
        if folder not in ALLOWED:
            failures.append(f"src/{relative}: a folder the include order does not name")
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, header = match.groups()
            where = f"src/{relative}:{number}: #include {kind}{header}{'>' if kind == '<' else kind}"
            if kind == '"':
                target = header.split("/")[0]
                if "/" not in header or target not in ALLOWED:
                    failures.append(f"{where}: a project header is named from src/")
                elif (target != folder and target not in ALLOWED[folder]
                      and (relative, target) not in EXCEPTIONS):
                    failures.append(f"{where}: {folder}/ may not include {target}/")
                continue
            if header in CXX_HEADERS or header in C_HEADERS or LIBRARY_HEADERS.match(header):
                continue
            if QT_HEADER.match(header):
                if not relative.startswith(QT_FOLDERS):
                    failures.append(f"{where}: Qt only in ui/qt/ and app/qt/")
                continue
            if not is_backend(relative):
                failures.append(f"{where}: a system header outside the backend folders")
    return failures


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent /
                       "src")
    failures = check(src)
    for failure in failures:
        print(failure, file=sys.stderr)
    if failures:
        print(f"include order: {len(failures)} include(s) against the order "
              "(scripts/check-include-order.py)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
