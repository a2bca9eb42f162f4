#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "steps/DriveAssignment.h"

namespace kestova {

// Drives assign: the drive dialog's OK with the places the command line gives, then the loader as
// identify shows it.
class AssignDrivesCommand final : public Command {
 public:
  using Command::Command;

  std::optional<Failure> Prepare() override { return RefuseOnDirectLink("drives assign"); }
  bool DirectLinkCanDoIt() const override { return false; }

 private:
  std::optional<Failure> Run() override;

  // Every drive's place from the command line: the named ones where they are named, every other
  // one none, as the drive dialog opens its rows. Refused unless the robot library can reach it.
  std::optional<Failure> DriveLayout(std::vector<DrivePlace>* places) const;
  // One DRIVE=PLACE word into `places`; `named` marks the drives named so far.
  std::optional<Failure> Apply(const std::string& assignment, std::vector<DrivePlace>* places,
                               std::vector<bool>* named) const;
  std::optional<std::size_t> DriveNamed(const std::string& letter, std::size_t count) const;
  std::optional<Failure> CheckOneDrivePerPlace(const std::vector<DrivePlace>& places) const;
  std::optional<Failure> CheckPlacedDrivesKeepAPlace(const std::vector<DrivePlace>& places,
                                                     const std::vector<bool>& named) const;
  std::string PlaceWord(DrivePlace place) const;
};

}  // namespace kestova
