/*
 * Turns what the host shows about an unreachable loader into one sentence for the user that ends
 * in a single next step. ReadHostAccessFacts gathers the facts from the group database, the node
 * and sysfs, NextAccessStep picks a step from them, and the two story functions put that step's
 * text behind the device's name. Nothing is kept between calls, so each reading shows the host as
 * it is then.
 */
#include "usb/linux/LoaderAccess.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "platform/WideText.h"

namespace kestova {
namespace {

// The group the loader's udev rule gives its nodes to.
constexpr char kLoaderGroup[] = "lp";
constexpr char kPrinterDriver[] = "usblp";

constexpr wchar_t kOnUsb[] = L"the loader is on USB ";
constexpr wchar_t kRefusedMiddle[] = L", but no driver holds it and this user may not open it (";
constexpr wchar_t kRefusedEnd[] = L"): ";
constexpr wchar_t kNoPathMiddle[] =
    L", but no driver holds it and its usbfs node cannot be used here: ";
constexpr wchar_t kHeldMiddle[] = L", held by the driver '";
constexpr wchar_t kHeldEnd[] = L"', through which this tool cannot reach it: ";

constexpr wchar_t kJoinLpGroupStep[] =
    L"add this user to the lp group (sudo usermod -aG lp USER), then log in again";
constexpr wchar_t kLoadPrinterDriverStep[] =
    L"load the printer driver (sudo modprobe usblp), which then takes the loader";
constexpr wchar_t kReplugStep[] =
    L"unplug the loader and plug it in again, so that the printer driver takes it and the "
    L"loader's udev rule (60-kestova-utilities.rules) gives its nodes to the lp group and the "
    L"user at the seat";

std::wstring StepText(AccessStep step) {
  switch (step) {
    case AccessStep::kJoinLpGroup:
      return kJoinLpGroupStep;
    case AccessStep::kLoadPrinterDriver:
      return kLoadPrinterDriverStep;
    case AccessStep::kReplug:
      break;
  }
  return kReplugStep;
}

bool InGroup(gid_t group) {
  if (::getegid() == group) return true;
  // A size of 0 only asks for the number of supplementary groups. They need not include the
  // effective group, hence the separate test above.
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = ::getgroups(count, groups.data());
  if (got < 0) return false;
  // The second call may return fewer groups than were counted; without the cut, leftover zeros
  // would pass for group 0.
  groups.resize(static_cast<std::size_t>(got));
  return std::find(groups.begin(), groups.end(), group) != groups.end();
}

}  // namespace

AccessStep NextAccessStep(const HostAccessFacts& facts) {
  // The order matters: with the node in lp and the user outside it, joining comes first even if
  // usblp is not loaded.
  if (facts.node_in_lp_group && !facts.user_in_lp_group) return AccessStep::kJoinLpGroup;
  if (!facts.printer_driver_loaded) return AccessStep::kLoadPrinterDriver;
  return AccessStep::kReplug;
}

HostAccessFacts ReadHostAccessFacts(const std::filesystem::path& sysfs,
                                    const std::filesystem::path& node) {
  HostAccessFacts facts;
  const group* lp = ::getgrnam(kLoaderGroup);
  struct stat status {};
  // Without an lp group on the host both group facts stay false, so kJoinLpGroup is never the
  // step.
  if (lp != nullptr) {
    facts.node_in_lp_group = ::stat(node.c_str(), &status) == 0 && status.st_gid == lp->gr_gid;
    facts.user_in_lp_group = InGroup(lp->gr_gid);
  }
  std::error_code error;
  // With the error code given, a failed lookup does not throw and counts as not loaded.
  facts.printer_driver_loaded = std::filesystem::exists(sysfs / "module" / kPrinterDriver, error);
  return facts;
}

std::wstring RefusedLoaderStory(const std::string& device_name, const std::filesystem::path& node,
                                AccessStep step) {
  return kOnUsb + FromUtf8(device_name) + kRefusedMiddle + node.wstring() + kRefusedEnd +
         StepText(step);
}

std::wstring UnreachableLoaderStory(const UsbDeviceFacts& device, AccessStep step) {
  const UsbDeviceFacts::Interface* printer = device.PrinterInterface();
  const std::string driver = printer != nullptr ? printer->driver : std::string();
  if (driver.empty()) return kOnUsb + FromUtf8(device.name) + kNoPathMiddle + StepText(step);
  // A held device gets the replug step whatever `step` says.
  return kOnUsb + FromUtf8(device.name) + kHeldMiddle + FromUtf8(driver) + kHeldEnd +
         StepText(AccessStep::kReplug);
}

}  // namespace kestova
