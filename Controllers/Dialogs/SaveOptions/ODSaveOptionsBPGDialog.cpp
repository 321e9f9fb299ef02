/*
 * Builds two save dialogs on the shared base: BPG is a plain list of fields, while PDF adds rules
 * for enabling them and two password fields kept outside that list. In the PDF dialog,
 * prepareToShow loads the passwords, typing updates the members openPassword_ and ownerPassword_,
 * and performOk hands them to the password store and clears them from the option storage. The
 * compression filter and the Protect Content switch decide which PDF controls can be used.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsBPGDialog.h"

#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>

#include "Backend/Formats/PDF/PDFWriter.h"
#include "Platform/Security/ODKeychain.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {

ODSaveOptionsBPGDialog::ODSaveOptionsBPGDialog()
    : ODSaveOptionsDialog(QStringLiteral("ODSaveOptionsBPGDialog"), localizedText("BPG"), optionFields()) {}

std::shared_ptr<ODSaveOptionsBPGDialog> ODSaveOptionsBPGDialog::saveOptionsBPGDialogWithStorage(
    ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODSaveOptionsBPGDialog>(std::move(storage));
}

std::vector<ODSaveOptionField> ODSaveOptionsBPGDialog::optionFields() {
  using K = ODSaveOptionKind;
  // Chroma format is stored as the choice number, so 4:4:4 is kept as 2. The other integers carry
  // the limits given here, such as 8 to 12 for the bit depth.
  return {
      optionField("quantizer", "ODSaveBPGQuantizer", K::integer, "Quantizer:").clampedTo(0, 51),
      optionField("chromaFormat", "ODSaveBPGChromaFormat", K::integer, "Chroma format:")
          .withChoices({{0, "4:2:0"}, {1, "4:2:2"}, {2, "4:4:4"}}),
      optionField("bitDepth", "ODSaveBPGBitDepth", K::integer, "Bit depth:").clampedTo(8, 12),
      optionField("compressionLevel", "ODSaveBPGCompressionLevel", K::integer, "Compression level:").clampedTo(1, 9),
      optionField("losslessMode", "ODSaveBPGLosslessMode", K::boolean, "Lossless"),
      optionField("xmp", "ODSaveBPGXMP", K::boolean, "XMP"),
      optionField("icc", "ODSaveBPGICC", K::boolean, "Color Profile"),
  };
}

// ---- PDF ----

namespace {
// Each key serves both the password store and the option storage, where an older plain password
// may remain. Neither is in optionFields, so passwords need their own handling throughout this
// class.
constexpr const char* kOpenPasswordKey = "ODSavePDFOpenPassword";
constexpr const char* kOwnerPasswordKey = "ODSavePDFOwnerPassword";
}  // namespace

ODSaveOptionsPDFDialog::ODSaveOptionsPDFDialog()
    : ODSaveOptionsDialog(QStringLiteral("ODSaveOptionsPDFDialog"), localizedText("PDF"), optionFields()) {}

std::shared_ptr<ODSaveOptionsPDFDialog> ODSaveOptionsPDFDialog::saveOptionsPDFDialogWithStorage(
    ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODSaveOptionsPDFDialog>(std::move(storage));
}

std::vector<ODSaveOptionField> ODSaveOptionsPDFDialog::optionFields() {
  using K = ODSaveOptionKind;
  // The property names are compared as text in isPropertyEnabled and disabledPropertyReason, so
  // rename them in all places together. The filter numbers matter too: jpegActive tests for 2 and
  // secureAvailable for anything above 0.
  return {
      optionField("compressionFilter", "ODSavePDFCompressionFilter", K::integer, "Writer:")
          .withChoices({{0, "Plain (Cairo)"}, {1, "Lossless (Flate)"}, {2, "JPEG"}}),
      optionField("jpegQuality", "ODSavePDFJpegQuality", K::integer, "JPEG quality:").clampedTo(0, 100),
      optionField("protectContent", "ODSavePDFProtectContent", K::boolean, "Protect Content"),
      optionField("requireOpenPassword", "ODSavePDFRequireOpenPassword", K::boolean, "Require a Password to Open"),
      optionField("allowPrinting", "ODSavePDFAllowPrinting", K::boolean, "Allow Printing"),
      optionField("allowEditing", "ODSavePDFAllowEditing", K::boolean, "Allow Changes"),
      optionField("allowCopying", "ODSavePDFAllowCopying", K::boolean, "Allow Copying"),
  };
}

std::set<std::string> ODSaveOptionsPDFDialog::saveFormatOptionsKeys() {
  std::set<std::string> keys = saveFormatOptionsKeysOf<ODSaveOptionsPDFDialog>();
  // Added by hand because the passwords have no entry in optionFields.
  keys.insert(kOpenPasswordKey);
  keys.insert(kOwnerPasswordKey);
  return keys;
}

void ODSaveOptionsPDFDialog::setOpenPassword(std::string password) {
  openPassword_ = std::move(password);
  // The field is null until the window is built and again after it is destroyed; the member then
  // holds the password alone. Equal text is not set again, which leaves the cursor where the user
  // has it.
  if (openField_ && openField_->text().toStdString() != openPassword_)
    openField_->setText(QString::fromStdString(openPassword_));
}

void ODSaveOptionsPDFDialog::setOwnerPassword(std::string password) {
  ownerPassword_ = std::move(password);
  if (ownerField_ && ownerField_->text().toStdString() != ownerPassword_)
    ownerField_->setText(QString::fromStdString(ownerPassword_));
}

QString ODSaveOptionsPDFDialog::disabledPropertyReason(const std::string& property) const {
  // The advice is given only while protection is available. With filter 0 the Protect Content
  // switch is itself disabled, so the base class supplies the reason instead.
  if (secureAvailable() && (property == "requireOpenPassword" || property == "allowPrinting" ||
                            property == "allowEditing" || property == "allowCopying"))
    return QObject::tr("Turn on Protect Content first");
  return ODSaveOptionsDialog::disabledPropertyReason(property);
}

bool ODSaveOptionsPDFDialog::isPropertyEnabled(const std::string& property) const {
  if (property == "jpegQuality") return jpegActive();
  if (property == "protectContent") return secureAvailable();
  // Both tests are needed, as protectContent can still be on after the filter goes back to 0. With
  // filter 1 and protection on, these four are enabled while the JPEG quality is not.
  if (property == "requireOpenPassword" || property == "allowPrinting" || property == "allowEditing" ||
      property == "allowCopying")
    return secureAvailable() && state().boolean("protectContent");
  return true;
}

void ODSaveOptionsPDFDialog::didBuildWindow(QDialog* window) {
  auto* form = qobject_cast<QFormLayout*>(window->layout() ? window->layout()->findChild<QFormLayout*>() : nullptr);
  // Falls back to a search of the whole window when the top layout holds no form.
  if (!form) form = window->findChild<QFormLayout*>();
  // The window owns the new widgets, and the QPointer members turn null when it deletes them. The
  // fields start empty; prepareToShow fills them.
  openField_ = new QLineEdit(window);
  openField_->setEchoMode(QLineEdit::Password);
  openField_->setAccessibleName(localizedText("Open password"));
  ownerField_ = new QLineEdit(window);
  ownerField_->setEchoMode(QLineEdit::Password);
  ownerField_->setAccessibleName(localizedText("Owner password"));
  // Where the passwords go: the desktop's secret store, or this session's memory only.
  auto* note = new QLabel(ODKeychain::isSecretServiceAvailable()
                              ? localizedText("Passwords are kept in the desktop's secret store; they are never "
                                              "written to the preferences.")
                              : localizedText("No secret store answers: passwords are kept for this session only; "
                                              "they are never written to the preferences."),
                          window);
  note->setAccessibleName(localizedText("Password storage"));
  note->setWordWrap(true);
  if (form) {
    form->addRow(localizedText("Open password:"), openField_);
    form->addRow(localizedText("Owner password:"), ownerField_);
    form->addRow(QString(), note);
  }
  // textEdited fires for typing but not for setText, so the setters can fill the fields without
  // being called back.
  QObject::connect(openField_, &QLineEdit::textEdited, window,
                   [this](const QString& t) { openPassword_ = t.toStdString(); });
  QObject::connect(ownerField_, &QLineEdit::textEdited, window,
                   [this](const QString& t) { ownerPassword_ = t.toStdString(); });
}

void ODSaveOptionsPDFDialog::refreshWidgets() {
  // The base handles the listed fields first; the two password fields are unknown to it and follow
  // here. With protection on and no open password required, the owner field is enabled and the
  // open field names the switch to turn on.
  ODSaveOptionsDialog::refreshWidgets();
  const bool protecting = secureAvailable() && state().boolean("protectContent");
  const QString protectFirst = QObject::tr("Turn on Protect Content first");
  if (openField_)
    validateWithReason(openField_, protecting && state().boolean("requireOpenPassword"),
                       protecting ? QObject::tr("Turn on Require a Password to Open first") : protectFirst);
  if (ownerField_) validateWithReason(ownerField_, protecting, protectFirst);
}

void ODSaveOptionsPDFDialog::prepareToShow() {
  ODSaveOptionsDialog::prepareToShow();
  // The session's passwords; a plain one left in the storage from before is shown and
  // moves out of the storage on OK.
  for (const char* key : {kOpenPasswordKey, kOwnerPasswordKey}) {
    std::string password = pdfSavePassword(key);
    // The password store wins; the option storage is asked only when the store has nothing for
    // that key.
    if (password.empty() && storage()) password = stringOption(*storage(), key);
    key == std::string(kOpenPasswordKey) ? setOpenPassword(password) : setOwnerPassword(password);
  }
  // Run again once the passwords are in place, so the fields match the current protection
  // switches.
  refreshWidgets();
}

void ODSaveOptionsPDFDialog::performOk() {
  // Until this point edits live only in the members. The passwords reach the store before the old
  // copies are removed, so one carried over from the storage is not lost.
  setPDFSavePassword(kOpenPasswordKey, openPassword_);
  setPDFSavePassword(kOwnerPasswordKey, ownerPassword_);
  if (storage()) {
    // Removed before the base class completes the OK, so the storage it works with no longer holds
    // a plain password under either key.
    storage()->removeObjectForKey(kOpenPasswordKey);
    storage()->removeObjectForKey(kOwnerPasswordKey);
  }
  ODSaveOptionsDialog::performOk();
}

}  // namespace od
