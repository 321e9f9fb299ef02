// The TIFF save options (save format 3): compression, byte order, fill order of the fax
// codings, strips, photometric interpretation, premultiplied alpha, the metadata to
// embed and, for batches only, how images are grouped into multi-page files.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"

namespace od {

class ODSaveOptionsTIFFDialog final : public ODSaveOptionsDialog {
 public:
  explicit ODSaveOptionsTIFFDialog(bool global);
  static std::shared_ptr<ODSaveOptionsTIFFDialog> saveOptionsTIFFDialogWithStorage(ODSaveOptionsStorage storage,
                                                                                   bool isGlobal);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys() { return saveFormatOptionsKeysOf<ODSaveOptionsTIFFDialog>(); }
  static void setPropertyDefaultsTo(ODOrderedDictionary& defaults);

  bool global() const { return global_; }
  /// The multi-page group shows only for the global options.
  bool hideFileKindGroup() const { return !global_; }
  QWidget* fileKindGroup() const { return fileKindGroup_; }

  void prepareToShow() override;
  /// The base's; a compression the user changed is marked as chosen, so that its "None"
  /// is honoured where the untouched default keeps a TIFF page's own compression.
  void performOk() override;

 protected:
  QLayout* layoutForProperty(const std::string& property, QLayout* form) override;

 private:
  bool global_;
  std::int64_t shownCompression_ = 0;  // as read when the dialog was shown
  QWidget* fileKindGroup_ = nullptr;
  QLayout* fileKindForm_ = nullptr;
};

}  // namespace od
