#!/usr/bin/env python3
"""Checks that the includes under src/ follow the folders' dependency order.

    app -> dialogs -> ui -> binding -> steps -> models -> loader -> usb -> platform
    app -> cli -> binding, steps          (the console program includes nothing of dialogs or ui)
    binding -> sim -> models, loader, usb, platform

A file in a folder includes headers of its own folder and of the folders it may depend on, never of
one above it. Project headers are named from src/ in quotes; one in angle brackets is refused, and
checked as if quoted. Within the folders:
- the backends: any folder named posix/, win32/ or linux/, the files named *Posix, *Win32 or
  *Linux that the build compiles on that host only, sim/gadget/ (the device side of a Linux USB
  gadget, built on Linux only), and the views ui/qt/ (with the Qt program's entry point app/qt/)
  and ui/win32/. Only a backend includes a backend's header, and never one of a backend of
  another system or toolkit: ui/qt/ nothing of ui/win32/, a Windows file nothing of a POSIX or
  Linux one, and the other way round;
- the views include nothing of dialogs/ (the windows' logic, which includes neither view);
- Qt only in ui/qt/ and app/qt/;
- headers of the operating system only in the backends;
- the C and C++ standard headers and the named libraries (CLI11, nlohmann-json, libarchive, zlib)
  anywhere else.

Run by the build (src/CMakeLists.txt) before anything is compiled, so that an include against the
order fails the build; also runnable by hand: scripts/check-include-order.py [SRC_DIR]. Its own
test, a table of allowed and refused includes: tests/scripts/IncludeOrderTest.py.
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
QT_FOLDERS = ("ui/qt/", "app/qt/")
VIEW_FOLDERS = ("ui/qt/", "ui/win32/")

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


# The system or toolkit a backend file is written for: "qt", "win32" or "posix" (POSIX and Linux
# alike); None for a file that is no backend's.
def backend_of(relative):
    parts = relative.split("/")
    if relative.startswith(QT_FOLDERS):
        return "qt"
    name = parts[-1]
    folders = parts[:-1]
    if "win32" in folders or BACKEND_FILE.search(name) and "Win32" in name:
        return "win32"
    if ("posix" in folders or "linux" in folders or BACKEND_FILE.search(name) is not None
            or relative.startswith(LINUX_ONLY_FOLDERS)):
        return "posix"
    return None


def is_backend(relative):
    return backend_of(relative) is not None


# Whether the project header `header` (a path under src/) belongs to a backend: a header named by
# another backend's file. The Qt program's entry point includes the Qt view, and a POSIX view
# file the POSIX backends: the family of the including file decides.
def backends_agree(including, header):
    own, theirs = backend_of(including), backend_of(header)
    if theirs is None:
        return True
    if own is None:
        return False
    # The Qt view runs on POSIX only: its files may use the POSIX backends too.
    return own == theirs or (own == "qt" and theirs == "posix")


def check_include(relative, kind, header, is_project_path):
    """The failure of one include of src/<relative>, or None when the include is allowed.

    `kind` is '"' or '<'; `is_project_path(header)` tells whether a path names a file under src/.
    """
    folder = relative.split("/")[0]
    if kind == "<" and (header.split("/")[0] in ALLOWED or is_project_path(header)):
        return "a project header is named in quotes, not in angle brackets"
    if kind == '"':
        target = header.split("/")[0]
        if "/" not in header or target not in ALLOWED:
            return "a project header is named from src/"
        if (target != folder and target not in ALLOWED[folder]
                and (relative, target) not in EXCEPTIONS):
            return f"{folder}/ may not include {target}/"
        if target == "dialogs" and relative.startswith(VIEW_FOLDERS):
            return "the views include nothing of dialogs/"
        if not backends_agree(relative, header):
            if is_backend(relative):
                return f"a {backend_of(relative)} backend may not include a {backend_of(header)} one"
            return "a backend's header outside the backends"
        return None
    if header in CXX_HEADERS or header in C_HEADERS or LIBRARY_HEADERS.match(header):
        return None
    if QT_HEADER.match(header):
        if not relative.startswith(QT_FOLDERS):
            return "Qt only in ui/qt/ and app/qt/"
        return None
    if not is_backend(relative):
        return "a system header outside the backend folders"
    return None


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
            failure = check_include(relative, kind, header, lambda name: (src / name).is_file())
            if failure is not None:
                closing = ">" if kind == "<" else kind
                failures.append(f"src/{relative}:{number}: #include {kind}{header}{closing}: {failure}")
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
