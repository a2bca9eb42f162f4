#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/OffsetsFile.h"
#include "steps/OffsetsRestore.h"
#include "steps/PositionSteps.h"

namespace kestova {

// What the offsets commands share: every position's offset read afresh, and the list they show.
class OffsetsCommand : public Command {
 protected:
  using Command::Command;

  // Every position's offset; a lost read fails the command, never shown or saved as an offset.
  // Between two reads is a safe point: a stop there ends the command with `stop_text`.
  std::optional<Failure> ReadOffsets(OffsetsRecord* record, const std::string& stop_text);
  static std::string OffsetsText(const OffsetsRecord& record);
};

class ShowOffsetsCommand final : public OffsetsCommand {
 public:
  using OffsetsCommand::OffsetsCommand;
  bool MovesNothing() const override { return true; }

 private:
  std::optional<Failure> Run() override;
};

class SaveOffsetsCommand final : public OffsetsCommand {
 public:
  using OffsetsCommand::OffsetsCommand;
  // A device, a FIFO, a folder or a link named for the file is refused before the loader is
  // touched.
  std::optional<Failure> Prepare() override;

 private:
  std::optional<Failure> Run() override;
};

class FactoryOffsetsCommand final : public OffsetsCommand {
 public:
  using OffsetsCommand::OffsetsCommand;

 private:
  std::optional<Failure> Run() override;
};

// Writes back the offsets a file holds, position by position as the offsets dialog does, then
// reads them back to show which took.
class RestoreOffsetsCommand final : public OffsetsCommand {
 public:
  using OffsetsCommand::OffsetsCommand;

  // The file is read and checked as a document before any loader is touched.
  std::optional<Failure> Prepare() override;

 private:
  // A position whose offset is to change, in the dialog's list order.
  using Change = OffsetChange;
  // How far the writes went.
  struct Writes {
    std::size_t restored = 0;
    // Why the writes ended before the last change; none when every change was made.
    std::optional<std::string> stopped;
    bool interrupted = false;
  };
  // The positions whose offsets read back other than saved: for the report and for standard error.
  struct NotTaken {
    Json json = Json::array();
    std::string text;
  };

  std::optional<Failure> Run() override;
  std::optional<Failure> CheckFile() const;
  void NoteFirmware();
  std::vector<Change> ChangesFrom(const OffsetsRecord& current);
  Writes Write(const std::vector<Change>& changes);
  void ReturnDisc();
  std::optional<Failure> ReadBack(const std::vector<Change>& changes, const Writes& writes);
  NotTaken NotTakenIn(const OffsetsRecord& read_back) const;
  std::optional<Failure> Report(const std::vector<Change>& changes, const Writes& writes,
                                const OffsetsRecord& read_back);
  Failure StoppedRestore(const std::vector<Change>& changes, std::size_t restored);

  std::optional<OffsetsRecord> saved_;
};

}  // namespace kestova
