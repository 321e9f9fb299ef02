// The colour management settings: matching to the display, the printer profile, the
// default sRGB, uncalibrated-EXIF, RGB and CMYK profiles, what happens to images without
// a profile, the conversion priority and whether invalid profiles are ignored; the
// display's profile name; and, when opened for an image, the image's own profile
// (applied at once, with undo). The rules live in ODColorProfileState.
#pragma once

#include <QComboBox>
#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Utils/KeyValueObserving.h"
#include "Controllers/Windows/ODWindowController.h"
#include "Views/Kit/Drawn/ODPathPopUp.h"

namespace od {

class ODImageDocumentDataBridge;
class ODUndoManaging;

/// One item of a profile menu: a title and the profile's path (none for "None"); a
/// separator has neither.
struct ODProfileMenuItem {
  std::string title;
  std::optional<std::string> url;
  bool separator = false;
};

/// The name of the display's profile: colord's answer on the system bus, else sRGB's.
std::string displayProfileName();

class ODColorProfileState : public ODKeyValueObservable {
 public:
  ODColorProfileState(const std::shared_ptr<ODImageDocumentDataBridge>& data,
                      std::shared_ptr<ODUndoManaging> undoManager);

  bool hasDocumentData() const { return hasDocumentData_; }
  bool useColorSyncMatching() const;
  /// Written at once (the image redraws); Cancel sets it back.
  void setUseColorSyncMatching(bool on);
  std::string displayProfileName() const { return od::displayProfileName(); }

  std::optional<std::string> printerProfileURL;
  std::optional<std::string> sRGBProfileURL, EXIFUncalibratedProfileURL, RGBProfileURL, CMYKProfileURL;
  std::int64_t defaultProfileMode = 0;
  std::int64_t conversionPriority = 1;
  bool ignoreInvalidColorProfiles = false;

  /// Remembers the image's profile and the matching flag, loads the settings and fills
  /// both menus with their selections.
  void prepareToShow();
  const std::vector<ODProfileMenuItem>& colorProfileMenu() const { return colorProfileMenu_; }
  const std::vector<ODProfileMenuItem>& printerProfileMenu() const { return printerProfileMenu_; }
  /// The selected items; -1 for none.
  int colorProfileSelection() const { return colorProfileSelection_; }
  int printerProfileSelection() const { return printerProfileSelection_; }

  /// The image takes the item's profile at once; the old one is registered for undo.
  void setColorProfile(int item);
  void setPrinterProfile(int item);
  /// The open panel of a path pop-up: ".icc" files only, in the "Profiles" folder.
  static std::vector<std::string> allowedProfileTypes() { return {"icc"}; }
  static std::string profilesFolder();
  /// A path pop-up (0 sRGB, 1 uncalibrated EXIF, 2 RGB, 3 CMYK) chose a file.
  void pathPopUpDidChangePath(int popUp, const std::string& path);

  /// Stores the settings; true when the image's profile differs from the remembered one
  /// (the caller marks the document as changed).
  bool performOk();
  /// The matching flag and the image's profile as they were.
  void performCancel();

 private:
  std::weak_ptr<ODImageDocumentDataBridge> data_;
  std::shared_ptr<ODUndoManaging> undoManager_;
  bool hasDocumentData_ = false;
  std::string rememberedProfile_;
  bool rememberedMatching_ = true;
  std::vector<ODProfileMenuItem> colorProfileMenu_, printerProfileMenu_;
  int colorProfileSelection_ = -1, printerProfileSelection_ = -1;
};

class ODEditColorProfileDialog : public ODWindowController {
  Q_OBJECT

 public:
  /// For an image (data and its undo manager) or for the application (both null).
  static std::unique_ptr<ODEditColorProfileDialog> editColorProfileDialogWithDocumentData(
      const std::shared_ptr<ODImageDocumentDataBridge>& data, std::shared_ptr<ODUndoManaging> undoManager);
  ODEditColorProfileDialog(const std::shared_ptr<ODImageDocumentDataBridge>& data,
                           std::shared_ptr<ODUndoManaging> undoManager, QObject* parent = nullptr);
  ~ODEditColorProfileDialog() override;

  ODColorProfileState& state() { return state_; }
  QComboBox* colorProfilePopUp() const { return colorProfilePopUp_; }
  QComboBox* printerProfilePopUp() const { return printerProfilePopUp_; }
  /// The four path pop-ups: sRGB, uncalibrated EXIF, RGB, CMYK.
  ODPathPopUp* sRGBProfilePopUp() const { return pathPopUps_[0]; }
  ODPathPopUp* EXIFUncalibratedProfilePopUp() const { return pathPopUps_[1]; }
  ODPathPopUp* RGBProfilePopUp() const { return pathPopUps_[2]; }
  ODPathPopUp* CMYKProfilePopUp() const { return pathPopUps_[3]; }
  /// Called after OK when the image's profile changed: marks the document as changed.
  std::function<void()> markDocumentChanged;
  /// Where a path pop-up asks for a file; tests replace the panel.
  std::function<std::optional<std::string>(const std::string& folder)> chooseProfilePath;

  void prepareToShow() override;
  void performOk() override;
  void performCancel() override;

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  void refresh();
  ODColorProfileState state_;
  QPointer<QComboBox> colorProfilePopUp_, printerProfilePopUp_, defaultProfileMode_, conversionPriority_;
  QPointer<QCheckBox> useColorSyncMatching_, ignoreInvalid_;
  QPointer<ODPathPopUp> pathPopUps_[4];
  bool refreshing_ = false;
};

}  // namespace od
