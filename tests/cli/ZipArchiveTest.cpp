// The ZIP writer of the Windows report: what it writes, read back by libarchive (on Linux: a
// reader of its own, as an unpacker reads it) and by the tests' own reader, which the Windows
// report's tests use under Wine.
#include <gtest/gtest.h>

#include <clocale>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/ZipArchive.h"
#include "fixtures/TempDirectory.h"
#include "fixtures/ZipReader.h"

#ifndef _WIN32
#include <archive.h>
#include <archive_entry.h>
#endif

namespace kestova::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::time_t kReportTime = 1797400800;  // 2026-12-16T06:00:00Z

std::vector<ArchiveEntry> Entries() {
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>(i * 37 % 256);
  return {{"kestova-report/report.json", "{\n  \"format\": \"kestova-support-report\"\n}\n"},
          {"kestova-report/status.txt", ""},
          {"kestova-report/\xc3\xbcnits/last-trace.txt", std::string(100000, 'T') + "\n"},
          {"kestova-report/binary.bin", binary}};
}

fs::path Written(const testing_support::TempDirectory& folder, std::time_t time) {
  const fs::path file = folder.path() / "report.zip";
  std::ofstream out(file, std::ios::binary);
  EXPECT_EQ(WriteZip(out, Entries(), time), std::nullopt);
  return file;
}

// Each file with its bytes; each folder that holds one, first, as an entry of its own.
TEST(ZipArchiveTest, EveryEntryReadsBackWithItsFolders) {
  testing_support::TempDirectory folder;
  const std::optional<std::map<std::string, ZipEntry>> read =
      ReadZip(Written(folder, kReportTime).string());
  ASSERT_TRUE(read);
  std::vector<std::string> names;
  for (const auto& [name, entry] : *read) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "kestova-report/", "kestova-report/binary.bin", "kestova-report/report.json",
                       "kestova-report/status.txt", "kestova-report/\xc3\xbcnits/",
                       "kestova-report/\xc3\xbcnits/last-trace.txt"}));
  for (const ArchiveEntry& entry : Entries()) {
    EXPECT_EQ(read->at(entry.name).content, entry.content) << entry.name;
    EXPECT_FALSE(read->at(entry.name).folder);
  }
  EXPECT_TRUE(read->at("kestova-report/").folder);
  // 2026-12-16 06:00:00 in DOS fields: ((2026 - 1980) << 9 | 12 << 5 | 16) and (6 << 11).
  EXPECT_EQ(read->at("kestova-report/report.json").dos_time,
            ((46u << 9 | 12u << 5 | 16u) << 16) | (6u << 11));
}

TEST(ZipArchiveTest, AStreamThatCannotBeWrittenIsAFailure) {
  std::ostringstream out;
  out.setstate(std::ios::badbit);
  EXPECT_EQ(WriteZip(out, Entries(), kReportTime), "the archive could not be written");
}

#ifndef _WIN32

struct LibarchiveEntry {
  std::string content;
  bool folder;
  std::time_t modified;
};

// What libarchive's ZIP reader makes of the file: an independent reader of the format.
// It converts names to the locale's characters: a UTF-8 one, as an unpacker runs in.
std::map<std::string, LibarchiveEntry> ReadWithLibarchive(const fs::path& file) {
  const std::string locale = std::setlocale(LC_CTYPE, nullptr);
  std::setlocale(LC_CTYPE, "C.UTF-8");
  std::map<std::string, LibarchiveEntry> files;
  archive* in = archive_read_new();
  archive_read_support_format_zip(in);
  EXPECT_EQ(archive_read_open_filename(in, file.c_str(), 10240), ARCHIVE_OK) << file;
  archive_entry* entry = nullptr;
  int result = ARCHIVE_OK;
  while ((result = archive_read_next_header(in, &entry)) == ARCHIVE_OK) {
    std::string content(static_cast<std::size_t>(archive_entry_size(entry)), '\0');
    if (!content.empty()) {
      EXPECT_EQ(archive_read_data(in, content.data(), content.size()),
                static_cast<la_ssize_t>(content.size()))
          << archive_error_string(in);
    }
    files[archive_entry_pathname_utf8(entry)] = {content, archive_entry_filetype(entry) == AE_IFDIR,
                                                 archive_entry_mtime(entry)};
  }
  EXPECT_EQ(result, ARCHIVE_EOF) << archive_error_string(in);
  archive_read_free(in);
  std::setlocale(LC_CTYPE, locale.c_str());
  return files;
}

TEST(ZipArchiveTest, AnUnpackerReadsWhatItWrites) {
  // Also a time the DOS fields cannot hold, which the extended timestamp keeps.
  for (const std::time_t time : {kReportTime, std::time_t{0}}) {
    SCOPED_TRACE(time);
    testing_support::TempDirectory folder;
    const std::map<std::string, LibarchiveEntry> read = ReadWithLibarchive(Written(folder, time));
    ASSERT_EQ(read.size(), 6u);
    for (const ArchiveEntry& entry : Entries()) {
      ASSERT_EQ(read.count(entry.name), 1u) << entry.name;
      EXPECT_EQ(read.at(entry.name).content, entry.content) << entry.name;
      EXPECT_FALSE(read.at(entry.name).folder);
      EXPECT_EQ(read.at(entry.name).modified, time);
    }
    EXPECT_TRUE(read.at("kestova-report/").folder);
    EXPECT_TRUE(read.at("kestova-report/\xc3\xbcnits/").folder);
  }
}

#endif

}  // namespace
}  // namespace kestova::testing
