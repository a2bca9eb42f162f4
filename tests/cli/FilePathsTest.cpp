// The paths the console program is given, or keeps, as a careful tool that runs as root handles
// them: what it writes takes the place only of nothing or a regular file, what it reads is a
// regular file, a name that is no UTF-8 works and is shown escaped, and nothing of another file, a
// device or a FIFO is touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/KestovaCli.h"
#include "fixtures/IsolatedRegistry.h"
#include "fixtures/TempDirectory.h"
#include "fixtures/VirtualPauses.h"
#include "platform/HostPath.h"

#ifndef _WIN32
#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "binding/LastTrace.h"
#include "fixtures/FirmwareFile.h"
#include "fixtures/PathKinds.h"
#include "platform/posix/RegistryStore.h"
#endif

namespace kestova::testing {
namespace {

namespace fs = std::filesystem;
using PathsJson = nlohmann::ordered_json;

// The whole console program on the virtual 4200, bound as from a shell.
struct PathsProgram {
  int Run(std::vector<std::string> arguments) {
    out.str("");
    err.str("");
    arguments.insert(arguments.begin(), {"--virtual-loader", "4200"});
    return KestovaCli(CliConsole{in, out, err, false, false, pauses}).Run(arguments, "");
  }
  VirtualPauses pauses;
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
};

#ifndef _WIN32

// One file of a gzip-compressed tar archive, as an unpacker reads it; empty when it is not there.
std::string ArchivedFile(const std::string& archive_path, const std::string& name) {
  archive* in = archive_read_new();
  archive_read_support_filter_gzip(in);
  archive_read_support_format_tar(in);
  std::string content;
  if (archive_read_open_filename(in, archive_path.c_str(), 10240) == ARCHIVE_OK) {
    archive_entry* entry = nullptr;
    while (archive_read_next_header(in, &entry) == ARCHIVE_OK) {
      if (name != archive_entry_pathname(entry)) continue;
      char block[4096];
      la_ssize_t got = 0;
      while ((got = archive_read_data(in, block, sizeof block)) > 0) {
        content.append(block, static_cast<std::size_t>(got));
      }
      break;
    }
  }
  archive_read_free(in);
  return content;
}

// Each command that writes a file, onto each kind of path: only nothing or a regular file is
// written over; anything else is refused before the loader is looked at, left as it is, and
// nothing is left beside it.
TEST(FilePathsTest, WhatIsWrittenReplacesOnlyNothingOrARegularFile) {
  const struct {
    const char* what;
    std::vector<std::string> before;  // the path goes between
    std::vector<std::string> after;
    const char* refused;  // in front of the refusal
  } commands[] = {
      {"trace", {"--trace"}, {"identify"}, "--trace: "},
      {"report", {"report"}, {}, ""},
      {"offsets save", {"offsets", "save"}, {}, ""},
  };
  const struct {
    MadeKind kind;
    const char* words;
  } kinds[] = {
      {MadeKind::kMissing, ""},
      {MadeKind::kRegular, ""},
      {MadeKind::kFolder, "a folder"},
      {MadeKind::kLinkToFile, "a link"},
      {MadeKind::kDanglingLink, "a link"},
      {MadeKind::kDevice, "a device"},
      {MadeKind::kFifo, "a FIFO"},
  };
  for (const auto& command : commands) {
    for (const auto& kind : kinds) {
      SCOPED_TRACE(std::string(command.what) + " onto " + MadeKindName(kind.kind));
      IsolatedRegistry registry;
      testing_support::TempDirectory folder;
      const std::string name = "out";
      if (!MakePathOfKind(folder.path(), name, kind.kind)) GTEST_SKIP() << "needs root for mknod";
      const std::string path = (folder.path() / name).string();
      std::vector<std::string> arguments = command.before;
      arguments.push_back(path);
      arguments.insert(arguments.end(), command.after.begin(), command.after.end());
      PathsProgram program;
      const int status = program.Run(arguments);
      if (*kind.words == '\0') {
        EXPECT_EQ(status, 0) << program.err.str();
        struct stat info {};
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_NE(ReadWhole(path), kUntouched);
      } else {
        EXPECT_EQ(status, 2);
        EXPECT_EQ(program.err.str(), "kestova: " + std::string(command.refused) + "'" + path +
                                         "' is " + kind.words +
                                         ", not a regular file; it was left as it is\n");
        EXPECT_TRUE(StillAsMade(folder.path(), name, kind.kind));
      }
      EXPECT_TRUE(LeftBeside(folder.path(), name).empty());
    }
  }
}

// Names that are no UTF-8 (a technician's files from another system): every command that takes
// a file works with them, byte for byte, and shows them escaped.
TEST(FilePathsTest, ANameThatIsNoUtf8WorksAndIsShownEscaped) {
  IsolatedRegistry registry;
  testing_support::TempDirectory folder;
  const std::string trace = (folder.path() / "t\xfe.txt").string();
  const std::string saved = (folder.path() / "o\xfe.json").string();
  const std::string report = (folder.path() / "r\xfe.tar.gz").string();
  const std::string shown_saved = (folder.path() / "o\\xfe.json").string();
  PathsProgram program;

  ASSERT_EQ(program.Run({"--trace", trace, "offsets", "save", saved}), 0) << program.err.str();
  EXPECT_NE(program.out.str().find("Saved to " + shown_saved + "\n"), std::string::npos)
      << program.out.str();
  EXPECT_NE(ReadWhole(trace).find("usb read"), std::string::npos);
  EXPECT_EQ(PathsJson::parse(ReadWhole(saved))["format"], "kestova-offsets");
  EXPECT_EQ(LastTrace(), PathFromHost(trace));

  ASSERT_EQ(program.Run({"--yes", "offsets", "restore", saved, "--json"}), 0) << program.err.str();
  EXPECT_EQ(PathsJson::parse(program.out.str())["file"], shown_saved);

  ASSERT_EQ(program.Run({"report", report}), 0) << program.err.str();
  EXPECT_NE(program.out.str().find("r\\xfe.tar.gz (report.json, status.txt, last-trace.txt)"),
            std::string::npos)
      << program.out.str();
  EXPECT_TRUE(fs::is_regular_file(report));

  const std::string firmware =
      WriteFirmwareFile(folder.path(), "fw\xff.bin", "KESTOVA-FIRMWARE-VERSION: 5.01\n").string();
  ASSERT_EQ(program.Run({"--yes", "firmware", firmware}), 0) << program.err.str();
  EXPECT_NE(program.err.str().find("Send the firmware '" + folder.path().string() +
                                   "/fw\\xff.bin' (31 bytes)"),
            std::string::npos)
      << program.err.str();
  EXPECT_NE(program.out.str().find("5.01"), std::string::npos) << program.out.str();

  // A library or a device that is not there is named as given, escaped, and nothing aborts.
  PathsProgram platform;
  const std::string library = (folder.path() / "l\xfe.so").string();
  EXPECT_EQ(
      KestovaCli(CliConsole{platform.in, platform.out, platform.err, false, false, platform.pauses})
          .Run({"--robot-library", library, "identify"}, ""),
      1);
  EXPECT_NE(platform.err.str().find("l\\xfe.so"), std::string::npos) << platform.err.str();
  EXPECT_EQ(program.Run({"--direct-link", "--port", "/dev/usb/lp\xfe", "identify"}), 3);
  EXPECT_NE(program.err.str().find("/dev/usb/lp\\xfe"), std::string::npos) << program.err.str();
}

// The last trace's path is kept in the settings and may point elsewhere by the time of the
// report: only a regular file of the running user's or root's own is packed, never through a
// link, and nothing waits on a FIFO.
TEST(FilePathsTest, TheLastTraceIsPackedOnlyWhenItIsStillOurOwnRegularFile) {
  const struct {
    MadeKind kind;
    bool other_user;
    bool kept;
    std::string why;  // after the path
  } cases[] = {
      {MadeKind::kRegular, false, true, ""},
      {MadeKind::kLinkToFile, false, false, "' is a link, not a regular file"},
      {MadeKind::kFifo, false, false, "' is a FIFO, not a regular file"},
      {MadeKind::kFolder, false, false, "' is a folder, not a regular file"},
      {MadeKind::kRegular, true, false, "' belongs to another user"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(MadeKindName(c.kind)) + (c.other_user ? " of another user" : ""));
    if (c.other_user && ::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
    IsolatedRegistry registry;
    testing_support::TempDirectory folder;
    ASSERT_TRUE(MakePathOfKind(folder.path(), "trace.txt", c.kind));
    const fs::path trace = folder.path() / "trace.txt";
    if (c.other_user) {
      ASSERT_EQ(::chown(trace.c_str(), 4242, 4242), 0);
    }
    ASSERT_TRUE(RememberLastTrace(PathFromFs(trace)));
    PathsProgram program;
    const std::string report = (folder.path() / "r.tar.gz").string();
    ASSERT_EQ(program.Run({"report", report, "--json"}), 0) << program.err.str();
    EXPECT_EQ(PathsJson::parse(program.out.str())["parts"].size(), c.kept ? 3u : 2u);
    const PathsJson last = PathsJson::parse(ArchivedFile(report, "r/report.json"))["last_trace"];
    EXPECT_EQ(last["kept"], c.kept);
    if (c.kept) {
      EXPECT_EQ(ArchivedFile(report, "r/last-trace.txt"), kUntouched);
    } else {
      EXPECT_EQ(last["why"], "'" + trace.string() + c.why);
    }
    if (!c.other_user) {
      EXPECT_TRUE(StillAsMade(folder.path(), "trace.txt", c.kind));
    }
  }
}

// The settings store is the tool's own: its folders are its user's alone whatever the umask, a
// FIFO in its file's place is refused at once, and temporaries that a killed writer left are
// removed once they are an hour old.
TEST(FilePathsTest, TheSettingsStoreKeepsToItsOwnFolderAndFiles) {
  testing_support::TempDirectory home;
  const fs::path store = home.path() / "deep" / "registry";
  SetRegistryStoreDirectory(store);
  const mode_t umask_before = ::umask(0);
  PathsProgram program;
  const int status = program.Run({"offsets", "factory", "--yes"});
  ::umask(umask_before);
  EXPECT_EQ(status, 0) << program.err.str();
  for (const fs::path& made : {home.path() / "deep", store}) {
    struct stat info {};
    ASSERT_EQ(::stat(made.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u) << made;
  }

  const fs::path old_temporary = store / "HKEY_CURRENT_USER.json.tmp-Ab12Cd";
  const fs::path new_temporary = store / "HKEY_CURRENT_USER.json.tmp-Ef34Gh";
  const fs::path not_ours = store / "notes.json.tmp-Ij56Kl";
  for (const fs::path& file : {old_temporary, new_temporary, not_ours}) {
    std::ofstream(file) << "{";
  }
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(old_temporary, now - std::chrono::minutes(61));
  fs::last_write_time(not_ours, now - std::chrono::hours(5));
  posix::RemoveStaleTemporaries(store, now);
  EXPECT_FALSE(fs::exists(old_temporary));
  EXPECT_TRUE(fs::exists(new_temporary));
  EXPECT_TRUE(fs::exists(not_ours));

  // A FIFO where the store's file goes: the command fails with the store's file and reason, and
  // nothing waits on it.
  fs::remove(store / "HKEY_CURRENT_USER.json");
  ASSERT_EQ(::mkfifo((store / "HKEY_CURRENT_USER.json").c_str(), 0600), 0);
  EXPECT_EQ(program.Run({"offsets", "factory", "--yes"}), 1);
  EXPECT_NE(program.err.str().find("kestova: the virtual loader's state was not kept for the next "
                                   "run: '" +
                                   (store / "HKEY_CURRENT_USER.json").string() +
                                   "' is a FIFO, not a regular file\n"),
            std::string::npos)
      << program.err.str();
  EXPECT_TRUE(StillAsMade(store, "HKEY_CURRENT_USER.json", MadeKind::kFifo));
  SetRegistryStoreDirectory({});
}

// A write the loader's settings did not take fails the command that made it, with the store's
// file and the reason: the next run would otherwise find the old values.
TEST(FilePathsTest, AFailedSettingsWriteFailsTheCommand) {
  IsolatedRegistry registry;
  PathsProgram program;
  ASSERT_EQ(program.Run({"offsets", "show", "--json"}), 0) << program.err.str();
  const fs::path store = RegistryStoreDirectory();
  fs::remove(store / "HKEY_CURRENT_USER.json");
  fs::create_directory(store / "HKEY_CURRENT_USER.json");
  EXPECT_EQ(program.Run({"--yes", "offsets", "factory"}), 1);
  EXPECT_NE(program.err.str().find("kestova: the virtual loader's state was not kept for the next "
                                   "run: '" +
                                   (store / "HKEY_CURRENT_USER.json").string() +
                                   "' is a folder, not a regular file\n"),
            std::string::npos)
      << program.err.str();
  // A look changes nothing to keep: it does not fail for it.
  EXPECT_EQ(program.Run({"offsets", "show"}), 0) << program.err.str();
}

#endif

}  // namespace
}  // namespace kestova::testing
