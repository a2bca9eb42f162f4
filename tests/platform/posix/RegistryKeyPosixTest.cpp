/*
 * Exercises RegistryKey on the POSIX side, where keys live in one JSON file per registry root. The
 * fixture points the store at a temporary directory and collects its notices; the tests then work
 * through keys and inspect the files directly to see what was really stored. Beyond plain reading
 * and writing they cover damaged files, a lock held elsewhere, competing threads and the choice of
 * the store directory. Directory, notice handler and pauses are process-wide settings, so they
 * have to be in place before a key is opened and be reset afterwards.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/TempDirectory.h"
#include "fixtures/VirtualPauses.h"
#include "platform/RegistryKey.h"
#include "platform/WideText.h"
#include "platform/posix/RegistryStore.h"

namespace kestova {
namespace {

using testing_support::TempDirectory;
namespace fs = std::filesystem;

// Write mode alone does not create a missing key. Keys opened with this combination can also be
// read, which several tests rely on.
constexpr std::uint32_t kWriteCreate = RegistryKey::KeyModeWrite | RegistryKey::KeyModeCreate;
constexpr wchar_t kDrivesKey[] = L"Software\\Tolvex\\Pressolin\\Drives";

// Reads in binary so that damaged content can be compared byte for byte. A file that cannot be
// opened gives an empty string.
std::string ReadFileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces earlier content; the temporary stream closes at the end of the statement, so a key
// opened next sees the full text.
void WriteFileText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Every test gets its own store directory; the user's real one is never touched.
class RegistryKeyPosixTest : public ::testing::Test {
 protected:
  // The handler captures this and appends to notices_, so it may stay installed only as long as
  // the fixture lives.
  RegistryKeyPosixTest() {
    SetRegistryStoreDirectory(directory_.path());
    SetRegistryNoticeHandler([this](const std::wstring& text) { notices_.push_back(text); });
  }
  // Runs before the members are destroyed, so the handler is gone while notices_ still exists. The
  // pauses are reset too because a test may have installed a local object that has already ended.
  // The empty path drops the directory override.
  ~RegistryKeyPosixTest() override {
    SetRegistryNoticeHandler(nullptr);
    SetRegistryStorePauses(nullptr);
    SetRegistryStoreDirectory({});
  }

  fs::path StorePath(const char* root = "HKEY_CURRENT_USER") const {
    return directory_.path() / (std::string(root) + ".json");
  }

  // The order of the found files is unspecified; callers check the count before they use an entry.
  std::vector<fs::path> FilesStartingWith(const std::string& prefix) const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(directory_.path())) {
      if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
    }
    return found;
  }

  TempDirectory directory_;
  std::vector<std::wstring> notices_;
};

TEST_F(RegistryKeyPosixTest, ReadModeOpensOnlyExistingKeys) {
  RegistryKey missing(RegistryRoot::kCurrentUser, kDrivesKey, RegistryKey::KeyModeRead);
  EXPECT_FALSE(missing.IsOpen());
  // A key that did not open answers reads with the caller's default or an empty text and refuses
  // writes.
  EXPECT_EQ(missing.ReadDword(L"Drive00", 77), 77u);
  EXPECT_EQ(missing.ReadString(L"Drive00"), L"");
  EXPECT_FALSE(missing.WriteString(L"Drive00", L"x"));
  // Neither the failed opening nor the failed write may leave a store file behind.
  EXPECT_FALSE(fs::exists(StorePath()));

  // The key is still missing here, and write mode without the create flag must not add it.
  RegistryKey write_only(RegistryRoot::kCurrentUser, kDrivesKey, RegistryKey::KeyModeWrite);
  EXPECT_FALSE(write_only.IsOpen());

  {
    RegistryKey created(RegistryRoot::kCurrentUser, kDrivesKey, kWriteCreate);
    ASSERT_TRUE(created.IsOpen());
  }
  EXPECT_TRUE(
      RegistryKey(RegistryRoot::kCurrentUser, kDrivesKey, RegistryKey::KeyModeRead).IsOpen());
  // Creating a key creates its ancestors, as the registry does.
  EXPECT_TRUE(RegistryKey(RegistryRoot::kCurrentUser, L"Software\\Tolvex", RegistryKey::KeyModeRead)
                  .IsOpen());
  // The same path under another root is a different key and was not created. A root of kNone opens
  // nothing, even with the create flag.
  EXPECT_FALSE(
      RegistryKey(RegistryRoot::kLocalMachine, kDrivesKey, RegistryKey::KeyModeRead).IsOpen());
  EXPECT_FALSE(RegistryKey(RegistryRoot::kNone, kDrivesKey, kWriteCreate).IsOpen());
}

TEST_F(RegistryKeyPosixTest, KeyOpenedForReadingRefusesWrites) {
  ASSERT_TRUE(RegistryKey(RegistryRoot::kCurrentUser, kDrivesKey, kWriteCreate)
                  .WriteString(L"Drive00", L"before"));
  RegistryKey reader(RegistryRoot::kCurrentUser, kDrivesKey, RegistryKey::KeyModeRead);
  ASSERT_TRUE(reader.IsOpen());
  EXPECT_FALSE(reader.WriteString(L"Drive00", L"after"));
  EXPECT_FALSE(reader.WriteDword(L"Drive01", 1));
  // Shows that the refused write left the stored value alone, not merely that it returned false.
  EXPECT_EQ(reader.ReadString(L"Drive00"), L"before");
}

TEST_F(RegistryKeyPosixTest, KeyPathsAndValueNamesIgnoreCaseAndKeepTheirFirstSpelling) {
  RegistryKey first(RegistryRoot::kCurrentUser, L"Software\\Tolvex\\Caf\u00e9", kWriteCreate);
  ASSERT_TRUE(first.WriteDword(L"Drive00", 1));

  // Differs in case, also in the non-ASCII letter, and ends in a backslash, yet must lead to the
  // same key.
  RegistryKey second(RegistryRoot::kCurrentUser, L"SOFTWARE\\tolvex\\CAF\u00c9\\", kWriteCreate);
  ASSERT_TRUE(second.IsOpen());
  EXPECT_EQ(second.ReadDword(L"drive00", 0), 1u);
  ASSERT_TRUE(second.WriteDword(L"DRIVE00", 2));
  // The first key was opened before this change and still sees it, so an open key must not answer
  // from an old copy of the store.
  EXPECT_EQ(first.ReadDword(L"Drive00", 0), 2u);

  // The file itself shows that no second key or value was added: one entry under the first
  // spelling, holding one value named as it was first written.
  const auto document = nlohmann::json::parse(ReadFileText(StorePath()));
  const auto& keys = document.at("keys");
  ASSERT_TRUE(keys.contains(ToUtf8(L"Software\\Tolvex\\Caf\u00e9")));
  EXPECT_FALSE(keys.contains(ToUtf8(L"SOFTWARE\\tolvex\\CAF\u00c9")));
  const auto& values = keys.at(ToUtf8(L"Software\\Tolvex\\Caf\u00e9"));
  EXPECT_EQ(values.size(), 1u);
  EXPECT_TRUE(values.contains("Drive00"));
}

struct TypedCase {
  const char* label;
  std::uint32_t type;
  std::vector<std::uint8_t> bytes;
  std::wstring as_string;
  std::uint32_t as_dword;  // kDefault when the value is no DWORD
};

void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.label; }

// No case stores this number, so getting it back proves that the DWORD was refused. The race test
// also uses it, as it lies outside the values written there.
constexpr std::uint32_t kDefault = 0xDEFA17u;

// WithParamInterface adds just the parameter. TestWithParam would bring in a second Test base
// beside the one from the fixture.
class RegistryValueTypeTest : public RegistryKeyPosixTest,
                              public ::testing::WithParamInterface<TypedCase> {};

TEST_P(RegistryValueTypeTest, ReadsBackByTypeAndStoredSize) {
  const TypedCase& c = GetParam();
  {
    RegistryKey writer(RegistryRoot::kUsers, L".DEFAULT\\Software\\Tolvex", kWriteCreate);
    ASSERT_TRUE(writer.WriteValue(L"Value", c.type, c.bytes));
  }
  // A fresh key reads from the file, so the type and every byte went through the store.
  RegistryKey reader(RegistryRoot::kUsers, L".DEFAULT\\Software\\Tolvex", RegistryKey::KeyModeRead);
  EXPECT_EQ(reader.ReadString(L"Value"), c.as_string);
  EXPECT_EQ(reader.ReadDword(L"Value", kDefault), c.as_dword);
}

// The stored type decides, not the look of the bytes: 1, 0, 0, 0 as a string is the character
// U+0001, not the number 1. All three string types read as text; binary and untyped data give an
// empty text. A DWORD must have exactly four bytes, so two or eight yield the default. The bytes
// 0x78, 0x56, 0x34, 0x12 are little-endian for 0x12345678.
INSTANTIATE_TEST_SUITE_P(
    Values, RegistryValueTypeTest,
    ::testing::Values(
        TypedCase{"Sz", kRegSz, {'O', 0, 'K', 0, 0, 0}, L"OK", kDefault},
        TypedCase{"SzOfZeroBytes", kRegSz, {}, L"", kDefault},
        TypedCase{"SzOfThreeBytes", kRegSz, {'A', 0, 0}, L"", kDefault},
        TypedCase{"SzOfOddSize", kRegSz, {'A', 0, 'B', 0, 'C', 0, 'D'}, L"ABC", kDefault},
        TypedCase{"SzWithoutTerminator", kRegSz, {'E', 0, ':', 0}, L"E:", kDefault},
        TypedCase{"SzOfFourBytesThatLookLikeADword", kRegSz, {1, 0, 0, 0}, L"\x01", kDefault},
        TypedCase{"ExpandSzIsNotExpanded",
                  kRegExpandSz,
                  {'%', 0, 'T', 0, 'M', 0, 'P', 0, '%', 0, 0, 0},
                  L"%TMP%",
                  kDefault},
        TypedCase{"MultiSzKeepsSeparators",
                  kRegMultiSz,
                  {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0},
                  std::wstring(L"a\0b\0", 4),
                  kDefault},
        TypedCase{"Dword", kRegDword, {0x78, 0x56, 0x34, 0x12}, L"", 0x12345678u},
        TypedCase{"DwordOfTwoBytes", kRegDword, {1, 2}, L"", kDefault},
        TypedCase{"DwordOfEightBytes", kRegDword, {1, 0, 0, 0, 0, 0, 0, 0}, L"", kDefault},
        TypedCase{"Binary", kRegBinary, {'A', 0, 'B', 0, 0, 0}, L"", kDefault},
        TypedCase{"None", kRegNone, {'A', 0, 0, 0}, L"", kDefault}),
    [](const ::testing::TestParamInfo<TypedCase>& info) { return info.param.label; });

TEST_F(RegistryKeyPosixTest, WrittenTextReadsBackUnchangedWithItsTerminatorStored) {
  RegistryKey key(RegistryRoot::kCurrentUser, L"Software\\Kestova\\Recent File List", kWriteCreate);
  ASSERT_TRUE(key.IsOpen());
  for (const std::wstring& text :
       {std::wstring(L""), std::wstring(L"C:\\Firmware\\4200"),
        std::wstring(L"D:\\Mises \u00e0 jour\\\u65e5\u672c\\\U0001F4BE")}) {
    ASSERT_TRUE(key.WriteString(L"Last Firmware Dir", text));
    EXPECT_EQ(key.ReadString(L"Last Firmware Dir"), text);
  }
  // UTF-16LE with its terminator: (3 units + 1) * 2 bytes.
  ASSERT_TRUE(key.WriteString(L"Pair", L"A\U0001F4BE"));
  const auto document = nlohmann::json::parse(ReadFileText(StorePath()));
  const auto& value = document.at("keys").at("Software\\Kestova\\Recent File List").at("Pair");
  EXPECT_EQ(value.at("type"), 1);
  // Two hex digits for a byte: 4100 is A, 3dd8 and bedc are the surrogate pair, and 0000 is the
  // terminator. Type 1 above is REG_SZ.
  EXPECT_EQ(value.at("data"), "41003dd8bedc0000");
}

// Same path and value name under three roots, but different numbers, so roots that shared a file
// or were mixed up would show in the reads.
TEST_F(RegistryKeyPosixTest, EachRootHasItsOwnFile) {
  ASSERT_TRUE(
      RegistryKey(RegistryRoot::kCurrentUser, kDrivesKey, kWriteCreate).WriteDword(L"Drive00", 1));
  ASSERT_TRUE(
      RegistryKey(RegistryRoot::kUsers, kDrivesKey, kWriteCreate).WriteDword(L"Drive00", 2));
  ASSERT_TRUE(
      RegistryKey(RegistryRoot::kLocalMachine, kDrivesKey, kWriteCreate).WriteDword(L"Drive00", 3));
  EXPECT_TRUE(fs::exists(StorePath("HKEY_CURRENT_USER")));
  EXPECT_TRUE(fs::exists(StorePath("HKEY_USERS")));
  EXPECT_TRUE(fs::exists(StorePath("HKEY_LOCAL_MACHINE")));
  EXPECT_EQ(RegistryKey(RegistryRoot::kCurrentUser, kDrivesKey, RegistryKey::KeyModeRead)
                .ReadDword(L"Drive00", 0),
            1u);
  EXPECT_EQ(RegistryKey(RegistryRoot::kUsers, kDrivesKey, RegistryKey::KeyModeRead)
                .ReadDword(L"Drive00", 0),
            2u);
}

class DamagedStoreTest : public RegistryKeyPosixTest,
                         public ::testing::WithParamInterface<std::string> {};

// The first opening finds the damage, moves the file away and goes on with an empty store.
// Everything after that checks that this happens once and that the moved copy keeps its bytes.
TEST_P(DamagedStoreTest, IsMovedAsideReadAsEmptyAndNeverOverwritten) {
  const std::string damaged = GetParam();
  WriteFileText(StorePath(), damaged);

  RegistryKey reader(RegistryRoot::kCurrentUser, L"Software\\Tolvex", RegistryKey::KeyModeRead);
  EXPECT_FALSE(reader.IsOpen());
  // An empty path names the root itself, which opens even in an empty store.
  RegistryKey root(RegistryRoot::kCurrentUser, L"", RegistryKey::KeyModeRead);
  EXPECT_TRUE(root.IsOpen());
  EXPECT_EQ(root.ReadString(L"Anything"), L"");

  const auto aside = FilesStartingWith("HKEY_CURRENT_USER.json.damaged-");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(ReadFileText(aside[0]), damaged);
  // Told once, with where the damaged copy went; the later reads and writes tell nothing more.
  const std::vector<std::wstring> told = {L"The settings file '" + StorePath().wstring() +
                                          L"' was damaged and has been moved to '" +
                                          aside[0].wstring() + L"'; the settings start empty."};
  EXPECT_EQ(notices_, told);

  // This write starts a new store file under the usual name; the copy that was set aside must stay
  // as it was.
  ASSERT_TRUE(RegistryKey(RegistryRoot::kCurrentUser, L"Software\\Tolvex", kWriteCreate)
                  .WriteString(L"Name", L"fresh"));
  EXPECT_EQ(RegistryKey(RegistryRoot::kCurrentUser, L"Software\\Tolvex", RegistryKey::KeyModeRead)
                .ReadString(L"Name"),
            L"fresh");
  EXPECT_EQ(ReadFileText(aside[0]), damaged);
  EXPECT_EQ(FilesStartingWith("HKEY_CURRENT_USER.json.damaged-").size(), 1u);
  EXPECT_EQ(notices_, told);
}

// The first two are not valid JSON: a cut document and raw bytes, which need an explicit length
// because they begin with a zero. The others parse but break the expected structure: an array at
// the top, hex data with a digit x, and a negative type. One bad value is enough to set the whole
// file aside.
INSTANTIATE_TEST_SUITE_P(
    Contents, DamagedStoreTest,
    ::testing::Values(std::string("{\"keys\": {\"Software\\\\Tolvex\": {\"Name\": "),
                      std::string("\x00\xFF garbage", 10), std::string("[1, 2, 3]"),
                      std::string("{\"keys\": {\"A\": {\"V\": {\"type\": 1, \"data\": \"4x\"}}}}"),
                      std::string("{\"keys\": {\"A\": {\"V\": {\"type\": -1, \"data\": \"\"}}}}")));

// Here the damage is met by a key that creates, so the old content must be moved away before the
// new store is written.
TEST_F(RegistryKeyPosixTest, DamagedStoreFoundByAWriterIsKeptAside) {
  WriteFileText(StorePath(), "{ not json");
  RegistryKey writer(RegistryRoot::kCurrentUser, kDrivesKey, kWriteCreate);
  ASSERT_TRUE(writer.IsOpen());
  ASSERT_TRUE(writer.WriteDword(L"Drive00", 5));
  const auto aside = FilesStartingWith("HKEY_CURRENT_USER.json.damaged-");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(ReadFileText(aside[0]), "{ not json");
  EXPECT_EQ(writer.ReadDword(L"Drive00", 0), 5u);
}

// Another program that keeps the store locked costs one bounded wait and a failed write with a
// clear notice, never a window that hangs; once it lets go, writes succeed again.
TEST_F(RegistryKeyPosixTest, AStoreKeptLockedFailsTheWriteAfterABoundedWait) {
  // Lock waits run on the virtual clock, so the test does not really wait. Declared before the key
  // so that it outlives it.
  VirtualPauses pauses;
  SetRegistryStorePauses(&pauses);
  const std::string lock_file = StorePath().string() + ".lock";
  // An flock lock belongs to the open file description. This separate descriptor therefore blocks
  // the store although both are in the same process, and closing it releases the lock.
  const int other = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);

  RegistryKey key(RegistryRoot::kCurrentUser, kDrivesKey, kWriteCreate);
  EXPECT_FALSE(key.IsOpen());
  EXPECT_FALSE(key.WriteString(L"Drive00", L"E: x"));
  // At least one full wait must have passed. The upper limit leaves room for one wait in opening
  // the key and one in writing, but not for endless retries.
  EXPECT_GE(pauses.Now(), kRegistryStoreLockWait);
  EXPECT_LT(pauses.Now(), 3 * kRegistryStoreLockWait) << "each use waits once, not for ever";
  ASSERT_FALSE(notices_.empty());
  EXPECT_EQ(notices_[0], L"The settings file '" + StorePath().wstring() +
                             L"' stayed locked by another program for 3 s; the change was not "
                             L"saved.");

  ::close(other);
  notices_.clear();
  // With the lock free, the write must go through without any pause, so the clock has to stand
  // exactly here afterwards.
  const Pauses::Duration before = pauses.Now();
  EXPECT_TRUE(RegistryKey(RegistryRoot::kCurrentUser, kDrivesKey, kWriteCreate)
                  .WriteString(L"Drive00", L"E: x"));
  EXPECT_EQ(pauses.Now(), before);
  EXPECT_TRUE(notices_.empty());
}

TEST_F(RegistryKeyPosixTest, ConcurrentWritersThroughSeparateKeysLoseNoValue) {
  constexpr int kWritesEach = 40;
  auto writer = [](wchar_t tag) {
    for (int i = 0; i < kWritesEach; ++i) {
      // A fresh key for each write makes the threads compete for the whole path of opening,
      // creating and saving. If one saved over the other's change from an older reading, a value
      // would vanish. The result of the write is ignored because the count below catches a failure
      // as well.
      RegistryKey key(RegistryRoot::kCurrentUser, L"Software\\Race", kWriteCreate);
      key.WriteDword(std::wstring(1, tag) + std::to_wstring(i), static_cast<std::uint32_t>(i));
    }
  };
  std::thread a(writer, L'a');
  std::thread b(writer, L'b');
  a.join();
  b.join();

  RegistryKey key(RegistryRoot::kCurrentUser, L"Software\\Race", RegistryKey::KeyModeRead);
  ASSERT_TRUE(key.IsOpen());
  int missing = 0;
  for (int i = 0; i < kWritesEach; ++i) {
    for (const wchar_t* tag : {L"a", L"b"}) {
      // A lost value reads as the default, which is no number from 0 to 39, so it cannot pass for
      // a written one. In all 80 values are checked.
      if (key.ReadDword(tag + std::to_wstring(i), kDefault) != static_cast<std::uint32_t>(i)) {
        ++missing;
      }
    }
  }
  EXPECT_EQ(missing, 0);
  // Saving must not leave temporary files behind, even when two writers overlap.
  EXPECT_TRUE(FilesStartingWith("HKEY_CURRENT_USER.json.tmp-").empty());
}

TEST_F(RegistryKeyPosixTest, UnusableStoreDirectoryOpensNoKey) {
  // No directory can be created below a plain file, so the store has nowhere to live. This must
  // end in a key that is not open, not in a crash.
  const fs::path not_a_directory = directory_.path() / "plain-file";
  WriteFileText(not_a_directory, "x");
  SetRegistryStoreDirectory(not_a_directory / "registry");
  RegistryKey key(RegistryRoot::kCurrentUser, kDrivesKey, kWriteCreate);
  EXPECT_FALSE(key.IsOpen());
  EXPECT_FALSE(key.WriteString(L"Drive00", L"x"));
}

// Restores one environment variable when the test ends.
class ScopedEnv {
 public:
  // A null value removes the variable for the lifetime of the object. The old value is copied
  // first, since changing the environment can invalidate the pointer that getenv returned.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
  const char* name_;
  // Empty if the variable was not set before, in which case the destructor removes it instead of
  // setting it to an empty text.
  std::optional<std::string> old_;
};

// Goes from the weakest source to the strongest: HOME, then XDG_CONFIG_HOME, then
// KESTOVA_REGISTRY_DIR, then the directory set in code. The inner blocks restore their variables
// before the next step, so one step does not affect another.
TEST(RegistryStoreDirectoryTest, ChoosesOverrideThenVariableThenConfigHome) {
  SetRegistryStoreDirectory({});
  ScopedEnv home("HOME", "/home/tech");
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    ScopedEnv dir("KESTOVA_REGISTRY_DIR", nullptr);
    EXPECT_EQ(RegistryStoreDirectory(), fs::path("/home/tech/.config/kestova-utilities/registry"));
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "relative/config");  // not absolute: ignored
    ScopedEnv dir("KESTOVA_REGISTRY_DIR", nullptr);
    EXPECT_EQ(RegistryStoreDirectory(), fs::path("/home/tech/.config/kestova-utilities/registry"));
  }
  // Stays in force to the end of the test, so the later checks show that the stronger sources win
  // over it.
  ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
  {
    ScopedEnv dir("KESTOVA_REGISTRY_DIR", nullptr);
    EXPECT_EQ(RegistryStoreDirectory(), fs::path("/cfg/kestova-utilities/registry"));
  }
  ScopedEnv dir("KESTOVA_REGISTRY_DIR", "/srv/kestova-registry");
  EXPECT_EQ(RegistryStoreDirectory(), fs::path("/srv/kestova-registry"));
  SetRegistryStoreDirectory("/tmp/elsewhere");
  EXPECT_EQ(RegistryStoreDirectory(), fs::path("/tmp/elsewhere"));
  // An empty path removes the override, and the variable, still set, decides again.
  SetRegistryStoreDirectory({});
  EXPECT_EQ(RegistryStoreDirectory(), fs::path("/srv/kestova-registry"));
}

}  // namespace
}  // namespace kestova
