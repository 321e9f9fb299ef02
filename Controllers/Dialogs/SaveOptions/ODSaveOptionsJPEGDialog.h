// The JPEG save options (save formats 11 and 87): quality, encoding (baseline,
// progressive or lossless), chroma subsampling, the metadata to embed, a special mode
// that makes the file reach a target size, and for a document the exact size of the
// file the save would write. The encoding options and metadata switches are written as
// they change (the estimate reads them) and put back on Cancel.
#pragma once

#include <QPointer>
#include <QToolButton>

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsLiveDialog.h"


namespace od {

class ODSaveOptionsJPEGDialog final : public ODSaveOptionsLiveDialog {
 public:
  ODSaveOptionsJPEGDialog(const std::shared_ptr<ODImageDocumentDataBridge>& document, bool global, bool isSelected);
  static std::shared_ptr<ODSaveOptionsJPEGDialog> saveOptionsJPEGDialog(
      const std::shared_ptr<ODImageDocumentDataBridge>& document, bool global, ODSaveOptionsStorage storage,
      bool isSelected);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys();
  /// The 26 defaults, and the lossless crop's copy switch (0).
  static void setPropertyDefaultsTo(ODOrderedDictionary& defaults);

  void setQuality(std::int64_t quality) { state().setInteger("quality", quality); }
  void setLibrary(std::int64_t library) { state().setInteger("library", library); }
  void setSpecialFileSize(std::int64_t mode) { state().setInteger("specialFileSize", mode); }
  bool qualityAvailable() const { return state().integer("library") != 2; }
  bool enabledShowPreview() const { return state().integer("specialFileSize") == 0 && !global(); }
  bool enabledCalcFileSize() const { return enabledShowPreview(); }
  bool enabledIPTC() const;
  bool enabledComments() const;
  bool enabledExif() const;
  bool enabledIccProfile() const;
  bool enabledEmbedSrgb() const { return enabledIccProfile(); }
  bool enabledXmp() const;
  bool enabledDcfCompatible() const { return state().integer("exifPreview") != 0; }

  void prepareToShow() override;
  void performOk() override;

  // The three disclosure groups (metadata, EXIF, special file size): open (true) shows
  // the group's options and grows the window downwards by their height, close hides
  // them and shrinks it. Before the EXIF or the special group opens where the grown
  // window would pass the bottom of the screen, the other of the two closes first.
  void metadataOptionsToggle(bool open);
  void EXIFOptionsToggle(bool open);
  void specialOptionsToggle(bool open);
  QWidget* metadataOptionsView() const { return metadata_.options; }
  QWidget* EXIFOptionsView() const { return exif_.options; }
  QWidget* specialOptionsView() const { return special_.options; }
  QToolButton* EXIFOptionsDisclosure() const { return exif_.disclosure; }
  QToolButton* specialOptionsDisclosure() const { return special_.disclosure; }

 protected:
  std::vector<std::string> liveProperties() const override;
  std::int64_t estimate(ODImageDocumentDataBridge& document) override;
  CGImageRef copyPreviewForContext(CGContextRef square) override;
  /// Only the quality, the encoding, the subsampling and the DCF switch change the
  /// square's pixels; the metadata switches change the size only.
  bool changesPreview(const std::string& property) const override;
  bool isPropertyEnabled(const std::string& property) const override;
  void optionChanged(const std::string& property) override;
  QLayout* layoutForProperty(const std::string& property, QLayout* form) override;

 private:
  struct Group {
    QPointer<QToolButton> disclosure;
    QPointer<QWidget> options;
    QLayout* rows = nullptr;
  };
  /// The group a property's row goes into; null for the rows of the main form.
  Group* groupOfProperty(const std::string& property);
  void makeGroup(Group& group, const char* title, QLayout* column);
  void toggleGroup(Group& group, bool open);

  Group metadata_, exif_, special_;
};

}  // namespace od
