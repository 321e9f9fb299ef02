// The rules of the two colour profile dialogs of an image without a window: converting
// the pixels to another profile (OK only for a profile other than the image's), and
// attaching a profile without touching the pixels (each choice at once and undoable,
// Cancel back to the profile the image had).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Controllers/Dialogs/ODDialogStateSupport.h"

namespace od {

class ODImageDocumentDataBridge;
class ODUndoManaging;

/// One item of a profile pop-up: its title and the profile's path (empty for none).
struct ODProfileChoice {
  std::string title;
  std::string url;
  bool operator==(const ODProfileChoice&) const = default;
};

/// The installed profiles a picture can take: the system's, then the user's.
std::vector<ODProfileChoice> installedProfileChoices();

/// What the dialogs read of the image, so that the rules work without one.
struct ODProfileDocument {
  std::function<std::string(std::string* name)> profileURLWithName;
  std::function<void(const std::string& url)> setProfileURL;
  std::function<bool()> canChangeProfile;
  std::function<void(const std::string& url)> convertToProfile;
  /// Over the image's data bridge.
  static ODProfileDocument of(const std::shared_ptr<ODImageDocumentDataBridge>& data);
};

class ODChangeColorProfileState : public ODDialogState {
 public:
  ODChangeColorProfileState(ODProfileDocument document, std::vector<ODProfileChoice> installed);
  /// The image's profile and its name ("None" without one), the installed profiles, the
  /// item of the image's profile selected.
  void prepareToShow();
  const std::string& sourceProfileName() const { return sourceProfileName_; }
  const std::string& oldColorProfileUrl() const { return oldColorProfileUrl_; }
  const std::vector<ODProfileChoice>& items() const { return items_; }
  int selection() const { return selection_; }
  void setColorProfile(int item);
  /// A profile other than the image's is chosen.
  bool okEnabled() const;
  std::int64_t conversionPriority() const { return conversionPriority_; }
  void setConversionPriority(std::int64_t priority) { conversionPriority_ = priority; }
  /// Stores the priority and converts the image to the chosen profile.
  void performOk();

 private:
  ODProfileDocument document_;
  std::vector<ODProfileChoice> installed_, items_;
  std::string sourceProfileName_, oldColorProfileUrl_;
  int selection_ = -1;
  std::int64_t conversionPriority_ = 1;
};

class ODAssignColorProfileState : public ODDialogState {
 public:
  ODAssignColorProfileState(ODProfileDocument document, std::vector<ODProfileChoice> installed,
                            std::shared_ptr<ODUndoManaging> undoManager);
  /// The image's own item first ("None" without a profile), then, when the image can
  /// change its profile, the installed ones.
  void prepareToShow();
  const std::vector<ODProfileChoice>& items() const { return items_; }
  int selection() const { return selection_; }
  const std::string& oldColorProfileUrl() const { return oldColorProfileUrl_; }
  /// The image takes the item's profile at once; the step is undoable.
  void setColorProfile(int item);
  /// True when the image's profile now differs from the one it had (the caller marks
  /// the document edited).
  bool performOk() const;
  /// The image's first profile back; the steps taken stay undoable.
  void performCancel();
  /// Mode 0 (nothing happens after opening a picture without a profile) or 1 (this
  /// dialog opens).
  static bool shouldDoNothing();
  static void setShouldDoNothing(bool on);

 private:
  ODProfileDocument document_;
  std::vector<ODProfileChoice> installed_, items_;
  std::shared_ptr<ODUndoManaging> undoManager_;
  std::string oldColorProfileUrl_;
  int selection_ = 0;
};

}  // namespace od
