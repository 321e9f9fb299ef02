/*
 * Edits two integer codes whose home depends on the global flag: the options storage when it is
 * set, otherwise the image document. prepareToShow copies the codes into the dialog state and
 * performOk writes them back to the same place. The document is held weakly, so if it has gone by
 * then, both steps skip it.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsNOLDialog.h"

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"

namespace od {

ODSaveOptionsNOLDialog::ODSaveOptionsNOLDialog(const std::shared_ptr<ODImageDocumentDataBridge>& document, bool global)
    : ODSaveOptionsDialog(QStringLiteral("ODSaveOptionsNOLDialog"), localizedText("Nokia Operator Logo"),
                          optionFields()),
      document_(document),
      global_(global) {}

std::shared_ptr<ODSaveOptionsNOLDialog> ODSaveOptionsNOLDialog::saveOptionsNOLDialogWithDocumentData(
    const std::shared_ptr<ODImageDocumentDataBridge>& document, bool global, ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODSaveOptionsNOLDialog>(std::move(storage), document, global);
}

std::vector<ODSaveOptionField> ODSaveOptionsNOLDialog::optionFields() {
  // Read network first, then country.
  return {
      optionField("networkID", "ODSaveOptionNetworkIDMNC", ODSaveOptionKind::integer, "Network Code (MNC):"),
      optionField("countryID", "ODSaveOptionCountryIDMCC", ODSaveOptionKind::integer, "Country Code (MCC):"),
  };
}

void ODSaveOptionsNOLDialog::prepareToShow() {
  ODSaveOptionsDialog::prepareToShow();
  if (global_) {
    // This class's readsStorage returns false, so the load is requested here, and only in global
    // mode.
    if (storage()) state().load(*storage());
  } else if (auto document = document_.lock()) {
    state().setInteger("networkID", document->networkIDMNCDoc());
    state().setInteger("countryID", document->countryIDMCCDoc());
  }
  // The state was filled after the base class prepared the dialog, so the widgets are refreshed
  // last to show the codes.
  refreshWidgets();
}

void ODSaveOptionsNOLDialog::performOk() {
  if (global_) {
    if (storage()) {
      state().storeField(*state().field("countryID"), *storage());
      state().storeField(*state().field("networkID"), *storage());
    }
  } else if (auto document = document_.lock()) {
    document->setNetworkIDMNCDoc(state().integer("networkID"));
    document->setCountryIDMCCDoc(state().integer("countryID"));
  }
  ODSaveOptionsDialog::performOk();
}

}  // namespace od
