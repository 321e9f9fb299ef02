// The per-format save choices of the user, kept in the standard user defaults under
// keys made from the save-format index: whether the format is offered in the format
// menus ("ODSaveFormatActive_<index>") and the extension it writes
// ("ODSaveFormatExtension_<index>", without the dot). The registered defaults hold the
// standard extensions of the indices 1 to 92 and offer 1, 3, 4, 9, 11, 12, 15, 26,
// 69, 73 and 91. The preferences dialog writes into a temporary store of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"

namespace od {

class UserDefaults;

/// What callers see of the save preferences; the shared object answers it.
class ODSavePreferences {
 public:
  virtual ~ODSavePreferences() = default;
  static ODSavePreferences& sharedSavePreferences();

  virtual bool isSaveFileTypeActive(std::int32_t format) const = 0;
  virtual void setSaveFileTypeActive(std::int32_t format, bool active) = 0;
  virtual void setSaveFileTypeActive(std::int32_t format, bool active, ODUserDefaultsStore* temporaryDefaults) = 0;
  virtual std::optional<std::string> saveFileTypeExtensionForFormat(std::int32_t format) const = 0;
  virtual void setSaveFileTypeExtension(const std::string& extension, std::int32_t format) = 0;
  virtual void setSaveFileTypeExtension(const std::string& extension, std::int32_t format,
                                        ODUserDefaultsStore* temporaryDefaults) = 0;
  /// The width and height of the preview image that save and export paths load.
  virtual std::int64_t previewSize() const = 0;
};

class ODSavePreferencesBridge final : public ODSavePreferences {
 public:
  /// The one shared object, made once; it works on the standard user defaults.
  static ODSavePreferencesBridge& sharedSavePreferences();
  ODSavePreferencesBridge(const ODSavePreferencesBridge&) = delete;
  ODSavePreferencesBridge& operator=(const ODSavePreferencesBridge&) = delete;

  static std::string keyForActiveType(std::int32_t format);
  static std::string keyForType(std::int32_t format);

  /// False when nothing is stored or registered for the index.
  bool isSaveFileTypeActive(std::int32_t format) const override;
  void setSaveFileTypeActive(std::int32_t format, bool active) override;
  /// Into the temporary store only; the user defaults stay as they are.
  void setSaveFileTypeActive(std::int32_t format, bool active, ODUserDefaultsStore* temporaryDefaults) override;
  std::optional<std::string> saveFileTypeExtensionForFormat(std::int32_t format) const override;
  void setSaveFileTypeExtension(const std::string& extension, std::int32_t format) override;
  void setSaveFileTypeExtension(const std::string& extension, std::int32_t format,
                                ODUserDefaultsStore* temporaryDefaults) override;
  std::int64_t previewSize() const override { return 1024; }

 private:
  explicit ODSavePreferencesBridge(UserDefaults& defaults) : defaults_(defaults) {}
  UserDefaults& defaults_;
};

}  // namespace od
