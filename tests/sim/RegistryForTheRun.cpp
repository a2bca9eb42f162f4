// Every test of this folder that reaches the registry (the virtual library keeps its drive values
// there) writes into a place of its own for the whole run, never into the user's store.
#include <gtest/gtest.h>

#include <optional>

#include "fixtures/IsolatedRegistry.h"

namespace {

class RegistryForTheRun : public ::testing::Environment {
 public:
  void SetUp() override { registry_.emplace(); }
  void TearDown() override { registry_.reset(); }

 private:
  std::optional<kestova::testing::IsolatedRegistry> registry_;
};

[[maybe_unused]] ::testing::Environment* const kRegistryForTheRun =
    ::testing::AddGlobalTestEnvironment(new RegistryForTheRun);

}  // namespace
