#pragma once

#include <iosfwd>
#include <string>

#include "platform/Pauses.h"

namespace kestova {

// Pauses that show how a long wait goes: while an operation is named, a pause of more than a
// second redraws one line on `out` each second, "<operation> [#####.....] 7 s of 15 s", and once
// the operation has waited more than a second in shorter pauses (status polls) the line shows the
// seconds so far. The console program puts it in front of its real pauses only when standard
// error is a terminal; time itself is the inner pauses'.
class ProgressPauses final : public Pauses {
 public:
  ProgressPauses(Pauses& inner, std::ostream& out);
  ~ProgressPauses() override;

  // From now on waits belong to `operation`; an empty name ends the reports and clears the line.
  void SetOperation(const std::string& operation);

  // Clears the line drawn so far (another line is about to be written); the next wait draws again.
  void Clear();

  void Pause(Duration duration) override;
  void Elapse(Duration duration) override { inner_.Elapse(duration); }
  Duration Now() const override { return inner_.Now(); }

 private:
  void Draw(const std::string& line);

  Pauses& inner_;
  std::ostream& out_;
  std::string operation_;
  Duration started_{0};
  std::size_t drawn_width_ = 0;
};

}  // namespace kestova
