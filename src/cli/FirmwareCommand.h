#pragma once

#include <cstdint>
#include <optional>

#include "cli/Command.h"

namespace kestova {

// Sends a firmware file to the loader, as the main window's firmware update does.
class FirmwareCommand final : public Command {
 public:
  using Command::Command;

 private:
  std::optional<Failure> Run() override;
  // Refuses a file the transfer cannot send before anything is asked; gives its size.
  std::optional<Failure> CheckFile(std::uintmax_t* size) const;
};

}  // namespace kestova
