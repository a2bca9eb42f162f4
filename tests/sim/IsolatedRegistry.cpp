// Every test of this folder that reaches the registry (the virtual library keeps its drive values
// there) writes into a folder of its own, never into the user's store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

class IsolatedRegistry : public ::testing::Environment {
 public:
  void SetUp() override {
    // ctest runs test processes side by side; each needs a folder no other one picks.
    directory_ = std::filesystem::temp_directory_path() /
                 ("kestova_sim_registry_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(directory_);
#ifdef _WIN32
    _putenv_s("KESTOVA_REGISTRY_DIR", directory_.string().c_str());
#else
    setenv("KESTOVA_REGISTRY_DIR", directory_.c_str(), 1);
#endif
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

 private:
  std::filesystem::path directory_;
};

[[maybe_unused]] ::testing::Environment* const kIsolatedRegistry =
    ::testing::AddGlobalTestEnvironment(new IsolatedRegistry);

}  // namespace
