// Every test of this folder that reaches the registry (the virtual library keeps its drive values
// there) writes into a place of its own, never into the user's store: on POSIX a folder of its
// own for the file store, on Windows a key of its own that stands in for HKEY_CURRENT_USER for the
// whole process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// ctest runs test processes side by side, and runs may share a machine (or a Wine prefix); each
// needs a name no other one picks.
std::string UniqueSuffix() {
  std::random_device random;
  return std::to_string(random()) + std::to_string(random());
}

#ifdef _WIN32

class IsolatedRegistry : public ::testing::Environment {
 public:
  void SetUp() override {
    key_path_ = L"Software\\KestovaTest\\SimRegistry-" + std::to_wstring(GetCurrentProcessId()) +
                L"-" + std::filesystem::path(UniqueSuffix()).wstring();
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key_path_.c_str(), 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key_, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, key_), ERROR_SUCCESS);
  }
  void TearDown() override {
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    if (key_ != nullptr) RegCloseKey(key_);
    RegDeleteTreeW(HKEY_CURRENT_USER, key_path_.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, key_path_.c_str());
    // The parent too, unless another run's key is still in it (a key with subkeys stays).
    RegDeleteKeyW(HKEY_CURRENT_USER, key_path_.substr(0, key_path_.rfind(L'\\')).c_str());
  }

 private:
  std::wstring key_path_;
  HKEY key_ = nullptr;
};

#else

class IsolatedRegistry : public ::testing::Environment {
 public:
  void SetUp() override {
    directory_ =
        std::filesystem::temp_directory_path() / ("kestova_sim_registry_" + UniqueSuffix());
    std::filesystem::create_directories(directory_);
    setenv("KESTOVA_REGISTRY_DIR", directory_.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

 private:
  std::filesystem::path directory_;
};

#endif

[[maybe_unused]] ::testing::Environment* const kIsolatedRegistry =
    ::testing::AddGlobalTestEnvironment(new IsolatedRegistry);

}  // namespace
