#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "loader/RobotLibrary.h"
#include "platform/PeImage.h"

namespace kestova {

// The robot library loaded from a shared library file at run time (dlopen / LoadLibraryExW, see
// OpenDynamicLibrary for where it is looked for), with the symbols of RobotLib.h
// (RobotLibFunctions.h lists them) resolved up front. Load never throws and never crashes on a
// missing file or symbol: it returns null and a text that names the file and, where one is missing,
// the symbol. Where programs are PE images, the file's header is read first: a library of the other
// architecture, or a file that is no image, is refused with a text that says so
// (LibraryImageRefusal) and is never handed to the system. Its members are made from the function
// list (KESTOVA_ROBOTLIB_FUNCTIONS in loader/RobotLibFunctions.h), one a function: grep the list
// for a member's name.
class SharedRobotLibrary final : public RobotLibrary {
 public:
  static std::unique_ptr<SharedRobotLibrary> Load(const std::wstring& path,
                                                  std::wstring* error_text);

  // Whether a text Load gave says the file did not load at all (missing, unreadable, not a library
  // of this platform), as opposed to one that loaded but lacks functions.
  static bool DidNotLoad(const std::wstring& error_text);

  // The platform's usual file name of the library: "RobotLib.dll" on Windows, "libRobotLib.so"
  // elsewhere.
  static std::wstring DefaultFileName();

  ~SharedRobotLibrary() override;

  // Where the Windows program was installed from: the ZIP, whose programs lie in an x64 and an
  // x86 folder side by side, or an MSI, one for each architecture.
  enum class Install { kZipFolder, kMsi };
  // The install of a program that lies in a folder named `folder_name`.
  static Install InstallOf(std::wstring_view folder_name);

  // Why a program built for `program`, installed as `install` says, cannot load a library file
  // named `file_name` whose header is `header`, with the program to start instead as that install
  // offers it; nullopt when the header is no reason (the same machine).
  static std::optional<std::wstring> LibraryImageRefusal(const PeHeader& header,
                                                         std::wstring_view file_name,
                                                         PeMachine program, Install install);

  // The export names a 32-bit Windows library may give a __stdcall function taking
  // `argument_bytes` bytes: "_Name@N" (most compilers) and "Name@N" (mingw-w64 without
  // --kill-at). Looked up, in this order, when the plain name is not exported.
  static std::vector<std::string> DecoratedNames(std::string_view name,
                                                 std::uint32_t argument_bytes);

#define KESTOVA_ROBOTLIB_MEMBER(name, argument_bytes, parameters, arguments, kinds) \
  RobotLibResult name parameters override;
  KESTOVA_ROBOTLIB_FUNCTIONS(KESTOVA_ROBOTLIB_MEMBER)
#undef KESTOVA_ROBOTLIB_MEMBER

 private:
  struct Functions;
  SharedRobotLibrary(void* module, std::unique_ptr<Functions> functions);

  void* module_;
  std::unique_ptr<Functions> functions_;
};

}  // namespace kestova
