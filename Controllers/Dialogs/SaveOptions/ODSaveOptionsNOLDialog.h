// The Nokia operator logo options (save format 50): the country and network codes the
// logo is written for. For one document's save they are the document's own codes; for
// the global options they are the two user defaults new images take theirs from.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"

namespace od {

class ODImageDocumentDataBridge;

class ODSaveOptionsNOLDialog final : public ODSaveOptionsDialog {
 public:
  ODSaveOptionsNOLDialog(const std::shared_ptr<ODImageDocumentDataBridge>& document, bool global);
  static std::shared_ptr<ODSaveOptionsNOLDialog> saveOptionsNOLDialogWithDocumentData(
      const std::shared_ptr<ODImageDocumentDataBridge>& document, bool global, ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys() { return saveFormatOptionsKeysOf<ODSaveOptionsNOLDialog>(); }

  void prepareToShow() override;
  void performOk() override;

 protected:
  bool readsStorage() const override { return false; }

 private:
  std::weak_ptr<ODImageDocumentDataBridge> document_;
  bool global_;
};

}  // namespace od
