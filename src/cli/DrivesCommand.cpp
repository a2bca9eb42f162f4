#include "cli/DrivesCommand.h"

#include <algorithm>
#include <cctype>

#include "cli/CliTexts.h"
#include "cli/IdentifyCommand.h"
#include "loader/KestovaLoader.h"
#include "platform/WideText.h"

namespace kestova {

std::optional<Failure> AssignDrivesCommand::Run() {
  // Drives that could not be listed cannot be named: that is the library's failure, not a typo.
  if (auto unlisted = DrivesNotListed()) return unlisted;
  std::vector<DrivePlace> places;
  if (auto refused = DriveLayout(&places)) return refused;
  Operation("Re-initialising the drives");
  const bool reinitialised = loader().ReinitDrives();
  Operation("");
  if (!reinitialised) return LoaderFailure();
  if (auto unlisted = DrivesNotListed()) return unlisted;
  if (Stopping()) return Stopped("stopped after re-initialising the drives; no drive was assigned");
  places.resize(DriveCount(loader()), DrivePlace::kNonRobotic);
  std::string last_failure;
  bool copied_to_default_user = true;
  std::wstring copy_failure;
  const bool assigned = AssignRoboticDrives(
      loader(), places,
      [this, &last_failure](const std::wstring& text) {
        last_failure = ToUtf8(text);
        WriteError(last_failure);
      },
      &copied_to_default_user, &copy_failure);
  // As after the drive dialog: the records now carry the places.
  loader().RefreshRobotInfo();
  Emit(IdentityJson(loader(), VirtualLoader()), IdentityText(loader(), VirtualLoader()));
  if (!assigned) return Failure{cli_exit::kFailure, last_failure, /*written=*/true};
  if (!copied_to_default_user) {
    std::string text = cli_text::kDefaultUserCopyRefused;
    if (!copy_failure.empty()) text += " (" + ToUtf8(copy_failure) + ")";
    return Failure{cli_exit::kFailure, text};
  }
  return std::nullopt;
}

std::optional<Failure> AssignDrivesCommand::DriveLayout(std::vector<DrivePlace>* places) const {
  places->assign(DriveCount(loader()), DrivePlace::kNonRobotic);
  // Tells a drive given "none" on the command line from one that was left out, which the places
  // alone cannot show. It serves the check for a drive named twice and the wording of the last
  // refusal.
  std::vector<bool> named(places->size(), false);
  for (const std::string& assignment : options().assignments) {
    if (auto refused = Apply(assignment, places, &named)) return refused;
  }
  if (auto refused = CheckOneDrivePerPlace(*places)) return refused;
  return CheckPlacedDrivesKeepAPlace(*places, named);
}

std::optional<Failure> AssignDrivesCommand::Apply(const std::string& assignment,
                                                  std::vector<DrivePlace>* places,
                                                  std::vector<bool>* named) const {
  const std::size_t equals = assignment.find('=');
  // "E:=top" gives the letter "E" and the place "top". A word without "=" leaves the letter empty,
  // so no drive matches and the refusal below covers it too.
  std::string letter = equals == std::string::npos ? "" : assignment.substr(0, equals);
  if (!letter.empty() && letter.back() == ':') letter.pop_back();
  const std::string place = equals == std::string::npos ? "" : Lower(assignment.substr(equals + 1));
  const std::optional<std::size_t> drive = DriveNamed(letter, places->size());
  if (!drive) {
    return Failure{cli_exit::kUsage, "'" + assignment +
                                         "': no such drive (give its letter and a place, "
                                         "as E=top)"};
  }
  if ((*named)[*drive]) {
    return Failure{cli_exit::kUsage, "drive " + DriveLetter(loader(), *drive) + " is named twice"};
  }
  (*named)[*drive] = true;
  if (place == "none") {
    (*places)[*drive] = DrivePlace::kNonRobotic;
  } else if (place == "top" || (SingleBin() && place == "robotic")) {
    (*places)[*drive] = DrivePlace::kTop;
  } else if (place == "bottom" && !SingleBin()) {
    (*places)[*drive] = DrivePlace::kBottom;
  } else {
    return Failure{cli_exit::kUsage, "'" + assignment + "': the place is " +
                                         (SingleBin() ? "robotic or none" : "top, bottom or none")};
  }
  return std::nullopt;
}

// The drive among the first `count` whose letter is `letter`, in either case.
std::optional<std::size_t> AssignDrivesCommand::DriveNamed(const std::string& letter,
                                                           std::size_t count) const {
  std::optional<std::size_t> drive;
  // The length test stands in the loop condition so that letter[0] is read only when there is
  // exactly one character.
  for (std::size_t i = 0; i < count && letter.size() == 1; ++i) {
    const std::string wanted(
        1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0]))));
    if (wanted == DriveLetter(loader(), i)) drive = i;
  }
  return drive;
}

std::optional<Failure> AssignDrivesCommand::CheckOneDrivePerPlace(
    const std::vector<DrivePlace>& places) const {
  for (std::size_t i = 0; i < places.size(); ++i) {
    // Any number of drives may be at no place; only real places are exclusive.
    if (places[i] == DrivePlace::kNonRobotic) continue;
    for (std::size_t j = i + 1; j < places.size(); ++j) {
      if (places[j] == places[i]) {
        return Failure{cli_exit::kUsage, "drives " + DriveLetter(loader(), i) + " and " +
                                             DriveLetter(loader(), j) + " are both given the " +
                                             PlaceWord(places[i]) +
                                             " place; a place holds one drive"};
      }
    }
  }
  return std::nullopt;
}

// The robot library places drives and has no call that takes one out of its place: a drive that
// is at a place and is to be none would stay there, beside the drive given its place.
std::optional<Failure> AssignDrivesCommand::CheckPlacedDrivesKeepAPlace(
    const std::vector<DrivePlace>& places, const std::vector<bool>& named) const {
  for (std::size_t i = 0; i < places.size(); ++i) {
    const std::uint32_t position = RoboticPosition(loader(), i);
    // Position 1 counts as a place only where there is a second bin, matching PlaceOf. Other
    // positions mean the drive is at no place and may stay at none.
    const bool placed = position == 0 || (position == 1 && !SingleBin());
    if (places[i] != DrivePlace::kNonRobotic || !placed) continue;
    // A place no drive is given, to show what the command line could say.
    std::vector<DrivePlace> offered{DrivePlace::kTop};
    if (!SingleBin()) offered.push_back(DrivePlace::kBottom);
    // Stays empty when all places are taken. With E at the top of a two-bin loader and only F=top
    // given, E would be left at none, so the refusal suggests E=bottom; a single-bin loader would
    // have nothing to suggest.
    std::string example;
    for (DrivePlace free : offered) {
      if (std::find(places.begin(), places.end(), free) == places.end()) {
        example = " (as " + DriveLetter(loader(), i) + "=" + PlaceWord(free) + ")";
        break;
      }
    }
    return Failure{cli_exit::kUsage,
                   "drive " + DriveLetter(loader(), i) + " is at the " +
                       PlaceOf(loader(), position) + " place" +
                       (named[i] ? "" : " and is not named") +
                       "; the robot library cannot take a drive out of its place, so name a "
                       "place for it" +
                       example};
  }
  return std::nullopt;
}

// Gives words that Apply accepts on the same model, so the example in a refusal can be typed back
// as it stands.
std::string AssignDrivesCommand::PlaceWord(DrivePlace place) const {
  switch (place) {
    case DrivePlace::kTop:
      return SingleBin() ? "robotic" : "top";
    case DrivePlace::kBottom:
      return "bottom";
    case DrivePlace::kNonRobotic:
      break;
  }
  return "none";
}

}  // namespace kestova
