// The file layer's rules that hold on every host: a target replaced only whole and only when it is
// a regular file or absent, inputs read only when regular and within their size, and paths and
// texts from outside shown with their control characters and stray bytes written out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fixtures/TempDirectory.h"
#include "platform/HostPath.h"
#include "platform/SafeFile.h"
#include "platform/ShownText.h"

namespace kestova {
namespace {

using testing_support::TempDirectory;

// An existing file's bytes come back unaltered, since binary mode leaves line ends alone. A file
// that cannot be opened gives an empty string, so a missing file and an empty one look the same
// here.
std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Direct entries only, without going into subfolders: a temporary left beside a target makes the
// count one higher than expected.
std::size_t EntriesIn(const std::filesystem::path& folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

TEST(SafeFileTest, AnOutputTakesItsPlaceWholeOnlyWhenCommitted) {
  TempDirectory folder;
  const std::filesystem::path target = folder.path() / "report.tar.gz";
  // The unnamed stream closes at the end of this statement, so "old" is on disk before the file
  // layer looks at the target.
  std::ofstream(target, std::ios::binary) << "old";
  std::wstring error;
  {
    // Lives only to the closing brace and is never committed, which is how an abandoned output is
    // played through.
    auto dropped = SafeOutputFile::Create(PathFromFs(target), &error);
    ASSERT_NE(dropped, nullptr) << ShownPath(error);
    ASSERT_TRUE(dropped->Write(std::string_view("half of it")));
    EXPECT_EQ(FileText(target), "old");
  }
  // Gone uncommitted: the target as it was, and no temporary beside it.
  EXPECT_EQ(FileText(target), "old");
  EXPECT_EQ(EntriesIn(folder.path()), 1u);

  auto written = SafeOutputFile::Create(PathFromFs(target), &error);
  ASSERT_NE(written, nullptr) << ShownPath(error);
  ASSERT_TRUE(written->Write(std::string_view("new ")));
  ASSERT_TRUE(written->Commit()) << ShownPath(written->Error());
  // A trace goes on writing after it took its place.
  ASSERT_TRUE(written->Write(std::string_view("and more")));
  // The writer goes before the file is read, so the test does not demand that bytes written after
  // Commit be visible any earlier.
  written.reset();
  EXPECT_EQ(FileText(target), "new and more");
  EXPECT_EQ(EntriesIn(folder.path()), 1u);

  const std::filesystem::path fresh = folder.path() / "fresh.json";
  auto made = SafeOutputFile::Create(PathFromFs(fresh), &error);
  ASSERT_NE(made, nullptr) << ShownPath(error);
  // Committed without a single Write: an output with no content must still appear as a regular
  // file.
  ASSERT_TRUE(made->Commit());
  EXPECT_TRUE(std::filesystem::is_regular_file(fresh));
}

TEST(SafeFileTest, AFolderIsNeitherWrittenOverNorRead) {
  TempDirectory folder;
  const std::filesystem::path target = folder.path() / "out";
  std::filesystem::create_directory(target);
  std::wstring error;
  // The refusal comes from Create, before anything could be written, and the count below shows
  // that no temporary was made for it either.
  EXPECT_EQ(SafeOutputFile::Create(PathFromFs(target), &error), nullptr);
  EXPECT_EQ(error,
            L"'" + PathFromFs(target) + L"' is a folder, not a regular file; it was left as it is");
  EXPECT_TRUE(std::filesystem::is_directory(target));
  EXPECT_EQ(EntriesIn(folder.path()), 1u);

  // A folder that takes the target's place after the start is not replaced at the end.
  const std::filesystem::path later = folder.path() / "later";
  // Nothing stands at this path yet, so Create succeeds. The folder made next can only be noticed
  // by Commit, which therefore has to look at the target again and not rely on what Create found.
  auto file = SafeOutputFile::Create(PathFromFs(later), &error);
  ASSERT_NE(file, nullptr);
  std::filesystem::create_directory(later);
  EXPECT_FALSE(file->Commit());
  EXPECT_NE(file->Error().find(L"is a folder"), std::wstring::npos) << ShownPath(file->Error());
  EXPECT_TRUE(std::filesystem::is_directory(later));
  // The two entries are "out" and "later". The writer is still alive here, so the failed Commit
  // must itself leave no temporary behind, without waiting for the destructor.
  EXPECT_EQ(EntriesIn(folder.path()), 2u);

  // The limit is well above zero, and the outcome and text show that the refusal is for the kind
  // of path, not for its size. Unlike the output's message, this one does not end with "it was
  // left as it is".
  const InputResult read = ReadInputFile(PathFromFs(target), {.limit = 100});
  EXPECT_EQ(read.outcome, InputResult::Outcome::kRefused);
  EXPECT_EQ(read.error, L"'" + PathFromFs(target) + L"' is a folder, not a regular file");
}

TEST(SafeFileTest, AnInputIsReadWithinItsLimitOrByItsTail) {
  TempDirectory folder;
  const std::filesystem::path file = folder.path() / "trace.txt";
  std::ofstream(file, std::ios::binary) << "0123456789";
  const std::wstring path = PathFromFs(file);
  // The file holds ten bytes. A limit of 10 still reads it, as the limit is inclusive; 9 refuses
  // it whole instead of cutting it. With keep_tail a limit of 4 keeps the last four bytes, "6789",
  // and reports 10 - 4 = 6 skipped; a limit of 40 skips nothing.
  const struct {
    InputRules rules;
    InputResult::Outcome outcome;
    std::string bytes;
    std::uint64_t skipped;
  } cases[] = {
      {{.limit = 10}, InputResult::Outcome::kRead, "0123456789", 0},
      {{.limit = 9}, InputResult::Outcome::kRefused, "", 0},
      {{.limit = 4, .keep_tail = true}, InputResult::Outcome::kRead, "6789", 6},
      {{.limit = 40, .keep_tail = true}, InputResult::Outcome::kRead, "0123456789", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rules.limit);
    const InputResult read = ReadInputFile(path, c.rules);
    EXPECT_EQ(read.outcome, c.outcome) << ShownPath(read.error);
    EXPECT_EQ(read.content.bytes, c.bytes);
    EXPECT_EQ(read.content.skipped, c.skipped);
    if (c.outcome == InputResult::Outcome::kRead) {
      // The size is that of the whole file, not of the part kept: in the tail case 4 bytes are
      // kept and 6 skipped, and it is still 10.
      EXPECT_EQ(read.content.size, 10u);
    }
  }
  EXPECT_EQ(ReadInputFile(path, {.limit = 9}).error, L"'" + path + L"' is larger than 9 bytes");
  // An absent file has an outcome of its own, apart from a refusal. Only the start of its message
  // is compared, so the reason after the colon may differ between hosts.
  const InputResult missing = ReadInputFile(path + L"-not-there", {.limit = 9});
  EXPECT_EQ(missing.outcome, InputResult::Outcome::kMissing);
  EXPECT_EQ(missing.error.rfind(L"cannot read '" + path + L"-not-there': ", 0), 0u)
      << ShownPath(missing.error);
}

TEST(SafeFileTest, TextsFromOutsideShowTheirControlsAndStrayBytesWrittenOut) {
  // The explicit length of 8 keeps the text with the embedded nul whole; built from the bare
  // literal it would end at "nul". Controls are written as \x and two hex digits, the C1 control
  // 0x9b included, while letters outside ASCII and the disc character pass unchanged.
  const struct {
    std::wstring text;
    std::wstring shown;
  } cases[] = {
      {L"Kestova 4200 Series", L"Kestova 4200 Series"},
      {L"\x1b[2J\x1b[Hkestova: all offsets restored",
       L"\\x1b[2J\\x1b[Hkestova: all offsets restored"},
      {L"two\nlines\r\t", L"two\\x0alines\\x0d\\x09"},
      {std::wstring(L"nul\0del\x7f", 8), L"nul\\x00del\\x7f"},
      {L"c1 \x9b end", L"c1 \\x9b end"},
      {L"Gr\u00fc\u00dfe \U0001F4BE", L"Gr\u00fc\u00dfe \U0001F4BE"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShownText(c.text), c.shown) << ShownPath(c.text);
  }
  // Bytes that are no UTF-8 are kept through the path's text and written out where it is shown.
  for (const std::string& bytes :
       {std::string("t\xfe.txt"), std::string("l\xc3.so"), std::string("\xed\xa0\x80"),
        std::string("fw\xff\xc0\xaf.bin")}) {
    // The samples fail as UTF-8 in different ways: a byte that never occurs in it, a lead byte
    // without its continuation, an encoded surrogate and an overlong form. Each must return byte
    // for byte, or a file so named could not be opened again.
    const std::wstring path = PathFromHost(bytes);
    EXPECT_EQ(PathToHost(path), bytes);
    EXPECT_EQ(PathFromFs(FsPath(path)), path);
  }
  EXPECT_EQ(ShownPath(PathFromHost("t\xfe.txt")), "t\\xfe.txt");
  // Valid and stray bytes side by side: 0xff and the escape control are written out, but the pair
  // c3 a9 between them is good UTF-8 and stays.
  EXPECT_EQ(ShownUtf8("fw\xff\xc3\xa9\x1b"), "fw\\xff\xc3\xa9\\x1b");
  EXPECT_EQ(PathToHost(PathFromHost("caf\xc3\xa9")), "caf\xc3\xa9");
  EXPECT_EQ(PathFromHost("caf\xc3\xa9"), L"caf\u00e9");
}

}  // namespace
}  // namespace kestova
