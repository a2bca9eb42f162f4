#include "loader/SharedRobotLibrary.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "loader/LoaderTexts.h"
#include "platform/DynamicLibrary.h"
#include "platform/HostPath.h"
#include "platform/WideText.h"

namespace kestova {
namespace {

constexpr std::wstring_view kLibraryBaseName = L"RobotLib";

// DidNotLoad recognises a failed load by this opening, so no text for another kind of failure may
// begin with it.
constexpr wchar_t kCannotLoadText[] = L"Cannot load the robot library \"";
constexpr wchar_t kMissingFunctionText[] = L"The robot library \"";
constexpr wchar_t kMissingFunctionTail[] = L"\" lacks the function ";
constexpr wchar_t kMissingFunctionsTail[] = L"\" lacks the functions ";

// Callers may pass null when they don't want the text.
void SetText(std::wstring* error_text, std::wstring text) {
  if (error_text != nullptr) *error_text = std::move(text);
}

// A 32-bit Windows library exports its __stdcall functions under decorated names unless its
// maker undecorated them; RobotLib.h declares them __stdcall there.
#if defined(_WIN32) && !defined(_WIN64)
constexpr bool kExportsMayBeDecorated = true;
#else
// The decorated lookup in Resolve still compiles here but never runs.
constexpr bool kExportsMayBeDecorated = false;
#endif

// Resolves one symbol into a typed slot: its plain name, else (where exports may be decorated) its
// decorated names for `argument_bytes`. Records the plain name when the module lacks it, so that
// the operator learns every missing function at once.
template <typename Function>
void Resolve(void* module, const char* name, std::uint32_t argument_bytes, Function* slot,
             std::vector<std::string>* missing) {
  // The plain name goes first, so an undecorated export wins even where decorated ones are
  // possible.
  void* address = FindDynamicSymbol(module, name);
  if (address == nullptr && kExportsMayBeDecorated) {
    for (const std::string& decorated : SharedRobotLibrary::DecoratedNames(name, argument_bytes)) {
      address = FindDynamicSymbol(module, decorated.c_str());
      if (address != nullptr) break;
    }
  }
  if (address == nullptr) {
    // The slot stays null in this case; Load must look at the list before it lets anyone use the
    // table.
    missing->push_back(name);
    return;
  }
  *slot = reinterpret_cast<Function>(address);
}

// Anything but kX86 counts as 64 bits, so a library's machine has to be checked against the two
// known values before it comes here.
int Bits(PeMachine machine) { return machine == PeMachine::kX86 ? 32 : 64; }

const wchar_t* Folder(PeMachine machine) { return machine == PeMachine::kX86 ? L"x86" : L"x64"; }

std::wstring MachineNumber(std::uint16_t machine) {
  // Room for "0x", four hex digits and the terminator, seven characters in all; a 16-bit value
  // never needs more digits.
  wchar_t text[8];
  std::swprintf(text, sizeof text / sizeof text[0], L"0x%04X", static_cast<unsigned>(machine));
  return text;
}

// The file name for the operator, as the path gives it.
std::wstring FileNameOf(const std::wstring& path) {
  // Both separators count, whichever comes last: "libs\x64/RobotLib.dll" gives "RobotLib.dll". A
  // path without any is already the name.
  const std::size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

}  // namespace

// decltype of the declarations in RobotLib.h carries the calling convention into each pointer
// type; nothing links against those declarations.
struct SharedRobotLibrary::Functions {
// A member's name cannot stand in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define KESTOVA_ROBOTLIB_POINTER(name, argument_bytes, parameters, arguments, kinds) \
  decltype(&RobotLib_##name) name = nullptr;
  // NOLINTEND(bugprone-macro-parentheses)
  KESTOVA_ROBOTLIB_FUNCTIONS(KESTOVA_ROBOTLIB_POINTER)
#undef KESTOVA_ROBOTLIB_POINTER
};

std::unique_ptr<SharedRobotLibrary> SharedRobotLibrary::Load(const std::wstring& path,
                                                             std::wstring* error_text) {
  if (const std::optional<PeMachine> program = ProgramPeMachine()) {
    const std::wstring file = DynamicLibraryFile(path);
    const std::optional<PeHeader> header = file.empty() ? std::nullopt : ReadPeHeader(FsPath(file));
    if (header) {
      if (std::optional<std::wstring> refusal = LibraryImageRefusal(
              *header, FileNameOf(path), *program, InstallOf(ProgramFolderName()))) {
        SetText(error_text, std::move(*refusal));
        return nullptr;
      }
    }
  }

  std::wstring reason;
  void* module = OpenDynamicLibrary(path, &reason);
  if (module == nullptr) {
    std::wstring text = kCannotLoadText + path + L"\"";
    text += reason.empty() ? L"." : L": " + reason;
    SetText(error_text, std::move(text));
    return nullptr;
  }

  // In the list's order, each by its plain name or the decorated names of its argument bytes.
  auto functions = std::make_unique<Functions>();
  std::vector<std::string> missing;
#define KESTOVA_ROBOTLIB_RESOLVE(name, argument_bytes, parameters, arguments, kinds) \
  Resolve(module, "RobotLib_" #name, argument_bytes, &functions->name, &missing);
  KESTOVA_ROBOTLIB_FUNCTIONS(KESTOVA_ROBOTLIB_RESOLVE)
#undef KESTOVA_ROBOTLIB_RESOLVE

  if (!missing.empty()) {
    // A half-bound library would crash on the first call into a missing function; refuse it whole.
    CloseDynamicLibrary(module);
    std::wstring text = kMissingFunctionText + path +
                        (missing.size() == 1 ? kMissingFunctionTail : kMissingFunctionsTail);
    for (std::size_t i = 0; i < missing.size(); ++i) {
      if (i > 0) text += L", ";
      text += FromUtf8(missing[i]);
    }
    text += L".";
    SetText(error_text, std::move(text));
    return nullptr;
  }

  SetText(error_text, {});
  return std::unique_ptr<SharedRobotLibrary>(new SharedRobotLibrary(module, std::move(functions)));
}

SharedRobotLibrary::Install SharedRobotLibrary::InstallOf(std::wstring_view folder_name) {
  const auto same = [folder_name](std::wstring_view name) {
    return folder_name.size() == name.size() &&
           std::equal(name.begin(), name.end(), folder_name.begin(), [](wchar_t a, wchar_t b) {
             return std::towlower(static_cast<wint_t>(a)) == std::towlower(static_cast<wint_t>(b));
           });
  };
  return same(Folder(PeMachine::kX64)) || same(Folder(PeMachine::kX86)) ? Install::kZipFolder
                                                                        : Install::kMsi;
}

std::optional<std::wstring> SharedRobotLibrary::LibraryImageRefusal(const PeHeader& header,
                                                                    std::wstring_view file_name,
                                                                    PeMachine program,
                                                                    Install install) {
  namespace text = loader_text;
  const std::wstring name(file_name);
  if (!header.is_image) return name + text::kImageNone;
  if (header.machine == static_cast<std::uint16_t>(program)) return std::nullopt;
  const std::wstring own = std::to_wstring(Bits(program));
  if (header.machine == static_cast<std::uint16_t>(PeMachine::kX86) ||
      header.machine == static_cast<std::uint16_t>(PeMachine::kX64)) {
    const auto library = static_cast<PeMachine>(header.machine);
    const std::wstring bits = std::to_wstring(Bits(library));
    const std::wstring refused = name + text::kImageIsA + bits + text::kImageLibraryThisIs + own;
    // The ZIP holds the other program beside this one; an MSI install holds one only.
    if (install == Install::kMsi) {
      return refused + text::kImageProgramInstall + bits + text::kImageProgramFromMsi +
             Folder(library) + text::kImageMsi;
    }
    return refused + text::kImageProgramStart + bits + text::kImageProgramIn + Folder(library) +
           text::kImageFolder;
  }
  return name + text::kImageOtherMachine + MachineNumber(header.machine) +
         text::kImageOtherMachineThisIs + own + text::kImageOtherMachineTail;
}

std::vector<std::string> SharedRobotLibrary::DecoratedNames(std::string_view name,
                                                            std::uint32_t argument_bytes) {
  // For "RobotLib_EnumRobots" and 8 this gives "_RobotLib_EnumRobots@8", then
  // "RobotLib_EnumRobots@8". The underscored form copies the plain one before that is moved out.
  std::string plain(name);
  plain.append(1, '@').append(std::to_string(argument_bytes));
  std::string underscored(1, '_');
  underscored.append(plain);
  return {std::move(underscored), std::move(plain)};
}

// Works on the wording alone, so it needs the text exactly as Load gave it, with nothing put in
// front.
bool SharedRobotLibrary::DidNotLoad(const std::wstring& error_text) {
  return error_text.starts_with(kCannotLoadText);
}

std::wstring SharedRobotLibrary::DefaultFileName() {
  return DynamicLibraryFileName(kLibraryBaseName);
}

// Takes over the open module; from here on only the destructor closes it.
SharedRobotLibrary::SharedRobotLibrary(void* module, std::unique_ptr<Functions> functions)
    : module_(module), functions_(std::move(functions)) {}

SharedRobotLibrary::~SharedRobotLibrary() { CloseDynamicLibrary(module_); }

#define KESTOVA_ROBOTLIB_CALL_THROUGH(name, argument_bytes, parameters, arguments, kinds) \
  RobotLibResult SharedRobotLibrary::name parameters { return functions_->name arguments; }
KESTOVA_ROBOTLIB_FUNCTIONS(KESTOVA_ROBOTLIB_CALL_THROUGH)
#undef KESTOVA_ROBOTLIB_CALL_THROUGH

}  // namespace kestova
