// The virtual loader built as a shared robot library and loaded the way the tool loads the real
// one. Real time runs here, so only calls that need none are made.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include "loader/SharedRobotLibrary.h"
#include "platform/WideText.h"

namespace kestova {
namespace {

TEST(SharedVirtualLibraryTest, LoadsAndAnswersAsA4200ByDefault) {
  // The model is read once, when the library's loader is first used.
#ifdef _WIN32
  _putenv_s("KESTOVA_VIRTUAL_MODEL", "");  // an empty value removes the variable
#else
  unsetenv("KESTOVA_VIRTUAL_MODEL");
#endif
  std::wstring error;
  std::unique_ptr<SharedRobotLibrary> library =
      SharedRobotLibrary::Load(FromUtf8(KESTOVA_VIRTUAL_ROBOTLIB_PATH), &error);
  ASSERT_NE(library, nullptr) << ToUtf8(error);

  EXPECT_EQ(library->Initialize(), 0u);
  std::array<RobotLibHandle, 10> robots{};
  std::uint32_t count = 10;
  ASSERT_EQ(library->EnumRobots(robots.data(), &count), 0u);
  ASSERT_EQ(count, 1u);
  RobotInfoRecord info{};
  ASSERT_EQ(library->GetRobotInfo(robots[0], info.data()), 0u);
  EXPECT_EQ(ReadUtf16LeText(info, kRobotInfoModelNameOffset), L"Kestova 4200 Series");

  std::array<RobotLibHandle, 10> drives{};
  count = 10;
  ASSERT_EQ(library->EnumDrives(robots[0], drives.data(), &count), 0u);
  EXPECT_EQ(count, 2u);
  std::array<std::uint32_t, kRobotStatusWords> status{};
  ASSERT_EQ(library->GetRobotStatus(robots[0], status.data()), 0u);
  EXPECT_EQ(status[0], kRobotStateReady);

  std::array<RobotLibChar, kLibraryTextChars> text{};
  ASSERT_EQ(library->GetErrorString(robots[0], 527, text.data(), kLibraryTextChars, 0), 0u);
  EXPECT_EQ(FromUtf16(text.data()), L"No valid status packet from the robot");
  EXPECT_EQ(library->Destroy(), 0u);
}

}  // namespace
}  // namespace kestova
