// The Photoshop save options (save format 12): compression, the metadata to embed and the layers. It holds only the
// values: the dispatcher moves them from and to the options storage.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"

namespace od {

class ODSaveOptionsPSDDialog final : public ODSaveOptionsDialog {
 public:
  ODSaveOptionsPSDDialog();
  static std::shared_ptr<ODSaveOptionsPSDDialog> saveOptionsPSDDialog();
  static std::vector<ODSaveOptionField> optionFields();

 protected:
  bool readsStorage() const override { return false; }
};

}  // namespace od
