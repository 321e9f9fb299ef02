// One open SANE device and its options, as the settings window and the transfer use
// them. Only the plug-in's own sources include this (and with it SANE's header).
#pragma once

#include <sane/sane.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace od::scanlink {

/// Opens a SANE session (sane_init for the first of the process's sessions, counted by
/// the host's function); false when SANE cannot start.
bool beginSaneSession(const std::function<int(int change)>& sessions);
/// Closes one (sane_exit after the last).
void endSaneSession(const std::function<int(int change)>& sessions);

struct ScanlinkDevice {
  SANE_Handle handle = nullptr;

  explicit ScanlinkDevice(SANE_Handle h) : handle(h) {}
  ~ScanlinkDevice() {
    if (handle) sane_close(handle);
  }
  ScanlinkDevice(const ScanlinkDevice&) = delete;
  ScanlinkDevice& operator=(const ScanlinkDevice&) = delete;

  /// The option's index and descriptor; none when the device has no option of the name.
  std::optional<std::pair<SANE_Int, const SANE_Option_Descriptor*>> option(const std::string& name) const;
  bool isActive(const std::string& name) const;
  /// A string option's value and its choices.
  std::optional<std::string> stringValue(const std::string& name) const;
  std::vector<std::string> stringChoices(const std::string& name) const;
  bool setString(const std::string& name, const std::string& value);
  /// An integer or fixed-point option's value (fixed as a real number), its range or
  /// its list of values.
  std::optional<double> numberValue(const std::string& name) const;
  std::optional<std::pair<double, double>> numberRange(const std::string& name) const;
  std::vector<double> numberChoices(const std::string& name) const;
  bool setNumber(const std::string& name, double value);
  bool setBool(const std::string& name, bool value);
  /// Whether pages come from a document feeder (the source option names one).
  bool feedsDocuments() const;
};

/// The options a device is opened with beyond the window's own: OD_SANE_OPTIONS holds
/// "name=value" pairs split by spaces, for set-ups that need a device to behave in a
/// given way (SANE's test backend reading slowly: "read-delay=yes ...").
void applyOptionOverrides(ScanlinkDevice& device);

}  // namespace od::scanlink
