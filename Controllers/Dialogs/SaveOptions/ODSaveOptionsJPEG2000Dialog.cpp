/*
 * Lets the user choose between lossless, a quality and a maximum size, and keeps the storage in
 * step so that the estimate and the preview, which are given the storage, see the current choice.
 * prepareToShow fills the fields, optionChanged passes on the changes that count, and performOk
 * stores the rest. The quality has two homes: the document for a single save, the storage for the
 * global options.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsJPEG2000Dialog.h"

#include <algorithm>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Effects/Entries/ODEffectsBridge.h"

namespace od {

ODSaveOptionsJPEG2000Dialog::ODSaveOptionsJPEG2000Dialog(const std::shared_ptr<ODImageDocumentDataBridge>& document,
                                                         bool global, bool isSelected)
    : ODSaveOptionsLiveDialog(QStringLiteral("ODSaveOptionsJPEG2000Dialog"), localizedText("JPEG 2000"),
                              optionFields(), document, global, isSelected) {}

std::shared_ptr<ODSaveOptionsJPEG2000Dialog> ODSaveOptionsJPEG2000Dialog::saveOptionsJPEG2000Dialog(
    const std::shared_ptr<ODImageDocumentDataBridge>& document, bool global, ODSaveOptionsStorage storage,
    bool isSelected) {
  return makeSaveOptionsDialog<ODSaveOptionsJPEG2000Dialog>(std::move(storage), document, global, isSelected);
}

std::vector<ODSaveOptionField> ODSaveOptionsJPEG2000Dialog::optionFields() {
  using K = ODSaveOptionKind;
  // The field is built apart from the list because radios is set on the finished field.
  auto kind = optionField("saveKind", "ODSaveOptionJPEG2000SaveKind", K::integer, "Compression:")
                  .withChoices({{0, "Lossless"}, {1, "Quality"}, {2, "Maximum File Size"}});
  kind.radios = true;
  return {
      kind,
      optionField("quality", "ODSaveOptionJPEG2000Quality", K::integer, "Quality:").clampedTo(0, 100),
      optionField("maxFileSize", "ODSaveOptionJPEG2000MaxFileSize", K::integer, "Maximum Size (KB):")
          .clampedTo(10, 2048),
      optionField("embedXMP", "ODSaveOptionJPEG2000EmbedXMP", K::boolean, "Embed XMP"),
      optionField("embedIPTC", "ODSaveOptionJPEG2000EmbedIPTC", K::boolean, "Embed IPTC"),
      optionField("embedICC", "ODSaveOptionJPEG2000EmbedICC", K::boolean, "Embed Color Profile"),
      optionField("showPreview", "ODSaveOptionJPEG2000Preview", K::integer, "Show Preview").asCheckBox(),
      optionField("calcFileSize", "ODSaveOptionJPEG2000Size", K::integer, "Calculate File Size").asCheckBox(),
      optionField("askBeforeSave", "ODJPEG2000AskBeforeSaving", K::boolean, "Show Options Before Saving"),
  };
}

// The preview and size check boxes and askBeforeSave are left out; they reach the storage in
// performOk.
std::vector<std::string> ODSaveOptionsJPEG2000Dialog::liveProperties() const {
  return {"saveKind", "quality", "maxFileSize", "embedXMP", "embedIPTC", "embedICC"};
}

std::int64_t ODSaveOptionsJPEG2000Dialog::estimate(ODImageDocumentDataBridge& document) {
  return document.getJPEG2000NewSizeDoc(isSelected(), global(), storage().get());
}

CGImageRef ODSaveOptionsJPEG2000Dialog::copyPreviewForContext(CGContextRef square) {
  const auto doc = document();
  return doc ? ODEffectsBridge::copyJPEG2000PrevieForContext(square, doc->docData().get(), storage().get()) : nullptr;
}

// In the lossless kind both number fields are disabled; otherwise at most one of them is enabled.
bool ODSaveOptionsJPEG2000Dialog::isPropertyEnabled(const std::string& property) const {
  if (property == "quality") return isQualityKind();
  if (property == "maxFileSize") return isMaxFileSizeKind();
  return ODSaveOptionsLiveDialog::isPropertyEnabled(property);
}

void ODSaveOptionsJPEG2000Dialog::optionChanged(const std::string& property) {
  // The quality counts only in kind 1, the maximum size only in kind 2.
  const bool counts = property == "saveKind" || (property == "quality" && isQualityKind()) ||
                      (property == "maxFileSize" && isMaxFileSizeKind());
  if (counts) {
    // The storage must be written first, since the preview and the size are computed from it.
    optionsToGlobal();
    reloadAfterPreview();
    invalidateOutputFileSize();
  } else if (property == "calcFileSize") {
    invalidateOutputFileSize();
  } else if (property == "showPreview") {
    reloadPreviews();
  }
}

void ODSaveOptionsJPEG2000Dialog::prepareToShow() {
  // The flag goes up before the base class or the code below touches a field.
  disablePreviewGeneration = true;
  ODSaveOptionsLiveDialog::prepareToShow();
  const ODUserDefaultsStore* s = storage().get();
  if (s) {
    state().setInteger("showPreview", s->integerForKey("ODSaveOptionJPEG2000Preview"));
    setSaveKind(s->integerForKey("ODSaveOptionJPEG2000SaveKind"));
    state().setBoolean("askBeforeSave", s->boolForKey("ODJPEG2000AskBeforeSaving"));
    for (const char* p : {"embedXMP", "embedIPTC", "embedICC"})
      state().setBoolean(p, s->boolForKey(state().field(p)->key));
    // The switch is read in global mode too, so that OK there keeps it as it was.
    state().setInteger("calcFileSize", s->integerForKey("ODSaveOptionJPEG2000Size"));
  }
  const auto doc = document();
  // The global options, or a dialog without a document, read the stored quality, or 0 when there
  // is no storage. Otherwise the document's own quality is used. The result is clamped, so 130 is
  // shown as 100.
  const std::int64_t quality =
      global() || !doc ? (s ? s->integerForKey("ODSaveOptionJPEG2000Quality") : 0) : doc->jpeg2000QualityDoc();
  setQuality(std::clamp<std::int64_t>(quality, 0, 100));
  // Without a storage the size falls back to 10, the lower bound of its field.
  setMaxFileSize(s ? s->integerForKey("ODSaveOptionJPEG2000MaxFileSize") : 10);
  takeOriginalSize();
  // Comes last, when each field has its opening value.
  finishOpening();
}

void ODSaveOptionsJPEG2000Dialog::performOk() {
  if (ODUserDefaultsStore* s = storage().get()) {
    // Each name must be a property from optionFields, because the pointer that field() returns is
    // dereferenced directly. The kind is not listed, as it is a live property.
    for (const char* p :
         {"maxFileSize", "calcFileSize", "showPreview", "embedXMP", "embedIPTC", "embedICC"})
      state().storeField(*state().field(p), *s);
    // For a single document the quality goes back to where prepareToShow read it. In global mode
    // the document is left untouched, even if there is one.
    if (const auto doc = document(); doc && !global()) doc->setJPEG2000QualityDoc(state().integer("quality"));
    state().storeField(*state().field("askBeforeSave"), *s);
  }
  ODSaveOptionsLiveDialog::performOk();
}

}  // namespace od
