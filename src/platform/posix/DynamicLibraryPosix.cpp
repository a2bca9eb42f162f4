#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/DynamicLibrary.h"
#include "platform/HostPath.h"
#include "platform/PeImage.h"
#include "platform/WideText.h"

namespace kestova {
namespace {

// What the first bytes of an ELF file say about where it can run.
struct ElfIdentity {
  unsigned char elf_class = 0;  // ELFCLASS32 or ELFCLASS64
  unsigned char encoding = 0;   // ELFDATA2LSB or ELFDATA2MSB
  std::uint16_t type = 0;       // ET_DYN for a shared library
  std::uint16_t machine = 0;
};

enum class ElfRead { kUnreadable, kNotElf, kElf };

// Reads the identity of the ELF file at `path`. kUnreadable when the file cannot be opened, which
// is left to the loader to explain.
ElfRead ReadElfIdentity(const char* path, ElfIdentity* identity) {
  // Never waits on a FIFO or a device: what is no regular file is no library.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return ElfRead::kUnreadable;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return ElfRead::kNotElf;
  }
  // e_ident, e_type and e_machine: the same 20 bytes in both classes.
  std::array<unsigned char, EI_NIDENT + 4> header{};
  std::size_t got = 0;
  while (got < header.size()) {
    const ssize_t n = ::read(fd, header.data() + got, header.size() - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got < header.size() || header[EI_MAG0] != ELFMAG0 || header[EI_MAG1] != ELFMAG1 ||
      header[EI_MAG2] != ELFMAG2 || header[EI_MAG3] != ELFMAG3) {
    return ElfRead::kNotElf;
  }
  identity->elf_class = header[EI_CLASS];
  identity->encoding = header[EI_DATA];
  auto half = [&](std::size_t at) {
    return identity->encoding == ELFDATA2MSB
               ? static_cast<std::uint16_t>(header[at] << 8 | header[at + 1])
               : static_cast<std::uint16_t>(header[at] | header[at + 1] << 8);
  };
  identity->type = half(EI_NIDENT);
  identity->machine = half(EI_NIDENT + 2);
  return ElfRead::kElf;
}

std::wstring MachineName(std::uint16_t machine) {
  switch (machine) {
    case EM_386:
      return L"i386";
    case EM_X86_64:
      return L"x86-64";
    case EM_ARM:
      return L"ARM";
    case EM_AARCH64:
      return L"AArch64";
    case EM_PPC:
      return L"PowerPC";
    case EM_PPC64:
      return L"PowerPC64";
    case EM_S390:
      return L"s390";
    case EM_MIPS:
      return L"MIPS";
    case EM_RISCV:
      return L"RISC-V";
    default:
      return L"machine " + std::to_wstring(machine);
  }
}

std::wstring Platform(const ElfIdentity& identity) {
  const wchar_t* bits = identity.elf_class == ELFCLASS32   ? L"32-bit "
                        : identity.elf_class == ELFCLASS64 ? L"64-bit "
                                                           : L"";
  const wchar_t* order = identity.encoding == ELFDATA2MSB ? L" (big-endian)" : L"";
  return bits + MachineName(identity.machine) + order;
}

// Why the file at `path` cannot be this program's library, when its header alone tells: the loader
// would say the same in terms only a developer reads ("wrong ELF class", "invalid ELF header").
std::optional<std::wstring> RefusalFromHeader(const char* path) {
  ElfIdentity library;
  switch (ReadElfIdentity(path, &library)) {
    case ElfRead::kUnreadable:
      return std::nullopt;
    case ElfRead::kNotElf:
      return L"it is not a shared library";
    case ElfRead::kElf:
      break;
  }
  ElfIdentity self;
  if (ReadElfIdentity("/proc/self/exe", &self) == ElfRead::kElf &&
      (library.elf_class != self.elf_class || library.encoding != self.encoding ||
       library.machine != self.machine)) {
    return L"it is built for " + Platform(library) + L", this program for " + Platform(self);
  }
  if (library.type != ET_DYN) return L"it is not a shared library";
  return std::nullopt;
}

}  // namespace

// dlopen never looks in the current folder for a bare name; nothing to restrict.
void RestrictLibrarySearch() {}

void* OpenDynamicLibrary(const std::wstring& path, std::wstring* reason) {
  const std::string file = PathToHost(path);
  // A name with a slash is a file; a bare name is searched for, and the search skips files of
  // another platform by itself.
  if (file.find('/') != std::string::npos) {
    if (std::optional<std::wstring> refusal = RefusalFromHeader(file.c_str())) {
      if (reason != nullptr) *reason = std::move(*refusal);
      return nullptr;
    }
  }
  dlerror();  // forget any earlier failure, so the reason is this call's own
  // RTLD_NOW: a library with unresolved dependencies fails here, at start-up, not in mid-operation.
  void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr && reason != nullptr) {
    const char* text = dlerror();
    std::string why = text != nullptr ? text : "";
    // The loader starts with the file name, which the caller's text already gives.
    const std::string named = file + ": ";
    if (why.rfind(named, 0) == 0) why.erase(0, named.size());
    *reason = FromUtf8(why);
  }
  return module;
}

// The ELF header of a file with a folder is checked in OpenDynamicLibrary itself; a bare name is
// searched for by the dynamic loader.
std::wstring DynamicLibraryFile(const std::wstring& path) {
  return path.find(L'/') != std::wstring::npos ? path : std::wstring();
}

namespace {

// The file the process has loaded under a bare name, asked of the dynamic loader without loading
// anything; empty when none is loaded under it.
std::wstring LoadedFile(const std::string& name) {
  void* module = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (module == nullptr) return {};
  std::wstring file;
  link_map* map = nullptr;
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr) {
    file = PathFromHost(map->l_name);
  }
  dlclose(module);
  return file;
}

std::wstring PeMachineName(std::uint16_t machine) {
  switch (static_cast<PeMachine>(machine)) {
    case PeMachine::kX86:
      return L"x86";
    case PeMachine::kX64:
      return L"x64";
    case PeMachine::kArm64:
      return L"ARM64";
  }
  return L"machine " + std::to_wstring(machine);
}

}  // namespace

LibraryFileFacts DescribeLibraryFile(const std::wstring& path) {
  namespace fs = std::filesystem;
  LibraryFileFacts facts;
  facts.file = path;
  if (path.find(L'/') == std::wstring::npos) {
    const std::wstring loaded = LoadedFile(PathToHost(path));
    if (loaded.empty()) return facts;
    facts.file = loaded;
  }
  std::error_code error;
  const fs::path file = FsPath(facts.file);
  if (!fs::is_regular_file(file, error)) return facts;
  facts.present = true;
  facts.size = fs::file_size(file, error);
  if (error) facts.size = 0;
  const std::string name = PathToHost(facts.file);
  ElfIdentity identity;
  switch (ReadElfIdentity(name.c_str(), &identity)) {
    case ElfRead::kUnreadable:
      break;
    case ElfRead::kElf:
      facts.machine = Platform(identity);
      if (identity.type != ET_DYN) facts.machine += L", not a shared library";
      break;
    case ElfRead::kNotElf: {
      const std::optional<PeHeader> pe = ReadPeHeader(file);
      facts.machine = pe && pe->is_image ? L"a Windows image for " + PeMachineName(pe->machine)
                                         : L"not a shared library";
      break;
    }
  }
  const std::wstring real_name = PathFromFs(fs::canonical(file, error).filename());
  const std::size_t so = real_name.find(L".so.");
  if (!error && so != std::wstring::npos) facts.version = real_name.substr(so + 4);
  return facts;
}

void* FindDynamicSymbol(void* module, const char* name) {
  if (module == nullptr) return nullptr;
  return dlsym(module, name);
}

void CloseDynamicLibrary(void* module) {
  if (module != nullptr) dlclose(module);
}

std::wstring SystemLibraryFolders() {
  std::wstring folders = L"the system's library path (";
  if (const char* path = std::getenv("LD_LIBRARY_PATH"); path != nullptr && *path != '\0') {
    folders += L"LD_LIBRARY_PATH " + PathFromHost(path) + L", ";
  }
  return folders + L"the folders of /etc/ld.so.conf, /lib and /usr/lib)";
}

std::wstring DynamicLibraryFileName(std::wstring_view base_name) {
  return L"lib" + std::wstring(base_name) + L".so";
}

std::wstring ProgramFolderName() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return self.parent_path().filename().wstring();
}

}  // namespace kestova
