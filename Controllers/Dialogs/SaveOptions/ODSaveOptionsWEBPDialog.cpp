/*
 * Runs the WebP options on top of the live dialog, which can show a preview and an estimated file
 * size. Opening copies the stored values into the state, and OK writes the switches back before
 * the base takes over. The estimate and the preview are both worked out from the storage, not from
 * the state. Some controls depend on others: lossless rules out quality, and the single metadata
 * kinds need metadata switched on.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsWEBPDialog.h"

#include <algorithm>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Effects/Entries/ODEffectsBridge.h"

namespace od {

ODSaveOptionsWEBPDialog::ODSaveOptionsWEBPDialog(const std::shared_ptr<ODImageDocumentDataBridge>& document,
                                                 bool global, bool isSelected)
    : ODSaveOptionsLiveDialog(QStringLiteral("ODSaveOptionsWEBPDialog"), localizedText("WebP"), optionFields(),
                              document, global, isSelected) {}

std::shared_ptr<ODSaveOptionsWEBPDialog> ODSaveOptionsWEBPDialog::saveOptionsWEBPDialog(
    const std::shared_ptr<ODImageDocumentDataBridge>& document, bool global, ODSaveOptionsStorage storage,
    bool isSelected) {
  return makeSaveOptionsDialog<ODSaveOptionsWEBPDialog>(std::move(storage), document, global, isSelected);
}

std::vector<ODSaveOptionField> ODSaveOptionsWEBPDialog::optionFields() {
  using K = ODSaveOptionKind;
  // showPreview and calcFileSize are kept under keys named for JPEG 2000, so a change here also
  // reaches whatever else reads those keys.
  return {
      optionField("quality", "ODSaveOptionWebpQuality", K::integer, "Quality:").clampedTo(0, 100),
      optionField("losslessCodec", "ODWEBPLossless", K::boolean, "Lossless"),
      optionField("storeMetadata", "ODWEBPStoreMetadata", K::boolean, "Store Metadata"),
      optionField("storeICC", "ODWEBPStoreICC", K::boolean, "Color Profile"),
      optionField("storeXMP", "ODWEBPStoreXMP", K::boolean, "XMP"),
      optionField("storeEXIF", "ODWEBPStoreEXIF", K::boolean, "EXIF"),
      optionField("showPreview", "ODSaveOptionJPEG2000Preview", K::integer, "Show Preview").asCheckBox(),
      optionField("calcFileSize", "ODSaveOptionJPEG2000Size", K::integer, "Calculate File Size").asCheckBox(),
  };
}

// These are the settings that shape the written file; the preview and file size switches only
// affect the dialog and are left out.
std::vector<std::string> ODSaveOptionsWEBPDialog::liveProperties() const {
  return {"quality", "losslessCodec", "storeMetadata", "storeICC", "storeXMP", "storeEXIF"};
}

std::int64_t ODSaveOptionsWEBPDialog::estimate(ODImageDocumentDataBridge& document) {
  return document.getWEBPNewSizeDoc(isSelected(), global(), storage().get());
}

CGImageRef ODSaveOptionsWEBPDialog::copyPreviewForContext(CGContextRef square) {
  // Fetched once and held, so that the check and the use see the same document; without one there
  // is no preview.
  const auto doc = document();
  return doc ? ODEffectsBridge::copyWEBPPrevieForContext(square, doc->docData().get(), storage().get()) : nullptr;
}

// Does not look at the state, so the text fits only a property that isPropertyEnabled has refused.
// Keep the property names in both methods the same.
QString ODSaveOptionsWEBPDialog::disabledPropertyReason(const std::string& property) const {
  if (property == "quality") return QObject::tr("Turn off Lossless first");
  if (property == "storeICC" || property == "storeXMP" || property == "storeEXIF")
    return QObject::tr("Turn on Store Metadata first");
  return ODSaveOptionsLiveDialog::disabledPropertyReason(property);
}

// A disabled control keeps its value: with storeMetadata off, storeXMP can still be true in the
// state, and performOk stores it as such.
bool ODSaveOptionsWEBPDialog::isPropertyEnabled(const std::string& property) const {
  if (property == "quality") return !state().boolean("losslessCodec");
  if (property == "storeICC" || property == "storeXMP" || property == "storeEXIF")
    return state().boolean("storeMetadata");
  return ODSaveOptionsLiveDialog::isPropertyEnabled(property);
}

void ODSaveOptionsWEBPDialog::prepareToShow() {
  // Raised before the first value moves, so that filling in the dialog does not set off previews
  // of half-loaded settings.
  disablePreviewGeneration = true;
  ODSaveOptionsLiveDialog::prepareToShow();
  // Without a storage the values stay as the base left them. Each name in the list must be a
  // property in optionFields, because the field found is dereferenced at once.
  if (const ODUserDefaultsStore* s = storage().get()) {
    for (const char* p : {"losslessCodec", "storeMetadata", "storeICC", "storeXMP", "storeEXIF"})
      state().setBoolean(p, s->boolForKey(state().field(p)->key));
    state().setInteger("showPreview", s->integerForKey("ODSaveOptionJPEG2000Preview"));
    // Read in global mode too, so that OK there keeps the switch as it was.
    state().setInteger("calcFileSize", s->integerForKey("ODSaveOptionJPEG2000Size"));
    // Goes through setQuality, not the state directly, with the stored number held to 0..100: 250
    // becomes 100, -5 becomes 0.
    setQuality(std::clamp<std::int64_t>(s->integerForKey("ODSaveOptionWebpQuality"), 0, 100));
  }
  takeOriginalSize();
  // Last, when all values are in place.
  finishOpening();
}

void ODSaveOptionsWEBPDialog::performOk() {
  // quality is not in this list; the loop writes only the switches, disabled ones included.
  // Without a storage it is skipped and the base still runs.
  if (ODUserDefaultsStore* s = storage().get())
    for (const char* p :
         {"calcFileSize", "showPreview", "losslessCodec", "storeMetadata", "storeICC", "storeXMP", "storeEXIF"})
      state().storeField(*state().field(p), *s);
  ODSaveOptionsLiveDialog::performOk();
}

}  // namespace od
