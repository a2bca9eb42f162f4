/*
 * Finds out which machine a Windows image is built for, from bytes in memory or from a file. Both
 * ways check the DOS header first, take the offset stored in it, and hand the six bytes found
 * there to FromSignature. For a file, nullopt means that it is not regular or that opening it or
 * its first read failed; contents that do not fit give a header with is_image false.
 */
#include "platform/PeImage.h"

#include <array>
#include <fstream>
#include <limits>
#include <system_error>

namespace kestova {
namespace {

constexpr std::size_t kDosHeaderSize = 64;
constexpr std::size_t kPeOffsetField = 0x3C;  // e_lfanew
// The signature "PE\0\0" and the COFF header's first field, the machine.
constexpr std::size_t kSignatureAndMachine = 6;

// Little-endian: the bytes 64 86 give 0x8664. Nothing is checked here, so the caller must know
// that `at + 1` is inside `bytes`.
std::uint16_t Word(std::span<const std::byte> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(std::to_integer<unsigned>(bytes[at]) |
                                    std::to_integer<unsigned>(bytes[at + 1]) << 8);
}

std::uint32_t DoubleWord(std::span<const std::byte> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(Word(bytes, at)) |
         static_cast<std::uint32_t>(Word(bytes, at + 2)) << 16;
}

// The size test also guarantees that the four bytes at kPeOffsetField can be read, so this must
// pass before DoubleWord is called on them.
bool HasDosSignature(std::span<const std::byte> bytes) {
  return bytes.size() >= kDosHeaderSize && bytes[0] == std::byte{'M'} && bytes[1] == std::byte{'Z'};
}

PeHeader FromSignature(std::span<const std::byte> signature) {
  PeHeader header;
  if (signature.size() < kSignatureAndMachine || signature[0] != std::byte{'P'} ||
      signature[1] != std::byte{'E'} || signature[2] != std::byte{0} ||
      signature[3] != std::byte{0}) {
    return header;
  }
  header.is_image = true;
  header.machine = Word(signature, 4);
  return header;
}

}  // namespace

PeHeader ParsePeHeader(std::span<const std::byte> head) {
  if (!HasDosSignature(head)) return {};
  const std::uint32_t at = DoubleWord(head, kPeOffsetField);
  // Subtracting avoids `at + 6`, which could wrap for a huge offset where size_t has 32 bits. With
  // 200 bytes and an offset of 196, only 4 are left and there is no image.
  if (at > head.size() || head.size() - at < kSignatureAndMachine) return {};
  return FromSignature(head.subspan(at, kSignatureAndMachine));
}

std::optional<PeHeader> ReadPeHeader(const std::filesystem::path& path) {
  // A pipe or a device would be waited on: only a regular file is looked into.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::array<std::byte, kDosHeaderSize> dos{};
  file.read(reinterpret_cast<char*>(dos.data()), dos.size());
  // A file that is merely short sets eof and fail, not bad, and falls to the count check below.
  if (file.bad()) return std::nullopt;
  if (static_cast<std::size_t>(file.gcount()) < dos.size() || !HasDosSignature(dos))
    return PeHeader{};
  // The PE header may lie anywhere after the DOS stub: read it where the DOS header points.
  const std::uint32_t at = DoubleWord(dos, kPeOffsetField);
  // Matters only where streamoff has 32 bits and the limit is 0x7FFFFFFF; with 64 bits the cast
  // gives 0xFFFFFFFF, which no offset exceeds.
  if (at > static_cast<std::uint32_t>(std::numeric_limits<std::streamoff>::max()))
    return PeHeader{};
  std::array<std::byte, kSignatureAndMachine> signature{};
  file.clear();
  file.seekg(static_cast<std::streamoff>(at));
  file.read(reinterpret_cast<char*>(signature.data()), signature.size());
  // An offset past the end of the file shows up here, as a read that gives too few bytes.
  if (static_cast<std::size_t>(file.gcount()) < signature.size()) return PeHeader{};
  return FromSignature(signature);
}

// ARM64 is tested first because _WIN64 is defined there too and would give kX64.
std::optional<PeMachine> ProgramPeMachine() {
#if defined(_WIN32) && (defined(_M_ARM64) || defined(__aarch64__))
  return PeMachine::kArm64;
#elif defined(_WIN64)
  return PeMachine::kX64;
#elif defined(_WIN32)
  return PeMachine::kX86;
#else
  return std::nullopt;
#endif
}

}  // namespace kestova
