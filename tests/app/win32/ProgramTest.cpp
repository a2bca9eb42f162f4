// The Windows programs started as separate processes, as the operator starts them.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

std::wstring Widen(const char* text) {
  std::wstring wide;
  for (; *text != 0; ++text) wide.push_back(static_cast<unsigned char>(*text));
  return wide;
}

std::wstring FullPath(const char* relative) {
  wchar_t full[MAX_PATH];
  const DWORD length = GetFullPathNameW(Widen(relative).c_str(), MAX_PATH, full, nullptr);
  return std::wstring(full, length);
}

struct Finished {
  DWORD exit_code = 0;
  std::string output;  // standard output and standard error
};

class Program {
 public:
  // Starts the program with `arguments`; its standard output and error go into one pipe.
  explicit Program(const std::wstring& arguments, const char* program = KESTOVA_PROGRAM) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end_, &write_end, &inherit, 1 << 16)) return;
    SetHandleInformation(read_end_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    std::wstring command = L"\"" + FullPath(program) + L"\" " + arguments;
    started_ = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                              &startup, &process_) != FALSE;
    start_error_ = started_ ? 0 : GetLastError();
    CloseHandle(write_end);
  }
  ~Program() {
    if (started_) {
      if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.hProcess, 99);
      }
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
    if (read_end_ != nullptr) CloseHandle(read_end_);
  }

  bool started() const { return started_; }
  DWORD start_error() const { return start_error_; }

  // The program's main window, once it is shown; null when it does not show within the time.
  HWND WaitForMainWindow() {
    for (int attempt = 0; attempt < 300; ++attempt) {
      WaitForInputIdle(process_.hProcess, 100);
      found_ = nullptr;
      EnumWindows(&Program::Match, reinterpret_cast<LPARAM>(this));
      if (found_ != nullptr) return found_;
      if (WaitForSingleObject(process_.hProcess, 100) == WAIT_OBJECT_0) return nullptr;
    }
    return nullptr;
  }

  // Whether the program ends within `milliseconds`.
  bool EndsWithin(DWORD milliseconds) {
    return WaitForSingleObject(process_.hProcess, milliseconds) == WAIT_OBJECT_0;
  }

  // Waits for the end (at most 30 s; a program still running then is ended, with 0xDEAD) and
  // collects what the program wrote, which its pipe holds (it is far less than the pipe's size).
  // Only what is there is read: a system process that Wine started for the program may have
  // inherited the pipe's other end, which then never reports its end.
  Finished Finish() {
    Finished finished;
    const bool ended = EndsWithin(30000);
    if (!ended) TerminateProcess(process_.hProcess, 0xDEAD);
    char buffer[4096];
    DWORD available = 0;
    while (PeekNamedPipe(read_end_, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      DWORD count = 0;
      if (!ReadFile(read_end_, buffer, std::min<DWORD>(available, sizeof buffer), &count,
                    nullptr) ||
          count == 0) {
        break;
      }
      finished.output.append(buffer, count);
    }
    if (!ended) {
      finished.exit_code = 0xDEAD;
      return finished;
    }
    GetExitCodeProcess(process_.hProcess, &finished.exit_code);
    return finished;
  }

 private:
  static BOOL CALLBACK Match(HWND window, LPARAM self) {
    Program* program = reinterpret_cast<Program*>(self);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t caption[64] = {};
    GetWindowTextW(window, caption, 64);
    if (owner == program->process_.dwProcessId && IsWindowVisible(window) &&
        std::wstring(caption) == L"Kestova Utilities" && GetDlgItem(window, 1004) != nullptr) {
      program->found_ = window;
      return FALSE;
    }
    return TRUE;
  }

  PROCESS_INFORMATION process_{};
  HANDLE read_end_ = nullptr;
  bool started_ = false;
  DWORD start_error_ = 0;
  HWND found_ = nullptr;
};

std::wstring ControlText(HWND window, int id) {
  wchar_t text[256] = {};
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(GetDlgItem(window, id), WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text),
                      SMTO_ABORTIFHUNG, 5000, &ignored);
  return text;
}

std::vector<std::string> Lines(const std::wstring& path) {
  std::ifstream file(path.c_str());
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::wstring NewLogPath() {
  wchar_t folder[MAX_PATH];
  wchar_t path[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  GetTempFileNameW(folder, L"kcl", 0, path);
  DeleteFileW(path);
  return path;
}

// The call-log library as this architecture's compiler exports it, and on 32-bit Windows also under
// the other decoration of __stdcall names.
constexpr std::array kCallLogLibraries{KESTOVA_CALL_LOG_ROBOTLIBS};

// The window ends through the Exit button, and through Escape, which the dialog takes for Cancel.
TEST(ProgramWin32Test, StartUpCallsTheRobotLibraryInOrderAndExitOrEscapeDestroysIt) {
  for (const char* library : kCallLogLibraries) {
    for (const bool escape : {false, true}) {
      SCOPED_TRACE(std::string(library) + (escape ? ", Escape" : ", Exit"));
      const std::wstring log = NewLogPath();
      SetEnvironmentVariableW(L"KESTOVA_ROBOTLIB_CALL_LOG", log.c_str());
      Program program(L"--robot-library \"" + FullPath(library) + L"\"");
      ASSERT_TRUE(program.started()) << "CreateProcess failed: " << program.start_error();
      HWND window = program.WaitForMainWindow();
      ASSERT_NE(window, nullptr) << "no main window";
      EXPECT_EQ(ControlText(window, 1004), L"Call Log 4200 - 4.56");

      if (escape) {
        // To the button that has the focus when the window opens; the dialog's message loop
        // turns the key into a close request. The window drops input that comes while it still
        // opens, as it drops input during a command: the key is pressed again until it ends.
        for (int press = 0; press < 40; ++press) {
          PostMessageW(GetDlgItem(window, 2), WM_KEYDOWN, VK_ESCAPE, 0);
          PostMessageW(GetDlgItem(window, 2), WM_KEYUP, VK_ESCAPE, 0xC0000001);
          if (program.EndsWithin(250)) break;
        }
      } else {
        PostMessageW(GetDlgItem(window, 2), BM_CLICK, 0, 0);
      }
      const Finished finished = program.Finish();
      EXPECT_EQ(finished.exit_code, 0u) << finished.output;
      SetEnvironmentVariableW(L"KESTOVA_ROBOTLIB_CALL_LOG", nullptr);

      const std::vector<std::string> expected{
          "Initialize",
          "SetupDebugging C:\\ProgramData\\Tolvex\\Pressolin\\Logs\\Kestova.dbg.txt 5 "
          "C:\\ProgramData\\Tolvex\\Pressolin\\Logs\\Kestova.trace.txt",
          "EnumRobots 10",
          "GetRobotInfo 81",
          "GetRobotInfo 81",
          "EnumDrives 81 10",
          "Destroy",
      };
      EXPECT_EQ(Lines(log), expected);
      DeleteFileW(log.c_str());
    }
  }
}

struct OptionCase {
  const wchar_t* arguments;
  DWORD exit_code;
  const char* output_holds;
};

// Started from a console (here: with standard handles), the program answers there and shows no box.
TEST(ProgramWin32Test, AnswersHelpVersionAndBadOptionsOnItsStandardHandles) {
  const OptionCase cases[] = {
      {L"--version", 0, "Kestova Utilities " KESTOVA_VERSION},
      {L"--help", 0, "--virtual-loader"},
      {L"--no-such-option", 2, "Kestova Utilities: "},
      {L"--virtual-loader 9000", 2, "Kestova Utilities: "},
      {L"--robot-library \"no such folder\\RobotLib.dll\"", 1, "Kestova Utilities: "},
  };
  for (const OptionCase& option_case : cases) {
    Program program(option_case.arguments);
    ASSERT_TRUE(program.started()) << program.start_error();
    const Finished finished = program.Finish();
    EXPECT_EQ(finished.exit_code, option_case.exit_code) << finished.output;
    EXPECT_NE(finished.output.find(option_case.output_holds), std::string::npos) << finished.output;
  }
}

// A library the program cannot use is told apart before it is loaded: by both programs, in one
// line, and without a box when they were given standard handles.
TEST(ProgramWin32Test, ALibraryOfTheOtherArchitectureOrNoLibraryIsNamedAsSuch) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  const std::wstring text_file = std::wstring(folder) + L"kestova-text-" +
                                 std::to_wstring(GetCurrentProcessId()) + L"\\RobotLib.dll";
  CreateDirectoryW(text_file.substr(0, text_file.rfind(L'\\')).c_str(), nullptr);
  std::ofstream(text_file.c_str()) << "Put the robot library here.\r\n";

  const bool is_64 = sizeof(void*) == 8;
  struct Case {
    std::wstring library;
    std::string line;
  };
  std::vector<Case> cases{
      {text_file, "RobotLib.dll is not a library: it is no Windows program image."}};
#ifdef KESTOVA_OTHER_ARCH_ROBOTLIB
  // The programs run from the build folder, which is no ZIP's x64 or x86 folder.
  cases.push_back({FullPath(KESTOVA_OTHER_ARCH_ROBOTLIB),
                   is_64 ? "other_arch_robotlib.dll is a 32-bit library; this is the 64-bit "
                           "Kestova Utilities. Install the 32-bit Kestova Utilities from its x86 "
                           "MSI and start that."
                         : "other_arch_robotlib.dll is a 64-bit library; this is the 32-bit "
                           "Kestova Utilities. Install the 64-bit Kestova Utilities from its x64 "
                           "MSI and start that."});
#else
  ADD_FAILURE() << "no compiler for the other architecture: its library was not built";
#endif
  for (const Case& c : cases) {
    for (const auto& [program, name, arguments] :
         {std::tuple{KESTOVA_PROGRAM, "Kestova Utilities: ", std::wstring()},
          std::tuple{KESTOVA_CONSOLE_PROGRAM, "kestova: ", std::wstring(L" identify")}}) {
      SCOPED_TRACE(program);
      Program started(L"--robot-library \"" + c.library + L"\"" + arguments, program);
      ASSERT_TRUE(started.started()) << started.start_error();
      const Finished finished = started.Finish();
      EXPECT_EQ(finished.exit_code, 1u) << finished.output;
      std::string output = finished.output;
      while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
        output.pop_back();
      }
      // Either program then offers the way that needs no robot library.
      EXPECT_EQ(output, name + c.line +
                            " Without it, add --direct-link to service the loader over its own USB "
                            "link (no drive configuration, no printhead actions).");
    }
  }
  DeleteFileW(text_file.c_str());
  RemoveDirectoryW(text_file.substr(0, text_file.rfind(L'\\')).c_str());
}

// The console program runs with the rights of its prompt and carries its version, as the windowed
// program does.
TEST(ProgramWin32Test, TheConsoleProgramAsksForNoElevationAndCarriesItsVersion) {
  const std::wstring path = FullPath(KESTOVA_CONSOLE_PROGRAM);
  HMODULE image = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(image, nullptr) << GetLastError();
  HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(found, nullptr);
  const char* manifest = static_cast<const char*>(LockResource(LoadResource(image, found)));
  const std::string text(manifest, SizeofResource(image, found));
  EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos) << text;
  FreeLibrary(image);

  DWORD ignored = 0;
  std::vector<char> version(GetFileVersionInfoSizeW(path.c_str(), &ignored));
  ASSERT_FALSE(version.empty());
  ASSERT_TRUE(
      GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(version.size()), version.data()));
  for (const auto& [field, value] : {std::pair{L"ProductName", L"Kestova Utilities"},
                                     std::pair{L"ProductVersion", L"" KESTOVA_VERSION},
                                     std::pair{L"OriginalFilename", L"kestova.exe"}}) {
    wchar_t* text_value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(version.data(),
                               (std::wstring(L"\\StringFileInfo\\040904b0\\") + field).c_str(),
                               reinterpret_cast<void**>(&text_value), &length))
        << field;
    EXPECT_EQ(std::wstring(text_value), value);
  }
}

}  // namespace
