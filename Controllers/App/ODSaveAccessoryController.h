// The rules of the save panel's accessory, without the toolkit: which format the panel
// starts with, the file types it allows for a format, what a typed name does to the
// format, web-ready names, the enables of the options, split and check boxes, and the
// save-selection mode. The format chosen is the preference lastSaveFileTypeIndex, which
// the accessory observes together with the format-from-extension and web-name switches;
// the panel's widgets are told through the listener. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsExternalDialog.h"

namespace od {

class ODUserDefaultsBridge;

inline constexpr int kODNativeDocumentFormatIndex = 91;

class ODSaveAccessoryController : public ODSavePanelSettings {
 public:
  struct Listener {
    /// lastSaveFileTypeIndex changed: the allowed types and the pop-up follow.
    std::function<void(int formatType)> formatDidChange;
    /// The pop-up shows every format from now on.
    std::function<void()> showAllFormats;
    /// The name field gets this text.
    std::function<void(const std::string& name)> setNameField;
    /// The name field's text now.
    std::function<std::string()> nameField;
  };

  ODSaveAccessoryController(std::shared_ptr<ODImageDocumentDataBridge> documentData, Listener listener);
  ~ODSaveAccessoryController() override;
  ODSaveAccessoryController(const ODSaveAccessoryController&) = delete;
  ODSaveAccessoryController& operator=(const ODSaveAccessoryController&) = delete;

  /// The initial format and selection mode, then the observers.
  void setupForSavePanel();

  std::shared_ptr<ODImageDocumentDataBridge> documentData() const { return documentData_.lock(); }
  /// The format chosen now (the preference lastSaveFileTypeIndex).
  int formatType() const;
  std::int32_t saveSelectionMode() const { return saveSelectionMode_; }
  /// The user's choice (1: only the selection, 3: the whole picture) is remembered: the
  /// next panel over a selection starts from it.
  void setSaveSelectionMode(std::int32_t mode);
  bool showsAllFormats() const { return showsAllFormats_; }
  const std::string& nameFieldString() const { return nameFieldString_; }

  /// The file types (lower-case extensions) the panel allows for a format: its
  /// extension, then its further ones; empty allows any type.
  static std::vector<std::string> allowedFileTypes(int formatType);
  /// The name without an extension that some save format knows (1 to 4 characters):
  /// the panel adds the chosen format's. Any other dot in a name is part of the name.
  static std::string nameWithoutFormatExtension(const std::string& name);

  /// The pop-up chose a format.
  void formatDidChanged(int formatType);
  /// The pop-up shows every format.
  void showAllFormats();
  /// The name field's text changed: a typed extension of another known format chooses
  /// it while format-from-extension is on (an inactive one shows all formats first).
  void controlTextDidChange(const std::string& name);
  /// The name field as it stands when the user pauses or accepts the name: a text that
  /// changed since it was last looked at is taken as typed (controlTextDidChange). The
  /// field's every keystroke is not: the first letters of a longer extension would pick
  /// another format (".c" on the way to ".cur").
  void nameFieldDidSettle(const std::string& name);
  /// The name the panel saves under: web-ready while the web-name switch is on.
  std::string confirmedName(const std::string& name) const;

  // Derived enables, for the selected pop-up tag or the chosen format.
  static bool enabledOptionsButton(int tag);
  static bool enabledSplitCheck(int tag);
  bool canSaveSelection() const { return formatType() != kODNativeDocumentFormatIndex; }
  bool canMergeProfileIntoImage() const { return canSaveSelection(); }
  bool canSaveAllPages() const { return canSaveSelection(); }

  // The switches of the preferences the check boxes show come from the settings.
  ODImageDocumentDataBridge* settingsDocument() const override { return documentData_.lock().get(); }

 private:
  void setFormatType(int formatType);
  void applyNativeFormatRules(int formatType);
  std::weak_ptr<ODImageDocumentDataBridge> documentData_;
  Listener listener_;
  std::int32_t saveSelectionMode_ = 0;
  bool showsAllFormats_ = false;
  std::string nameFieldString_;
  std::vector<std::uint64_t> observers_;
};

}  // namespace od
