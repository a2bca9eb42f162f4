// The file layer on POSIX against what a careful tool meets where it was told to write or read:
// each kind of path, written and read, and what stayed as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fixtures/PathKinds.h"
#include "fixtures/TempDirectory.h"
#include "platform/HostPath.h"
#include "platform/SafeFile.h"

namespace kestova::testing {
namespace {

using testing_support::TempDirectory;

constexpr MadeKind kEveryKind[] = {
    MadeKind::kMissing,      MadeKind::kRegular, MadeKind::kFolder, MadeKind::kLinkToFile,
    MadeKind::kDanglingLink, MadeKind::kDevice,  MadeKind::kFifo};

struct Expected {
  MadeKind kind;
  bool written;         // an output: the new file stands at the path
  const char* refusal;  // otherwise its text names this
};

TEST(SafeFilePosixTest, AnOutputReplacesOnlyNothingOrARegularFile) {
  const Expected cases[] = {
      {MadeKind::kMissing, true, ""},
      {MadeKind::kRegular, true, ""},
      {MadeKind::kFolder, false, "is a folder, not a regular file; it was left as it is"},
      {MadeKind::kLinkToFile, false, "is a link, not a regular file; it was left as it is"},
      {MadeKind::kDanglingLink, false, "is a link, not a regular file; it was left as it is"},
      {MadeKind::kDevice, false, "is a device, not a regular file; it was left as it is"},
      {MadeKind::kFifo, false, "is a FIFO, not a regular file; it was left as it is"},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(MadeKindName(c.kind));
    TempDirectory folder;
    const std::string name = "out\xfe";
    if (!MakePathOfKind(folder.path(), name, c.kind)) GTEST_SKIP() << "needs root for mknod";
    const std::wstring target = PathFromFs(folder.path() / name);
    std::wstring error;
    auto file = SafeOutputFile::Create(target, &error);
    if (c.written) {
      ASSERT_NE(file, nullptr) << ShownPath(error);
      ASSERT_TRUE(file->Write(std::string_view("new")));
      ASSERT_TRUE(file->Commit()) << ShownPath(file->Error());
      file.reset();
      EXPECT_EQ(ReadWhole(folder.path() / name), "new");
    } else {
      EXPECT_EQ(file, nullptr);
      EXPECT_EQ(ShownPath(error), "'" + ShownPath(target) + "' " + c.refusal);
      EXPECT_NE(ShownPath(error).find("out\\xfe"), std::string::npos);
      EXPECT_TRUE(StillAsMade(folder.path(), name, c.kind));
    }
    EXPECT_TRUE(LeftBeside(folder.path(), name).empty());
  }
}

TEST(SafeFilePosixTest, AnInputIsReadOnlyWhenItIsARegularFile) {
  const struct {
    MadeKind kind;
    bool follow_link;
    InputResult::Outcome outcome;
    const char* error;
  } cases[] = {
      {MadeKind::kMissing, true, InputResult::Outcome::kMissing, "No such file or directory"},
      {MadeKind::kRegular, false, InputResult::Outcome::kRead, ""},
      {MadeKind::kFolder, true, InputResult::Outcome::kRefused, "is a folder, not a regular file"},
      // A file the user named may be a link to it; the tool's own files may not.
      {MadeKind::kLinkToFile, true, InputResult::Outcome::kRead, ""},
      {MadeKind::kLinkToFile, false, InputResult::Outcome::kRefused,
       "is a link, not a regular file"},
      {MadeKind::kDanglingLink, true, InputResult::Outcome::kMissing, "No such file or directory"},
      {MadeKind::kDevice, true, InputResult::Outcome::kRefused, "is a device, not a regular file"},
      // Refused at once: nothing waits for a writer at the other end.
      {MadeKind::kFifo, true, InputResult::Outcome::kRefused, "is a FIFO, not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << MadeKindName(c.kind) << " follow " << c.follow_link);
    TempDirectory folder;
    if (!MakePathOfKind(folder.path(), "in", c.kind)) GTEST_SKIP() << "needs root for mknod";
    const InputResult read = ReadInputFile(PathFromFs(folder.path() / "in"),
                                           {.limit = 100, .follow_link = c.follow_link});
    EXPECT_EQ(read.outcome, c.outcome) << ShownPath(read.error);
    EXPECT_NE(ShownPath(read.error).find(c.error), std::string::npos) << ShownPath(read.error);
    if (c.outcome == InputResult::Outcome::kRead) {
      EXPECT_EQ(read.content.bytes, kUntouched);
    }
    EXPECT_TRUE(StillAsMade(folder.path(), "in", c.kind));
  }
}

// What the tool kept the name of (the last trace) is read only when it is still the running
// user's own or root's.
TEST(SafeFilePosixTest, AFileOfAnotherUserIsNotReadWhereOnlyOursMayBe) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  TempDirectory folder;
  const std::filesystem::path file = folder.path() / "trace.txt";
  MakePathOfKind(folder.path(), "trace.txt", MadeKind::kRegular);
  ASSERT_EQ(::chown(file.c_str(), 4242, 4242), 0);
  const InputRules ours{.limit = 100, .follow_link = false, .owned_by_us_or_root = true};
  const InputResult read = ReadInputFile(PathFromFs(file), ours);
  EXPECT_EQ(read.outcome, InputResult::Outcome::kRefused);
  EXPECT_EQ(ShownPath(read.error), "'" + file.string() + "' belongs to another user");
  EXPECT_EQ(ReadInputFile(PathFromFs(file), {.limit = 100}).outcome, InputResult::Outcome::kRead);
}

// A link planted where the output goes after it was started is not followed at the end either.
TEST(SafeFilePosixTest, ALinkPlantedWhileWritingIsNotWrittenThrough) {
  TempDirectory folder;
  const std::wstring target = PathFromFs(folder.path() / "report");
  std::wstring error;
  auto file = SafeOutputFile::Create(target, &error);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(MakePathOfKind(folder.path(), "report", MadeKind::kLinkToFile));
  ASSERT_TRUE(file->Write(std::string_view("secret")));
  EXPECT_FALSE(file->Commit());
  EXPECT_NE(file->Error().find(L"is a link"), std::wstring::npos);
  EXPECT_TRUE(StillAsMade(folder.path(), "report", MadeKind::kLinkToFile));
  EXPECT_TRUE(LeftBeside(folder.path(), "report").empty());
}

TEST(SafeFilePosixTest, FoldersTheToolMakesAreItsUsersAlone) {
  TempDirectory folder;
  const mode_t before = ::umask(0);
  std::wstring error;
  const bool made = MakeFolders(PathFromFs(folder.path() / "a" / "b\xfe" / "c"), &error);
  ::umask(before);
  ASSERT_TRUE(made) << ShownPath(error);
  for (const auto& part :
       {folder.path() / "a", folder.path() / "a" / "b\xfe", folder.path() / "a" / "b\xfe" / "c"}) {
    struct stat info {};
    ASSERT_EQ(::stat(part.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u) << part;
  }
  MakePathOfKind(folder.path(), "file", MadeKind::kRegular);
  EXPECT_FALSE(MakeFolders(PathFromFs(folder.path() / "file" / "below"), &error));
  EXPECT_NE(ShownPath(error).find("cannot make the folder"), std::string::npos);
}

}  // namespace
}  // namespace kestova::testing
