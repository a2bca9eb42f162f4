#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/Command.h"

namespace kestova {

// The loader as identify shows it: its model, firmware and drives, and whether it is the virtual
// loader (`virtual_loader`: the program runs on it; JSON "virtual", the text's model line).
// Drives assign shows it again once the drives have their places.
Json IdentityJson(KestovaLoader& loader, bool virtual_loader);
std::string IdentityText(KestovaLoader& loader, bool virtual_loader);

// The drives alone, as drives without a command shows them: each with its letter, name, robotic
// position and place.
Json DrivesJson(KestovaLoader& loader);
std::string DrivesText(KestovaLoader& loader);

// The drives the loader's records hold, as the drive dialog lists them.
std::size_t DriveCount(const KestovaLoader& loader);
// As the drive dialog labels its rows: the letter in upper case.
std::string DriveLetter(const KestovaLoader& loader, std::size_t drive);
std::uint32_t RoboticPosition(const KestovaLoader& loader, std::size_t drive);
// The word for a drive's robotic position: its place, or the number where it is at none.
std::string PlaceOf(KestovaLoader& loader, std::uint32_t robotic_position);

class IdentifyCommand final : public Command {
 public:
  using Command::Command;
  bool MovesNothing() const override { return true; }

 private:
  std::optional<Failure> Run() override;
  std::optional<Failure> IdentifyOnTheDirectLink();
};

// Drives without a command: the drives the robot library lists, nothing moved. The direct link
// cannot list them.
class ShowDrivesCommand final : public Command {
 public:
  using Command::Command;
  bool MovesNothing() const override { return true; }
  std::optional<Failure> Prepare() override { return RefuseOnDirectLink("drives"); }

 private:
  std::optional<Failure> Run() override;
};

}  // namespace kestova
