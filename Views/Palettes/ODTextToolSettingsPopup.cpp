/*
 * Builds the text and white-point tools' settings pop-ups and ties their controls to the current
 * image's document data. Each control starts disabled with a reason; setDocumentData enables it
 * and shows the image's value, and a user's change is then written straight to that data. Passing
 * null disables the control again. Antialiasing is the exception: it goes through a preference
 * binding and works without an image.
 */
#include "Views/Palettes/ODTextToolSettingsPopup.h"

#include <QGridLayout>
#include <QLabel>

#include "Extensions/Foundation/ODUnavailableAction.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"

namespace od {

namespace {

// The settings act on the front picture's document.
QString noPictureReason() { return QObject::tr("Open a picture first"); }

}  // namespace

// ---- Text -------------------------------------------------------------------------------------

ODTextToolSettingsPopup::ODTextToolSettingsPopup()
    : ODSettingsFieldsPopup(kWindowNibName, QObject::tr("Text Settings")) {
  addBox(QObject::tr("Antialias"), ODSettingBinding{ODSettingBinding::Store::standardDefault, "ODAntialias", 1});
  eraseBackground_ = new QCheckBox(QObject::tr("Erase background"), contentView());
  eraseBackground_->setAccessibleName(eraseBackground_->text());
  validateWithReason(eraseBackground_, false, noPictureReason());  // until the popup has an image
  // The handler reads documentData_ at the time of the click, so one connection serves whichever
  // image is set later. The comparison skips a write that would change nothing.
  QObject::connect(eraseBackground_, &QCheckBox::toggled, eraseBackground_, [this](bool on) {
    if (documentData_ && documentData_->isEraseBackground() != on) documentData_->setEraseBackground(on);
  });
  grid()->addWidget(eraseBackground_, grid()->rowCount(), 0, 1, 2);
  fitToContent();
}

void ODTextToolSettingsPopup::setDocumentData(std::shared_ptr<ODImageDocumentDataBridge> data) {
  documentData_ = std::move(data);
  // setChecked emits toggled when the state changes; blocked, showing another image's value cannot
  // count as an edit.
  const QSignalBlocker quiet(eraseBackground_);
  validateWithReason(eraseBackground_, documentData_ != nullptr, noPictureReason());
  eraseBackground_->setChecked(documentData_ && documentData_->isEraseBackground());
}

ODUserDefaultsBridge* ODTextToolSettingsPopup::userDefaults() const { return ODUserDefaultsBridge::sharedUserDefaults(); }

// ---- White point --------------------------------------------------------------------------------

ODWhitePointToolSettingsPopup::ODWhitePointToolSettingsPopup()
    : ODSettingsFieldsPopup(kWindowNibName, QObject::tr("White Point Settings")) {
  const int row = grid()->rowCount();
  grid()->addWidget(new QLabel(QObject::tr("Picked colour:"), contentView()), row, 0);
  kind_ = new QComboBox(contentView());
  kind_->setAccessibleName(QObject::tr("Picked colour:"));
  kind_->addItems({QObject::tr("becomes white"), QObject::tr("becomes neutral grey")});
  validateWithReason(kind_, false, noPictureReason());  // until the popup has an image
  // activated comes only from a user's choice, unlike currentIndexChanged, so setting the index
  // from code does not reach the document.
  QObject::connect(kind_, &QComboBox::activated, kind_, [this](int index) {
    if (documentData_ && (index == 0 || index == 1)) documentData_->setWhitePointKind(index);
  });
  grid()->addWidget(kind_, row, 1);
  fitToContent();
}

void ODWhitePointToolSettingsPopup::setDocumentData(std::shared_ptr<ODImageDocumentDataBridge> data) {
  documentData_ = std::move(data);
  const QSignalBlocker quiet(kind_);
  validateWithReason(kind_, documentData_ != nullptr, noPictureReason());
  // Only kind 1 selects the grey entry; any other value, or no image, shows the first one.
  kind_->setCurrentIndex(documentData_ && documentData_->whitePointKind() == 1 ? 1 : 0);
}

ODUserDefaultsBridge* ODWhitePointToolSettingsPopup::userDefaults() const {
  return ODUserDefaultsBridge::sharedUserDefaults();
}

}  // namespace od
