#include <gtest/gtest.h>

#include <string>

#include "platform/DiskFile.h"

namespace kestova {
namespace {

// A drive-letter path of exactly `length` characters.
std::wstring DrivePath(std::size_t length) {
  std::wstring path = L"C:\\fw\\";
  path.append(length - path.size(), L'a');
  return path;
}

TEST(LongPathNameTest, ShortPathsStayUnchanged) {
  EXPECT_EQ(LongPathName(L""), L"");
  EXPECT_EQ(LongPathName(L"C:\\fw\\update.fzp"), L"C:\\fw\\update.fzp");
  EXPECT_EQ(LongPathName(DrivePath(259)), DrivePath(259));
}

TEST(LongPathNameTest, LongDrivePathGetsThePrefix) {
  const std::wstring path = DrivePath(260);
  EXPECT_EQ(LongPathName(path), L"\\\\?\\" + path);
}

TEST(LongPathNameTest, LongNetworkPathGetsTheUncPrefixInPlaceOfItsBackslashes) {
  std::wstring path = L"\\\\server\\share\\";
  path.append(300 - path.size(), L'b');
  EXPECT_EQ(LongPathName(path), L"\\\\?\\UNC\\" + path.substr(2));
}

TEST(LongPathNameTest, PathEndingInFullStopGetsThePrefixWhateverItsLength) {
  EXPECT_EQ(LongPathName(L"C:\\fw\\file."), L"\\\\?\\C:\\fw\\file.");
  EXPECT_EQ(LongPathName(L"\\\\server\\share\\file."), L"\\\\?\\UNC\\server\\share\\file.");
}

TEST(LongPathNameTest, LengthIsCountedInUtf16Units) {
  // Each disc character is two UTF-16 units: 3 + 2 * 128 = 259 units, one wide character each
  // on hosts whose wide characters are 32 bits.
  std::wstring path = L"C:\\";
  for (int i = 0; i < 128; ++i) path += L"\U0001F4BE";
  EXPECT_EQ(LongPathName(path), path);
  path += L'a';
  EXPECT_EQ(LongPathName(path), L"\\\\?\\" + path);
}

TEST(LongPathNameTest, PrefixedNamesAreNotPrefixedAgain) {
  const std::wstring prefixed = L"\\\\?\\" + DrivePath(300);
  EXPECT_EQ(LongPathName(prefixed), prefixed);
  EXPECT_EQ(LongPathName(L"\\\\?\\C:\\fw\\file."), L"\\\\?\\C:\\fw\\file.");
  EXPECT_EQ(LongPathName(L"\\\\.\\COM1."), L"\\\\.\\COM1.");
}

TEST(LongPathNameTest, ForwardSlashesBecomeBackslashesUnderThePrefix) {
  // The prefix stops the system from turning '/' into '\', so it must be done here.
  EXPECT_EQ(LongPathName(L"C:/fw/file."), L"\\\\?\\C:\\fw\\file.");
  EXPECT_EQ(LongPathName(L"//server/share/file."), L"\\\\?\\UNC\\server\\share\\file.");
  // Short names keep their spelling: the system converts them itself.
  EXPECT_EQ(LongPathName(L"C:/fw/file.fzp"), L"C:/fw/file.fzp");
}

}  // namespace
}  // namespace kestova
