/*
 * Collects the JPEG settings and feeds them to the size estimate and the preview through a save
 * preferences record built from the storage. prepareToShow loads the fields in a fixed order,
 * optionChanged adjusts fields that depend on each other, and performOk writes what is not live.
 * The special file size mode is one field with three values on screen but two separate switches in
 * the storage, so opening and OK translate between them. Three collapsible groups hold the less
 * common options, built on demand by layoutForProperty and opened or closed by toggleGroup, which
 * also resizes the window.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsJPEGDialog.h"

#include <QDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Effects/Entries/ODEffectsBridge.h"

namespace od {
namespace {

constexpr const char* kResizeKey = "ODJPEGSaveResizeToReachFileSize";
constexpr const char* kReduceKey = "ODJPEGSaveQualityToReachFileSize";

}  // namespace

ODSaveOptionsJPEGDialog::ODSaveOptionsJPEGDialog(const std::shared_ptr<ODImageDocumentDataBridge>& document,
                                                 bool global, bool isSelected)
    : ODSaveOptionsLiveDialog(QStringLiteral("ODSaveOptionsJPEGDialog"), localizedText("JPEG"), optionFields(),
                              document, global, isSelected) {}

std::shared_ptr<ODSaveOptionsJPEGDialog> ODSaveOptionsJPEGDialog::saveOptionsJPEGDialog(
    const std::shared_ptr<ODImageDocumentDataBridge>& document, bool global, ODSaveOptionsStorage storage,
    bool isSelected) {
  return makeSaveOptionsDialog<ODSaveOptionsJPEGDialog>(std::move(storage), document, global, isSelected);
}

// The special mode's two switches are not fields: they are stored from specialFileSize.
std::vector<ODSaveOptionField> ODSaveOptionsJPEGDialog::optionFields() {
  using K = ODSaveOptionKind;
  // These check boxes hold integers, so prepareToShow reads them with integerForKey, while the
  // K::boolean fields below go through boolForKey.
  const auto box = [](const char* property, const char* key, const char* label) {
    return optionField(property, key, K::integer, label).asCheckBox();
  };
  return {
      optionField("quality", "ODSaveOptionJPEGQuality", K::integer, "Quality:").clampedTo(5, 100),
      optionField("library", "ODSaveOptionJPEGCodec", K::integer, "Encoding:")
          .withChoices({{0, "Baseline"}, {1, "Progressive"}, {2, "Lossless"}}),
      optionField("librarySubSampling", "ODSaveOptionJPEGSubsampling", K::integer, "Subsampling:")
          .withChoices({{0, "2x1"}, {1, "1x1"}, {2, "2x2"}, {3, "4x1"}}),
      box("writeHeader", "ODSaveOptionJPEGWriteJFIFHeader", "Write JFIF Header"),
      box("iptc", "ODSaveOptionJPEGEmbed_IPTC", "IPTC"),
      box("comments", "ODSaveOptionJPEGEmbed_Comment", "Comments"),
      box("exif", "ODSaveOptionJPEGEmbed_EXIF", "EXIF"),
      box("iccProfile", "ODSaveOptionJPEGEmbed_ICC", "Color Profile"),
      box("embedSrgb", "ODSaveOptionJPEGDontExportsRGB", "Not for sRGB"),
      box("xmp", "ODSaveOptionJPEGEmbed_XMP", "XMP"),
      box("exifPreview", "ODSaveOptionJPEGEmbed_EXIF_Preview", "EXIF Thumbnail"),
      box("exifMakeNote", "ODSaveOptionJPEGEXIF_SaveMakerNote", "Maker Note"),
      box("exifUserComments", "ODSaveOptionJPEGEXIF_SaveUserComment", "User Comment"),
      box("dcfCompatible", "ODSaveOptionJPEGDCFPreview", "DCF-Compatible Thumbnail"),
      box("useOriginalExif", "ODSaveOptionJPEGStoreWithOrgEXIF", "Original EXIF"),
      box("keepsWidthHeight", "ODSaveOptionJPEGKeepsExifWidthHeight", "Keep EXIF Width and Height"),
      box("storeDateAfterDir", "ODSaveOptionJPEGStoreExifDataBehindDirectory", "EXIF Data Behind Directory"),
      optionField("showPreview", "ODSaveOptionJPEGPreview", K::boolean, "Show Preview"),
      box("calcFileSize", "ODSaveOptionJPEGSize", "Calculate File Size"),
      optionField("askBeforeSaving", "ODJPEGAskBeforeSavingStandard", K::boolean, "Show Options Before Saving"),
      optionField("uncheckSpecialAfterSave", "ODJPEGUncheckSpecialFileSizeAfterSaving", K::boolean,
                  "Turn Special Mode Off After Saving"),
      optionField("specialFileSize", "", K::integer, "Special:")
          .withChoices({{0, "None"}, {1, "Resize to Reach File Size"}, {2, "Lower Quality to Reach File Size"}}),
      optionField("resizeFileSize", "ODJPEGSaveResizeToReachFileSizeMB", K::integer, "Target (KB):")
          .clampedTo(10, 8192),
      optionField("reduceFileSize", "ODJPEGSaveQualityToReachFileSizeMB", K::integer, "Target (KB):")
          .clampedTo(10, 8192),
      optionField("qualityToSourceQuality", "ODJPEGSetQualityToSourceQuality", K::boolean,
                  "Use Quality of Source"),
  };
}

std::set<std::string> ODSaveOptionsJPEGDialog::saveFormatOptionsKeys() {
  // The keys gathered from the fields lack the two mode switches, because no field carries them,
  // so they are added by hand.
  std::set<std::string> keys = saveFormatOptionsKeysOf<ODSaveOptionsJPEGDialog>();
  keys.erase("");
  keys.insert(kResizeKey);
  keys.insert(kReduceKey);
  return keys;
}

void ODSaveOptionsJPEGDialog::setPropertyDefaultsTo(ODOrderedDictionary& defaults) {
  addSaveOptionDialogDefaults(defaults, "JPEG");
}

// These reach the storage while the dialog is open. Others, such as the target sizes and the
// preview switch, wait for performOk.
std::vector<std::string> ODSaveOptionsJPEGDialog::liveProperties() const {
  return {"quality",     "library",       "librarySubSampling", "writeHeader",  "iptc",
          "comments",    "exif",          "iccProfile",         "embedSrgb",    "xmp",
          "exifPreview", "exifMakeNote",  "exifUserComments",   "dcfCompatible"};
}

namespace {

// The shared save preferences with the dialog's options laid over them.
T_SavePrefsRecS savePrefsWith(ODUserDefaultsStore* options) {
  // The record starts zeroed, so without a shared context the options are laid over zeros. The
  // shared preferences must be copied first, or they would overwrite the dialog's options.
  T_SavePrefsRecS prefs{};
  if (ODBContextManager* context = ODBContextManager::sharedInstance()) context->copySavePrefsTo(&prefs);
  ODBContextManager::syncSavePrefs(&prefs, options);
  return prefs;
}

}  // namespace

std::int64_t ODSaveOptionsJPEGDialog::estimate(ODImageDocumentDataBridge& document) {
  // The record is built anew for each estimate, so it reflects what the storage holds at that
  // moment.
  const T_SavePrefsRecS prefs = savePrefsWith(storage().get());
  return document.getJPEGNewSize(isSelected(), global(), &prefs, storage().get());
}

CGImageRef ODSaveOptionsJPEGDialog::copyPreviewForContext(CGContextRef square) {
  const auto doc = document();
  if (!doc) return nullptr;
  const T_SavePrefsRecS prefs = savePrefsWith(storage().get());
  return ODEffectsBridge::copyJPEGPrevieForContext(square, doc->docData().get(), &prefs);
}

// Live metadata switches such as "iptc" or "exif" give false: they reach the storage but ask for
// no new picture.
bool ODSaveOptionsJPEGDialog::changesPreview(const std::string& property) const {
  return property == "quality" || property == "library" || property == "librarySubSampling" ||
         property == "dcfCompatible";
}

// The global options describe no particular image, so this switch and the ones below are enabled
// there. For a single image the document must exist and hold the data in question.
bool ODSaveOptionsJPEGDialog::enabledIPTC() const {
  const auto d = document();
  return global() || (d && d->iptcPtr());
}
bool ODSaveOptionsJPEGDialog::enabledComments() const {
  const auto d = document();
  return global() || (d && d->commentPtr());
}
bool ODSaveOptionsJPEGDialog::enabledExif() const {
  const auto d = document();
  return global() || (d && d->exifDataPtr());
}
bool ODSaveOptionsJPEGDialog::enabledIccProfile() const {
  const auto d = document();
  return global() || (d && d->profileValid());
}
bool ODSaveOptionsJPEGDialog::enabledXmp() const {
  const auto d = document();
  // IPTC data alone is enough: a document with IPTC but no XMP block still gets the XMP switch.
  return global() || (d && (d->iptcPtr() || d->xmpHdl()));
}

// Properties not named here are enabled without asking the base class. Of the two target sizes at
// most one is enabled: mode 1 frees resizeFileSize, mode 2 reduceFileSize, and mode 0 neither.
bool ODSaveOptionsJPEGDialog::isPropertyEnabled(const std::string& property) const {
  if (property == "quality") return qualityAvailable();
  if (property == "showPreview") return enabledShowPreview();
  if (property == "calcFileSize") return enabledCalcFileSize();
  if (property == "askBeforeSaving") return enabledAskBeforeSaving();
  if (property == "iptc") return enabledIPTC();
  if (property == "comments") return enabledComments();
  if (property == "exif") return enabledExif();
  if (property == "iccProfile") return enabledIccProfile();
  if (property == "embedSrgb") return enabledEmbedSrgb();
  if (property == "xmp") return enabledXmp();
  if (property == "dcfCompatible") return enabledDcfCompatible();
  if (property == "resizeFileSize") return state().integer("specialFileSize") == 1;
  if (property == "reduceFileSize") return state().integer("specialFileSize") == 2;
  return true;
}

void ODSaveOptionsJPEGDialog::optionChanged(const std::string& property) {
  // Choosing lossless sets the quality to 100. Nothing here brings the earlier quality back when
  // another encoding is chosen.
  if (property == "library" && state().integer("library") == 2) setQuality(100);
  if (property == "specialFileSize" && state().integer("specialFileSize") != 0) {
    // A target size decides the encoding: no preview and no estimate of one setting.
    state().setBoolean("showPreview", false);
    state().setInteger("calcFileSize", 0);
  }
  // The base class runs after the adjustments above, so it sees the final values.
  ODSaveOptionsLiveDialog::optionChanged(property);
}

// ---- Disclosure groups ----------------------------------------------------------------

ODSaveOptionsJPEGDialog::Group* ODSaveOptionsJPEGDialog::groupOfProperty(const std::string& p) {
  if (p == "writeHeader" || p == "iptc" || p == "comments" || p == "exif" || p == "iccProfile" || p == "embedSrgb" ||
      p == "xmp")
    return &metadata_;
  if (p == "exifPreview" || p == "exifMakeNote" || p == "exifUserComments" || p == "dcfCompatible" ||
      p == "useOriginalExif" || p == "keepsWidthHeight" || p == "storeDateAfterDir")
    return &exif_;
  if (p == "specialFileSize" || p == "resizeFileSize" || p == "reduceFileSize" || p == "uncheckSpecialAfterSave")
    return &special_;
  // Null means the main form, so a new field that is not named above appears there.
  return nullptr;
}

void ODSaveOptionsJPEGDialog::makeGroup(Group& group, const char* title, QLayout* column) {
  QDialog* window = builtWindow();
  group.disclosure = new QToolButton(window);
  group.disclosure->setText(localizedText(title));
  group.disclosure->setCheckable(true);
  // The group starts open and is checked before the signal is connected, so building it does not
  // run toggleGroup.
  group.disclosure->setChecked(true);
  group.disclosure->setArrowType(Qt::DownArrow);
  group.disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  group.disclosure->setAutoRaise(true);
  group.options = new QWidget(window);
  auto* rows = new QFormLayout(group.options);
  rows->setContentsMargins(16, 0, 0, 0);
  group.rows = rows;
  column->addWidget(group.disclosure);
  column->addWidget(group.options);
  // The lambda keeps the address of the group, which is a member of this dialog. Using the dialog
  // as context ends the connection when the dialog is destroyed, so the address cannot outlive it.
  Group* g = &group;
  QObject::connect(group.disclosure, &QToolButton::toggled, this, [this, g](bool open) { toggleGroup(*g, open); });
}

QLayout* ODSaveOptionsJPEGDialog::layoutForProperty(const std::string& property, QLayout* form) {
  Group* group = groupOfProperty(property);
  if (!group) return form;
  // The first grouped field creates all three groups at once, which fixes their order on screen
  // whichever field comes first. Later fields find rows set and skip this.
  if (!group->rows) {
    // The groups follow the main form in the window's column, in this order.
    auto* column = qobject_cast<QVBoxLayout*>(builtWindow() ? builtWindow()->layout() : nullptr);
    // Without a vertical column to append to, the field falls back to the main form and no group
    // is made.
    if (!column) return form;
    makeGroup(metadata_, "Metadata", column);
    makeGroup(exif_, "EXIF", column);
    makeGroup(special_, "Special File Size", column);
  }
  return group->rows;
}

void ODSaveOptionsJPEGDialog::toggleGroup(Group& group, bool open) {
  QDialog* window = builtWindow();
  // The test uses isHidden, because isVisible is false for every child of a window that is not yet
  // shown. A call for the state the group already has ends here, so the window is not resized
  // twice.
  if (!window || !group.options || open == !group.options->isHidden()) return;
  if (group.disclosure) {
    // setChecked would emit toggled and enter this function again. The call is needed because a
    // toggle from code, unlike a click, has not changed the button yet.
    const QSignalBlocker quiet(group.disclosure);
    group.disclosure->setChecked(open);
    group.disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
  }
  // The size hint is used because a hidden widget's current height does not tell how much room it
  // will need.
  const int height = group.options->sizeHint().height();
  if (open && (&group == &exif_ || &group == &special_)) {
    // The other of the two closes first when the grown window would pass the screen.
    Group& other = &group == &exif_ ? special_ : exif_;
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    // With a window bottom at 900, a group of 200 and a screen bottom at 1050, 1100 passes the
    // limit and the other group closes. The inner call has open set to false, so it skips this
    // block and the recursion ends after one step.
    if (screen && other.options && !other.options->isHidden() &&
        window->frameGeometry().bottom() + height >= screen->availableGeometry().bottom())
      toggleGroup(other, false);
  }
  group.options->setVisible(open);
  // The layout is recalculated at once, so that the minimum height read below already counts the
  // group's new state.
  if (QLayout* layout = window->layout()) {
    layout->invalidate();
    layout->activate();
  }
  // A window not shown yet takes its size from the layout when it is shown.
  if (!window->isVisible()) return;
  // A window of 600 with a group of 150 grows to 750 on opening. On closing it would shrink to
  // 450, but stops at 500 if that is the layout's minimum.
  const int newHeight = std::max(window->minimumSizeHint().height(), window->height() + (open ? height : -height));
  window->resize(window->width(), newHeight);
}

// These three do from code what a click on the heading does; asking for the current state changes
// nothing.
void ODSaveOptionsJPEGDialog::metadataOptionsToggle(bool open) { toggleGroup(metadata_, open); }
void ODSaveOptionsJPEGDialog::EXIFOptionsToggle(bool open) { toggleGroup(exif_, open); }
void ODSaveOptionsJPEGDialog::specialOptionsToggle(bool open) { toggleGroup(special_, open); }

void ODSaveOptionsJPEGDialog::prepareToShow() {
  disablePreviewGeneration = true;
  ODSaveOptionsLiveDialog::prepareToShow();
  ODUserDefaultsStore* s = storage().get();
  if (!s) {
    // This return skips finishOpening, so the flag set above is cleared here.
    disablePreviewGeneration = false;
    return;
  }
  // 1. The quality: the source's when asked and plausible (21..100), then clamped; a
  //    low one shows the preview whatever was stored.
  std::int64_t quality = s->integerForKey("ODSaveOptionJPEGQuality");
  const auto doc = document();
  if (doc && s->boolForKey("ODJPEGSetQualityToSourceQuality")) {
    const std::int64_t source = doc->jpegSourceQuality();
    // A source quality of 85 replaces the stored one; one of 15 is ignored and the stored value
    // stays.
    if (source >= 21 && source <= 100) quality = source;
  }
  quality = std::clamp<std::int64_t>(quality, 5, 100);
  if (quality <= 20) {
    // The key is remembered before the write, which replaces the old value. Writing to the storage
    // is enough to set the check box, because the loop in step 2 reads showPreview from this key.
    // It therefore has to happen before that loop.
    rememberKey("ODSaveOptionJPEGPreview");
    s->setBool(true, "ODSaveOptionJPEGPreview");
  }
  setQuality(quality);
  // 2. The other fields from their keys (the estimate switch in global mode too, so
  //    that OK there keeps it as it was).
  for (const ODSaveOptionField& f : state().fields()) {
    // The quality is already settled, and reading its key again would lose one taken from the
    // source. The encoding is set after the special mode below.
    if (f.key.empty() || f.property == "quality" || f.property == "library") continue;
    if (f.kind == ODSaveOptionKind::boolean)
      state().setBoolean(f.property, s->boolForKey(f.key));
    else
      state().setInteger(f.property, s->integerForKey(f.key));
  }
  // 3. The special mode: resizing wins over lowering the quality.
  if (s->boolForKey(kResizeKey)) {
    // If both switches are stored as true, the second is remembered and then cleared, so the mode
    // read next is 1 and the storage agrees with it.
    rememberKey(kReduceKey);
    s->setBool(false, kReduceKey);
  }
  setSpecialFileSize(s->boolForKey(kResizeKey) ? 1 : s->boolForKey(kReduceKey) ? 2 : 0);
  setLibrary(s->integerForKey("ODSaveOptionJPEGCodec"));
  takeOriginalSize();
  // With this option on, the dialog opens with the mode at "None", whatever the two switches say.
  if (state().boolean("uncheckSpecialAfterSave")) setSpecialFileSize(0);
  finishOpening();
  // The special-size and EXIF groups start closed.
  toggleGroup(special_, false);
  // The metadata group is not closed here.
  toggleGroup(exif_, false);
}

void ODSaveOptionsJPEGDialog::performOk() {
  if (ODUserDefaultsStore* s = storage().get()) {
    const std::int64_t mode = state().integer("specialFileSize");
    // Both switches are written for every mode, so no earlier one survives: mode 2 stores false
    // and true, mode 0 stores false twice. They can never both be true after OK.
    s->setBool(mode == 1, kResizeKey);
    s->setBool(mode == 2, kReduceKey);
    // The quality shown is the one the save writes: one taken from the source at open
    // is kept as well as one the user typed.
    for (const char* p : {"quality", "resizeFileSize", "reduceFileSize", "calcFileSize", "showPreview", "dcfCompatible",
                          "useOriginalExif", "uncheckSpecialAfterSave", "storeDateAfterDir", "keepsWidthHeight",
                          "askBeforeSaving", "qualityToSourceQuality"})
      state().storeField(*state().field(p), *s);
  }
  // The base class finishes last, when the storage already holds the values written above.
  ODSaveOptionsLiveDialog::performOk();
}

}  // namespace od
