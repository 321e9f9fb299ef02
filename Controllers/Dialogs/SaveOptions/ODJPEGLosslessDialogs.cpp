/*
 * Defines two option dialogs for JPEG work: one chooses which metadata a lossless crop keeps, the
 * other asks how to rotate. Both describe their controls as fields handed to the shared base
 * dialog. The cropping dialog adds rules for which boxes are enabled, drawn from the document. The
 * rotation dialog exchanges its choice with the current parameter record around the base's own
 * show and OK steps.
 */
#include "Controllers/Dialogs/SaveOptions/ODJPEGLosslessDialogs.h"

#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"

namespace od {

ODSaveOptionsJPEGLosslessCroppingDialog::ODSaveOptionsJPEGLosslessCroppingDialog(
    const std::shared_ptr<ODImageDocumentDataBridge>& document)
    : ODSaveOptionsDialog(QStringLiteral("ODSaveOptionsJPEGLosslessCroppingDialog"),
                          localizedText("JPEG Lossless Cropping"), optionFields()),
      document_(document) {}

std::shared_ptr<ODSaveOptionsJPEGLosslessCroppingDialog>
ODSaveOptionsJPEGLosslessCroppingDialog::saveOptionsJPEGLosslessCroppingDialogWith(
    const std::shared_ptr<ODImageDocumentDataBridge>& document, ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODSaveOptionsJPEGLosslessCroppingDialog>(std::move(storage), document);
}

// The order OK writes them; the copy switch is read last and written last.
std::vector<ODSaveOptionField> ODSaveOptionsJPEGLosslessCroppingDialog::optionFields() {
  // The options are stored as integers though they are shown as check boxes.
  const auto box = [](const char* property, const char* key, const char* label) {
    return optionField(property, key, ODSaveOptionKind::integer, label).asCheckBox();
  };
  return {
      box("iptc", "ODSaveOptionJPEGEmbed_IPTC", "IPTC"),
      box("comments", "ODSaveOptionJPEGEmbed_Comment", "Comments"),
      box("exif", "ODSaveOptionJPEGEmbed_EXIF", "EXIF"),
      box("iccProfile", "ODSaveOptionJPEGEmbed_ICC", "Color Profile"),
      box("sRGBProfile", "ODSaveOptionJPEGDontExportsRGB", "Not for sRGB"),
      box("exifPreview", "ODSaveOptionJPEGEmbed_EXIF_Preview", "EXIF Thumbnail"),
      box("exifMakeNote", "ODSaveOptionJPEGEXIF_SaveMakerNote", "Maker Note"),
      box("exifUserComment", "ODSaveOptionJPEGEXIF_SaveUserComment", "User Comment"),
      box("xmp", "ODSaveOptionJPEGEmbed_XMP", "XMP"),
      box("metadata", "ODSaveOptionJPEGLossLessCropCopyMetadata", "Copy Metadata"),
  };
}

bool ODSaveOptionsJPEGLosslessCroppingDialog::enabledIPTC() const {
  // The document is held weakly, so it may be gone by now. The lock keeps it alive for the test
  // below, and a vanished document disables the box. The four methods after this one work the same
  // way.
  const auto d = document_.lock();
  return copying() && d && d->iptcPtr();
}
bool ODSaveOptionsJPEGLosslessCroppingDialog::enabledComments() const {
  const auto d = document_.lock();
  return copying() && d && d->commentPtr();
}
bool ODSaveOptionsJPEGLosslessCroppingDialog::enabledEXIF() const {
  const auto d = document_.lock();
  return copying() && d && d->exifDataPtr();
}
bool ODSaveOptionsJPEGLosslessCroppingDialog::enabledICCProfile() const {
  const auto d = document_.lock();
  return copying() && d && d->profileValid();
}
bool ODSaveOptionsJPEGLosslessCroppingDialog::enabledXMP() const {
  const auto d = document_.lock();
  return copying() && d && d->xmpHdl();
}

// The names must match the property names in optionFields exactly, because an unknown name falls
// through to true. "metadata" has no line here and so is always enabled.
bool ODSaveOptionsJPEGLosslessCroppingDialog::isPropertyEnabled(const std::string& property) const {
  if (property == "iptc") return enabledIPTC();
  if (property == "comments") return enabledComments();
  if (property == "exif") return enabledEXIF();
  if (property == "exifPreview") return enabledEXIFPreview();
  if (property == "exifMakeNote") return enambledEXIFMakeNote();
  if (property == "exifUserComment") return enabledEXIFUserComment();
  if (property == "iccProfile") return enabledICCProfile();
  if (property == "sRGBProfile") return enabledSRGBProfile();
  if (property == "xmp") return enabledXMP();
  return true;
}

ODPrepareJPEGRotationDialog::ODPrepareJPEGRotationDialog()
    : ODSaveOptionsDialog(
          QStringLiteral("ODPrepareJPEGRotationDialog"), localizedText("JPEG Rotation"),
          {optionField("rotateOptions", "browserJPEGRotationKind", ODSaveOptionKind::integer, "Rotate:")
               .withChoices({{0, "Lossless (Edge Pixels May Be Lost)"}, {1, "Decode, Rotate and Save Again"}}),
           optionField("isApplayForAll", "", ODSaveOptionKind::boolean, "Apply to All")}) {}

std::shared_ptr<ODPrepareJPEGRotationDialog> ODPrepareJPEGRotationDialog::prepareJPEGRotationDialog() {
  return std::make_shared<ODPrepareJPEGRotationDialog>();
}

void ODPrepareJPEGRotationDialog::prepareToShow() {
  ODSaveOptionsDialog::prepareToShow();
  // Runs after the base has prepared, so the record's value is the one that stands. Without a
  // record the base's value remains.
  if (T_ParameterRec* p = currentParameterRecord()) setRotateOptions(p->browserJPEGRotationKind);
}

void ODPrepareJPEGRotationDialog::performOk() {
  // The choice goes to the record before the base finishes OK. Without a record this step is
  // skipped and the base still runs.
  if (T_ParameterRec* p = currentParameterRecord()) p->browserJPEGRotationKind = rotateOptions();
  ODSaveOptionsDialog::performOk();
}

int ODPrepareJPEGRotationDialog::askForRotation() {
  const auto dialog = prepareJPEGRotationDialog();
  // Returns 2 when the modal run answers false, 3 when the choice applies to all and 1 otherwise.
  // The code does not say which kind of rotation was chosen; performOk puts that in the parameter
  // record.
  if (!dialog->runModalForHostWindow(nullptr)) return 2;
  return dialog->isApplayForAll() ? 3 : 1;
}

}  // namespace od
