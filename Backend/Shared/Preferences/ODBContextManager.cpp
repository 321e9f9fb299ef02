/*
 * Builds the two kinds of context and fills their save settings. The shared one passes calls
 * through to the global bridge, the current record and a replaceable store. A private one copies
 * the record, the save settings and the user defaults from it in its constructor, so it reflects
 * the moment it was made. Save settings travel from string keys into T_SavePrefsRecS through
 * syncSavePrefs, which the shared context runs again whenever its settings are fetched.
 */
#include "Backend/Shared/Preferences/ODBContextManager.h"

#include <cstring>
#include <mutex>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"

namespace od {

void initSavePrefsRecord(T_SavePrefsRecS* rec) {
  // Fields not set below, such as JPEGCodec and JPEGSubsampling, start at 0.
  std::memset(static_cast<void*>(rec), 0, sizeof *rec);
  rec->JPEGQualitaet = 90;
  rec->JPEGDontExportsRGB = 1;
  rec->JPEGEmbed_IPTC = 1;
  rec->JPEGEmbed_Comment = 1;
  rec->JPEGEmbed_EXIF = 1;
  rec->JPEGEmbed_ICC = 1;
  rec->JPEGEmbed_XMP = 1;
  rec->JPEG_Embed_EXIF_Preview = 1;
  rec->JPEGEXIF_SaveMakerNote = 1;
  rec->JPEGEXIF_SaveUserComment = 1;
  rec->PreviewWithIcon = 1;
}

PropertyValue copyRenameExtensionDefault(ODBContextManager* context, int kind) {
  if (!context || kind < 0 || kind > 5)
    return PropertyValue();
  return context->stdUserDefaults()->objectForKey("ODRenameExtension" + std::to_string(kind + 1));
}

// ---------------------------------------------------------------------------------------
// Base

ODBSharedContextManager* ODBContextManager::sharedInstance() {
  // The object is never deleted, so its destructor does not run at exit and late code can still
  // reach it.
  static ODBSharedContextManager* shared = new ODBSharedContextManager();
  return shared;
}

std::shared_ptr<ODBPrivateContextManager> ODBContextManager::privateInstance() {
  // make_shared needs a public constructor; the privately named tag argument steers callers to
  // this function.
  return std::make_shared<ODBPrivateContextManager>(ODBPrivateContextManager::Private{});
}

// sharedInstance() returns the derived type, whose member syncQueue() hides this static one, so
// the call does not recurse.
SerialQueue& ODBContextManager::syncQueue() { return sharedInstance()->syncQueue(); }

void ODBContextManager::syncSavePrefs(T_SavePrefsRecS* rec, const ODUserDefaultsStore* options) {
  if (!rec || !options)
    return;
  // Every field is overwritten, so the values of initSavePrefsRecord last only if the options
  // supply them too. A dictionary that holds only quality 75 leaves JPEGEmbed_ICC at 0.
  const ODUserDefaultsStore& o = *options;
  rec->JPEGCodec = o.integerForKey("ODSaveOptionJPEGCodec");
  rec->JPEGQualitaet = o.integerForKey("ODSaveOptionJPEGQuality");
  rec->JPEGDontExportsRGB = o.integerForKey("ODSaveOptionJPEGDontExportsRGB");
  rec->JPEGEmbed_IPTC = o.integerForKey("ODSaveOptionJPEGEmbed_IPTC");
  rec->JPEGEmbed_Comment = o.integerForKey("ODSaveOptionJPEGEmbed_Comment");
  rec->JPEGEmbed_EXIF = o.integerForKey("ODSaveOptionJPEGEmbed_EXIF");
  rec->JPEGEmbed_ICC = o.integerForKey("ODSaveOptionJPEGEmbed_ICC");
  rec->JPEGEmbed_XMP = o.integerForKey("ODSaveOptionJPEGEmbed_XMP");
  rec->JPEG_Embed_EXIF_Preview = o.integerForKey("ODSaveOptionJPEGEmbed_EXIF_Preview");
  rec->JPEGSubsampling = o.integerForKey("ODSaveOptionJPEGSubsampling");
  rec->JPEGEXIF_SaveMakerNote = o.integerForKey("ODSaveOptionJPEGEXIF_SaveMakerNote");
  rec->JPEGEXIF_SaveUserComment = o.integerForKey("ODSaveOptionJPEGEXIF_SaveUserComment");
  rec->StoreJPEGWithOrgEXIF = o.integerForKey("ODSaveOptionJPEGStoreWithOrgEXIF");
  rec->JPEGEXIF_DonTUpdateWidthHeight = o.integerForKey("ODSaveOptionJPEGKeepsExifWidthHeight");
  rec->JPEGWriteJFIF = o.integerForKey("ODSaveOptionJPEGWriteJFIFHeader");
  rec->ResourceAnfuegen = o.boolForKey("ODSaveOptionAddResourceFork") ? 1 : 0;
  rec->PreviewWithIcon = o.boolForKey("ODSaveOptionPreviewWithIcon") ? 1 : 0;
  rec->TIFFCreateMultipage = o.integerForKey("ODSaveTIFFCreateMultipage");
}

// ---------------------------------------------------------------------------------------
// Shared context

// Made before any other thread can reach it, so the store is in place from the start.
ODBSharedContextManager::ODBSharedContextManager() : standard_(std::make_shared<ODStandardUserDefaults>()) {
  messageNormal = true;
  showNotifications = true;
  initSavePrefsRecord(&savePrefsRec_);
}

ODUserDefaultsBridge* ODBSharedContextManager::userDefaults() { return ODUserDefaultsBridge::sharedUserDefaults(); }

ODUserDefaultsStore* ODBSharedContextManager::stdUserDefaults() { return standard_.get(); }

void ODBSharedContextManager::setStandardUserDefaults(std::shared_ptr<ODUserDefaultsStore> store) {
  // The context gives up its hold on the old store here, so a raw pointer taken earlier from
  // stdUserDefaults() is good only while someone else owns that store.
  standard_ = store ? std::move(store) : std::make_shared<ODStandardUserDefaults>();
}

// The same record is refilled and returned on each call, so values put into it by hand last only
// until the next one.
T_SavePrefsRecS* ODBSharedContextManager::savePrefsPtr() {
  syncSavePrefs(&savePrefsRec_, stdUserDefaults());
  return &savePrefsRec_;
}

void ODBSharedContextManager::copySavePrefsTo(T_SavePrefsRecS* out) {
  T_SavePrefsRecS* fresh = savePrefsPtr();
  if (out)
    *out = *fresh;
}

SInt64 ODBSharedContextManager::split() const {
  return ODUserDefaultsBridge::sharedUserDefaults()->split();
}

void ODBSharedContextManager::setSplit(SInt64 value) {
  ODUserDefaultsBridge::sharedUserDefaults()->setSplit(long(value));
}

bool ODBSharedContextManager::convertAndModifyPhotoshopLayersSeparately() const {
  return ODUserDefaultsBridge::sharedUserDefaults()->convertAndModifyPhotoshopLayersSeparately();
}

void ODBSharedContextManager::setConvertAndModifyPhotoshopLayersSeparately(bool value) {
  ODUserDefaultsBridge::sharedUserDefaults()->setConvertAndModifyPhotoshopLayersSeparately(value);
}

// ---------------------------------------------------------------------------------------
// Private context

ODBPrivateContextManager::ODBPrivateContextManager(Private) {
  ODBSharedContextManager* shared = sharedInstance();
  record_ = copyParameterRecord(shared);
  // The bridge works directly on record_, so the copy has to be made first.
  bridge_ = ODUserDefaultsBridge::privateUserDefaultsWithStorage(record_);
  // This refills the shared settings from the store before copying, so the job starts with current
  // values.
  shared->copySavePrefsTo(&savePrefsRec_);
  snapshot_ = ODDictionaryUserDefaults(shared->stdUserDefaults()->dictionaryRepresentation());
  messageNormal = true;
  showNotifications = true;
  // A job starts with split at 0 whatever the shared preference says, while the layer flag below
  // is taken over from the copied record.
  setSplit(0);
  // Without a record the bridge is not asked and the flag is false.
  setConvertAndModifyPhotoshopLayersSeparately(record_ && bridge_->convertAndModifyPhotoshopLayersSeparately());
}

// The record belongs to this context, so a pointer from paramPtr() must not be used after it is
// gone.
ODBPrivateContextManager::~ODBPrivateContextManager() { disposeParameterRecord(&record_); }

}  // namespace od
