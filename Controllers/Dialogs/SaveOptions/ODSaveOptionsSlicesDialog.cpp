/*
 * Holds the settings for sliced output and adds a row of three buttons that open the GIF, JPEG and
 * PNG options on top of this dialog. The GIF and JPEG dialogs are given this dialog's storage
 * directly. The PNG dialog cannot take one, so its values are carried over by hand before and
 * after it runs.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsSlicesDialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsGIFDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsJPEGDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsPNGDialog.h"

namespace od {

ODSaveOptionsSlicesDialog::ODSaveOptionsSlicesDialog()
    : ODSaveOptionsDialog(QStringLiteral("ODSaveOptionsSlicesDialog"), localizedText("Slices"), optionFields()) {}

std::shared_ptr<ODSaveOptionsSlicesDialog> ODSaveOptionsSlicesDialog::saveOptionsSlicesDialogWithStorage(
    ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODSaveOptionsSlicesDialog>(std::move(storage));
}

std::vector<ODSaveOptionField> ODSaveOptionsSlicesDialog::optionFields() {
  using K = ODSaveOptionKind;
  // Go by the key where the property name misleads: saveDefImage is the switch for saving only the
  // slice images.
  return {
      optionField("imagesPath", "ODSlicesImagesPathStr", K::string, "Images Folder:"),
      optionField("imagesName", "ODSlicesImagesStr", K::string, "Image Name Prefix:"),
      optionField("bgColor", "ODSlicesBackColorStr", K::string, "Background Color:"),
      optionField("fileFormat", "ODSaveOptionSliceDataFormat", K::integer, "Image Format:")
          .clampedTo(0, 1)
          .withChoices({{0, "GIF or JPEG"}, {1, "PNG"}}),
      optionField("fileCreator", "ODSaveOptionSliceCreator", K::string, "Creator:"),
      optionField("saveDefImage", "ODSaveOptionSaveOnlySliceImages", K::integer, "Save Only Slice Images")
          .asCheckBox(),
      optionField("origFileAsPath", "ODSaveOptionSliceUseFilenameAsPath", K::integer, "Use File Name as Folder")
          .asCheckBox(),
  };
}

void ODSaveOptionsSlicesDialog::didBuildWindow(QDialog* window) {
  auto* row = new QHBoxLayout();
  const auto button = [&](const char* text, void (ODSaveOptionsSlicesDialog::*action)()) {
    auto* b = new QPushButton(localizedText(text), window);
    // The object name is the untranslated text, so a button can be found by it in whatever
    // language the label is shown.
    b->setObjectName(QString::fromUtf8(text));
    // The slot outlives this method, so it captures the member pointer by value; a reference to
    // action would dangle at the first click. With this as context, the connection ends with the
    // dialog object.
    QObject::connect(b, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
    row->addWidget(b);
  };
  button("GIF Options…", &ODSaveOptionsSlicesDialog::setGifOptions);
  button("JPEG Options…", &ODSaveOptionsSlicesDialog::setJpegOptions);
  button("PNG Options…", &ODSaveOptionsSlicesDialog::setPngOptions);
  // The cast gives null for a layout of another type, and the row is then not added.
  if (auto* column = qobject_cast<QVBoxLayout*>(window->layout())) column->addLayout(row);
}

void ODSaveOptionsSlicesDialog::setGifOptions() {
  ODSaveOptionsGIFDialog::saveOptionsGIFDialogWithStorage(storage(), false, true)->runModalForHostWindow(window());
}

void ODSaveOptionsSlicesDialog::setJpegOptions() {
  ODSaveOptionsJPEGDialog::saveOptionsJPEGDialog(nullptr, true, storage(), false)->runModalForHostWindow(window());
}

void ODSaveOptionsSlicesDialog::setPngOptions() {
  // Both load and store below need a storage to refer to.
  if (!storage()) return;
  // The PNG dialog holds only values: moved in from this storage, and back on OK.
  auto png = ODSaveOptionsPNGDialog::saveOptionsPNGDialog();
  png->state().load(*storage());
  // On OK the PNG values are in the storage at once, before this dialog's own OK; on cancel the
  // edited copy is dropped with png.
  if (png->runModalForHostWindow(window())) png->state().store(*storage());
}

}  // namespace od
