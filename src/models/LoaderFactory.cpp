/*
 * Pairs each model's profile with a function that builds its command class, then finds the pair by
 * the address of the model's entry.
 */
#include "models/LoaderFactory.h"

#include <array>
#include <memory>

#include "models/Kestova4200.h"
#include "models/KestovaSE3.h"

namespace kestova {
namespace {

template <typename ModelClass>
std::unique_ptr<LoaderCommands> Make(const LoaderCommandsSeams& seams) {
  return std::make_unique<ModelClass>(seams);
}

// One model class per model with the profile its constructor binds, in the order of kLoaderModels.
struct ModelClass {
  const LoaderProfile* profile;
  std::unique_ptr<LoaderCommands> (*make)(const LoaderCommandsSeams&);
};
constexpr std::array<ModelClass, kLoaderModels.size()> kModelClasses{{
    {&kSe3Profile, &Make<KestovaSE3>},
    {&k4200Profile, &Make<Kestova4200>},
}};

// A row left out of the table has a null profile, so it fails the build just as a swapped one
// does.
constexpr bool ClassesFollowTheModels() {
  for (std::size_t i = 0; i < kModelClasses.size(); ++i) {
    if (kModelClasses[i].profile != kLoaderProfiles[i]) return false;
  }
  return true;
}
static_assert(ClassesFollowTheModels());

}  // namespace

LoaderCommandsMaker CommandsForModel(const LoaderModel& model) {
  for (const ModelClass& model_class : kModelClasses) {
    if (model_class.profile->model == &model) return model_class.make;
  }
  // Reached when no address matches, as for a copy of a model's entry: the caller gets the SE-3
  // maker, never null.
  return kModelClasses.front().make;
}

}  // namespace kestova
