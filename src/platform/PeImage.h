#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace kestova {

// The processor a Windows program image (EXE or DLL) is built for, from the machine field of its
// PE header. Read from the file's first bytes, without loading it: the system's loader gives the
// same "bad image" error for a library of the other architecture as for a file that is no library
// at all, and only the header tells the operator which of the two it is.
enum class PeMachine : std::uint16_t {
  kX86 = 0x014C,
  kX64 = 0x8664,
  kArm64 = 0xAA64,
};

struct PeHeader {
  bool is_image = false;      // "MZ", then "PE\0\0" where the DOS header points
  std::uint16_t machine = 0;  // the raw machine field; a PeMachine value or another one
};

// The header from the file's leading bytes: `head` starts at offset 0 and holds at least the DOS
// header and the PE signature with its machine field (short bytes give no image).
PeHeader ParsePeHeader(std::span<const std::byte> head);

// The header of the file at `path`; nullopt when the file cannot be opened or read at all (left
// for the system's loader to explain). A file shorter than a header, or of another kind, is no
// image.
std::optional<PeHeader> ReadPeHeader(const std::filesystem::path& path);

// The machine this program is built for, as a PE machine value; nullopt where programs are no PE
// images.
std::optional<PeMachine> ProgramPeMachine();

}  // namespace kestova
