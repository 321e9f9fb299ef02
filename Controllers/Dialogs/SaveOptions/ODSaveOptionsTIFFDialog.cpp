/*
 * Describes the TIFF options in one table and adds two things to the shared dialog. The fields for
 * multi-page files are gathered in a group box of their own, which is shown only when the dialog
 * was made for the global options. The compression is remembered when the dialog is prepared and
 * compared on OK, so that a real change by the user leaves a mark in the storage.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsTIFFDialog.h"

#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include "Backend/Formats/TIFFFiles/TIFFWriter.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"

namespace od {

ODSaveOptionsTIFFDialog::ODSaveOptionsTIFFDialog(bool global)
    : ODSaveOptionsDialog(QStringLiteral("ODSaveOptionsTIFFDialog"), localizedText("TIFF"), optionFields()),
      global_(global) {}

std::shared_ptr<ODSaveOptionsTIFFDialog> ODSaveOptionsTIFFDialog::saveOptionsTIFFDialogWithStorage(
    ODSaveOptionsStorage storage, bool isGlobal) {
  // What follows the storage is meant for the constructor, here the global flag.
  return makeSaveOptionsDialog<ODSaveOptionsTIFFDialog>(std::move(storage), isGlobal);
}

std::vector<ODSaveOptionField> ODSaveOptionsTIFFDialog::optionFields() {
  using K = ODSaveOptionKind;
  // Compression numbers start at 1, the other choice lists at 0, so shownCompression_'s initial 0
  // matches no compression. Fill order matters for the CCITT codings, choices 5 and 6.
  // opacifierKind is the alpha setting: 1 means premultiplied.
  return {
      optionField("compression", "ODSaveTIFFCompression", K::integer, "Compression:")
          .withChoices({{1, "None"},
                        {2, "PackBits"},
                        {3, "LZW"},
                        {4, "LZW with Predictor"},
                        {5, "CCITT Modified Huffman (1 Bit)"},
                        {6, "CCITT Group 4 (1 Bit)"},
                        {7, "Deflate (ZIP)"}}),
      optionField("format", "ODSaveTIFFNumberFormat", K::integer, "Byte Order:")
          .withChoices({{0, "Motorola (big-endian)"}, {1, "Intel (little-endian)"}}),
      optionField("fillOrder", "ODSaveTIFFFillOrder", K::integer, "Fill Order (CCITT):")
          .withChoices({{0, "Most significant bit first"}, {1, "Least significant bit first"}}),
      optionField("fileKind", "ODSaveTIFFMultipageKind", K::integer, "Multi-page Files:")
          .withChoices({{0, "One file per image"}, {1, "One file per folder"}, {2, "One file for all images"}}),
      optionField("newFile", "ODSaveTIFFNewFileAfterFolderChangeTIFF", K::boolean,
                  "New file when the source folder changes"),
      optionField("stripeStream", "ODSaveTIFFStripeStream", K::boolean, "Write Strips"),
      optionField("photometric", "ODSaveTIFFPhotometric", K::integer, "Photometric:")
          .withChoices({{0, "Standard"}, {1, "Min-is-white"}, {2, "Min-is-black"}}),
      optionField("embedMetadataIPTC", "ODSaveTIFFEmbedIPTC", K::boolean, "Embed IPTC"),
      optionField("embedMetadataEXIF", "ODSaveTIFFEmbedEXIF", K::boolean, "Embed EXIF"),
      optionField("embedMetadataICC", "ODSaveTIFFEmbedICC", K::boolean, "Embed Color Profile"),
      optionField("embedMetadataOther", "ODSaveTIFFEmbedOther", K::boolean, "Embed Other Resources"),
      optionField("embedMetadataXMP", "ODSaveTIFFEmbedXMP", K::boolean, "Embed XMP"),
      optionField("embedMetadataPaths", "ODSaveTIFFEmbedPaths", K::boolean, "Embed Clipping Paths"),
      optionField("opacifierKind", "ODTIFFPremultiplied", K::integer, "Alpha Channel:")
          .withChoices({{0, "Unassociated"}, {1, "Premultiplied"}}),
      optionField("embedMetadataOrientation", "ODSaveTIFFEmbedOrientation", K::boolean, "Write Orientation"),
      optionField("embedMetadataSoftware", "ODSaveTIFFEmbedSoftware", K::boolean, "Write Software"),
      optionField("embedMetadataArtist", "ODSaveTIFFEmbedArtist", K::boolean, "Write Artist"),
      optionField("embedMetadataDateTime", "ODSaveTIFFEmbedDateTime", K::boolean, "Write Date and Time"),
      optionField("embedMetadataNameAsDescription", "ODSaveTIFFEmbedNameAsDescription", K::boolean,
                  "Write the File Name as Description"),
  };
}

void ODSaveOptionsTIFFDialog::setPropertyDefaultsTo(ODOrderedDictionary& defaults) {
  addSaveOptionDialogDefaults(defaults, "TIFF");
}

// Chooses the layout that takes a property's control. fileKind and newFile go to the group's inner
// form, all others stay in the form passed in.
QLayout* ODSaveOptionsTIFFDialog::layoutForProperty(const std::string& property, QLayout* form) {
  if (property != "fileKind" && property != "newFile") return form;
  // Whichever of the two properties comes first creates the group; the second finds it and joins
  // the same form. The group therefore sits in the outer form at the place of the first one.
  if (!fileKindGroup_) {
    // Needs a form already installed on a widget, as that widget becomes the group's parent and
    // owner.
    QWidget* window = form->parentWidget();
    fileKindGroup_ = new QGroupBox(localizedText("Batch"), window);
    fileKindForm_ = new QFormLayout(fileKindGroup_);
    if (auto* f = qobject_cast<QFormLayout*>(form)) f->addRow(fileKindGroup_);
  }
  return fileKindForm_;
}

void ODSaveOptionsTIFFDialog::prepareToShow() {
  ODSaveOptionsDialog::prepareToShow();
  // Taken after the base call, which brings the state up to date for this showing; taken earlier,
  // it would hold an old value and performOk would see a change the user never made.
  shownCompression_ = state().integer("compression");
  // Hiding the group hides both controls at once. The group is null until a control for one of
  // them has been laid out.
  if (fileKindGroup_) fileKindGroup_->setVisible(!hideFileKindGroup());
}

void ODSaveOptionsTIFFDialog::performOk() {
  // Only the end result counts: shown with 3 and left at 1 sets the mark, while 1 changed to 3 and
  // back to 1 does not. The mark is only ever set here, never cleared, so an OK without a change
  // leaves an earlier one in place.
  if (storage() && state().integer("compression") != shownCompression_)
    storage()->setBool(true, kTIFFCompressionChosenKey);
  ODSaveOptionsDialog::performOk();
}

}  // namespace od
