#!/usr/bin/env python3
"""The include check (scripts/check-include-order.py) against a table of includes it allows and
refuses, each as one line of one file under src/, and against a small tree of its own."""

import importlib.util
import pathlib
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-include-order.py"
loading = importlib.util.spec_from_file_location("check_include_order", SCRIPT)
check_include_order = importlib.util.module_from_spec(loading)
loading.loader.exec_module(check_include_order)

# The project's paths the cases name, as a tree under src/ would hold them.
PROJECT_FILES = {
    "loader/KestovaLoader.h", "usb/LoaderModels.h", "ui/qt/QtView.h", "ui/win32/Win32View.h",
    "ui/View.h", "dialogs/MainDialog.h", "platform/win32/ProgramConsole.h",
    "platform/posix/RegistryStore.h", "usb/linux/VendorUsbDevices.h", "ui/qt/posix/EndSignals.h",
    "cli/ReportFacts.h", "dialogs/KestovaUtilitiesApp.h", "ui/qt/QtProgramView.h",
}

# (including file, include line's kind, header, the failure's words or None when allowed)
CASES = [
    # The folders' order.
    ("usb/LoaderPort.cpp", '"', "platform/RegistryKey.h", None),
    ("usb/LoaderPort.cpp", '"', "loader/KestovaLoader.h", "usb/ may not include loader/"),
    ("cli/KestovaCli.cpp", '"', "dialogs/MainDialog.h", "cli/ may not include dialogs/"),
    ("dialogs/MainDialog.cpp", '"', "ui/View.h", None),
    ("cli/KestovaCli.cpp", '"', "KestovaCli.h", "named from src/"),
    # The views and the windows' logic.
    ("dialogs/MainDialog.cpp", '"', "ui/qt/QtView.h", "a backend's header outside the backends"),
    ("ui/qt/QtView.cpp", '"', "ui/win32/Win32View.h", "a qt backend may not include a win32 one"),
    ("ui/win32/Win32View.cpp", '"', "ui/qt/QtView.h", "a win32 backend may not include a qt one"),
    ("ui/qt/QtView.cpp", '"', "dialogs/MainDialog.h", "ui/ may not include dialogs/"),
    ("ui/qt/QtView.cpp", '"', "ui/View.h", None),
    ("ui/qt/QtView.cpp", '"', "ui/qt/posix/EndSignals.h", None),
    ("app/qt/main.cpp", '"', "ui/qt/QtProgramView.h", None),
    ("app/qt/main.cpp", '"', "dialogs/KestovaUtilitiesApp.h", None),
    # The backends' headers.
    ("cli/KestovaCli.cpp", '"', "platform/win32/ProgramConsole.h",
     "a backend's header outside the backends"),
    ("cli/ReportCommand.cpp", '"', "usb/linux/VendorUsbDevices.h",
     "a backend's header outside the backends"),
    ("cli/ReportFactsPosix.cpp", '"', "usb/linux/VendorUsbDevices.h", None),
    ("cli/ReportFactsPosix.cpp", '"', "platform/posix/RegistryStore.h", None),
    ("cli/ReportFactsWin32.cpp", '"', "usb/linux/VendorUsbDevices.h",
     "a win32 backend may not include a posix one"),
    ("usb/linux/UsblpPrintBus.cpp", '"', "platform/posix/RegistryStore.h", None),
    ("platform/posix/RegistryStore.cpp", '"', "platform/win32/ProgramConsole.h",
     "a posix backend may not include a win32 one"),
    ("app/win32/WinMain.cpp", '"', "platform/win32/ProgramConsole.h", None),
    # Project headers in angle brackets, wherever they are.
    ("usb/linux/UsblpPrintBus.cpp", "<", "loader/KestovaLoader.h", "in quotes, not in angle"),
    ("cli/KestovaCli.cpp", "<", "usb/LoaderModels.h", "in quotes, not in angle"),
    # Toolkit and system headers.
    ("ui/qt/QtView.cpp", "<", "QWidget", None),
    ("app/qt/main.cpp", "<", "QApplication", None),
    ("dialogs/MainDialog.cpp", "<", "QWidget", "Qt only in ui/qt/ and app/qt/"),
    ("cli/KestovaCli.cpp", "<", "CLI/CLI.hpp", None),
    ("cli/KestovaCli.cpp", "<", "vector", None),
    ("cli/KestovaCli.cpp", "<", "unistd.h", "a system header outside the backend folders"),
    ("cli/ReportFactsPosix.cpp", "<", "unistd.h", None),
    ("usb/linux/UsblpPrintBus.cpp", "<", "linux/usbdevice_fs.h", None),
    ("sim/gadget/GadgetLoader.cpp", "<", "poll.h", None),
    ("ui/win32/Win32View.cpp", "<", "windows.h", None),
    ("ui/ThingWin32.cpp", "<", "windows.h", None),
    ("ui/Win32Thing.cpp", "<", "windows.h", "a system header outside the backend folders"),
    ("ui/CommandProgress.cpp", "<", "windows.h", "a system header outside the backend folders"),
]


class IncludeOrderTest(unittest.TestCase):
    def test_each_include_is_allowed_or_refused_as_the_map_says(self):
        for including, kind, header, refused in CASES:
            with self.subTest(including=including, header=header):
                failure = check_include_order.check_include(including, kind, header,
                                                            PROJECT_FILES.__contains__)
                if refused is None:
                    self.assertIsNone(failure)
                else:
                    self.assertIsNotNone(failure, "let through")
                    self.assertIn(refused, failure)

    def test_a_tree_fails_with_the_place_of_each_refused_include(self):
        with tempfile.TemporaryDirectory() as folder:
            src = pathlib.Path(folder)
            files = {
                "usb/LoaderModels.h": "#pragma once\n#include <array>\n",
                "dialogs/MainDialog.cpp": '#include "ui/View.h"\n#include "ui/qt/QtView.h"\n',
                "ui/View.h": "#pragma once\n",
                "ui/qt/QtView.h": "#pragma once\n#include <QWidget>\n",
                "cli/KestovaCli.cpp": "#include <vector>\n\n#  include <usb/LoaderModels.h>\n",
            }
            for name, text in files.items():
                (src / name).parent.mkdir(parents=True, exist_ok=True)
                (src / name).write_text(text)
            failures = check_include_order.check(src)
            self.assertEqual(len(failures), 2, failures)
            self.assertTrue(failures[0].startswith("src/cli/KestovaCli.cpp:3: "), failures)
            self.assertTrue(failures[1].startswith("src/dialogs/MainDialog.cpp:2: "), failures)


if __name__ == "__main__":
    sys.exit(unittest.main())
