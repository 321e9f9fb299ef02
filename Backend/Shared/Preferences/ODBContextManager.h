// The backend context that every core operation receives: through it the operation
// reaches the parameter record, the preferences bridge over it, the user defaults and
// the save settings, and the state of the job it belongs to (cancellation, script
// result and error, how messages are reported).
//
// The shared context (one per process) works on the global preferences. A private
// context belongs to one job: it owns a copy of the record, a bridge over that copy,
// a snapshot of the user defaults and its own save settings, and nothing of it is
// ever written back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/SerialQueue.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODUserDefaultsBridge;
class ODBSharedContextManager;
class ODBPrivateContextManager;

/// The save settings of one save or batch.
struct T_SavePrefsRecS {
  SInt64 JPEGCodec;
  SInt64 JPEGQualitaet;
  SInt64 JPEGDontExportsRGB;
  SInt64 JPEGEmbed_IPTC;
  SInt64 JPEGEmbed_Comment;
  SInt64 JPEGEmbed_EXIF;
  SInt64 JPEGEmbed_ICC;
  SInt64 JPEGEmbed_XMP;
  SInt64 JPEG_Embed_EXIF_Preview;
  SInt64 JPEGSubsampling;
  SInt64 JPEGEXIF_SaveMakerNote;
  SInt64 JPEGEXIF_SaveUserComment;
  SInt64 StoreJPEGWithOrgEXIF;
  SInt64 JPEGEXIF_DonTUpdateWidthHeight;
  SInt64 JPEGWriteJFIF;
  SInt64 ResourceAnfuegen;
  SInt64 PreviewWithIcon;
  SInt64 TIFFCreateMultipage;
  friend bool operator==(const T_SavePrefsRecS&, const T_SavePrefsRecS&) = default;
};

/// Zero-fills the record, then sets the initial save settings (JPEG quality 90, the
/// embedding switches and the icon preview on).
void initSavePrefsRecord(T_SavePrefsRecS* rec);

/// The renaming engine's extension default of kind 0 to 5 ("ODRenameExtension1" to
/// "ODRenameExtension6" of the context's user defaults); null for any other kind.
PropertyValue copyRenameExtensionDefault(ODBContextManager* context, int kind);

class ODBContextManager {
 public:
  /// The one shared context, made on the first call (safely against concurrent
  /// first calls) and kept until the process ends.
  static ODBSharedContextManager* sharedInstance();
  /// A new private context for a job, owned by the caller.
  static std::shared_ptr<ODBPrivateContextManager> privateInstance();
  /// The shared context's serial queue.
  static SerialQueue& syncQueue();
  /// Fills every field of rec from the options' integers (the two flags stored as 1
  /// or 0); a key the options hold nothing for gives what they answer then. Null
  /// options leave the record alone.
  static void syncSavePrefs(T_SavePrefsRecS* rec, const ODUserDefaultsStore* options);

  virtual ~ODBContextManager() = default;
  ODBContextManager(const ODBContextManager&) = delete;
  ODBContextManager& operator=(const ODBContextManager&) = delete;

  /// The preferences bridge over paramPtr().
  virtual ODUserDefaultsBridge* userDefaults() = 0;
  /// The user defaults, or the job's snapshot of them.
  virtual ODUserDefaultsStore* stdUserDefaults() = 0;
  /// The parameter record; null for a private context whose copy could not be had.
  virtual T_ParameterRec* paramPtr() = 0;
  virtual T_SavePrefsRecS* savePrefsPtr() = 0;
  virtual void copySavePrefsTo(T_SavePrefsRecS* out) = 0;
  virtual void syncSavePrefsWith(const ODUserDefaultsStore* options) = 0;

  // The per-job state.
  /// The file a running batch works on (its path).
  std::string fileInProgress;
  /// While a script runs on this context, messages become its result.
  bool scriptActive = false;
  /// The script error: 0 none, -1 from a reported message, -108 from a memory failure.
  SInt16 scriptFehler = 0;
  std::string scriptResultStr;
  void setScriptActive(bool active) { scriptActive = active; }
  void setScriptFehler(SInt16 error) { scriptFehler = error; }
  void setScriptResultStr(std::string text) { scriptResultStr = std::move(text); }
  /// The job's cancellation flag.
  bool abortValue = false;
  /// The last message, kept here while messageNormal is off.
  std::string messageStr;
  bool messageNormal = false;
  bool showNotifications = false;
  bool permissionErrorDisplayed = false;
  /// Nobody watches the job (a watched folder's conversion): what it reports is logged
  /// and gathered, and no question or alert waits for an answer.
  bool unattended = false;
  SInt64 importPSD = 0;
  /// The job writes the picture it opens with no change to its pixels: a reader may hand
  /// the layer its rows in the file's own sample layout, made into the layer's pixels
  /// only if something asks for them.
  bool picturePassesUnchanged = false;
  /// The job reads the picture it opens once, top to bottom, through steps that each
  /// need only a few rows at a time (a crop, a scaling, a filter, a writer): a reader may
  /// give the layer rows that it reads from the file only as they are asked for
  /// (CGBitmapContextSetRowFill), so that the picture is never held whole.
  bool pictureRowsInOrder = false;
  /// The job discards the document after its one save: the save may match the picture's
  /// colours in place instead of in a copy kept to give the document back.
  bool pictureEndsWithSave = false;

  virtual SInt64 split() const { return split_; }
  virtual void setSplit(SInt64 value) { split_ = value; }
  virtual bool convertAndModifyPhotoshopLayersSeparately() const { return separateLayers_; }
  virtual void setConvertAndModifyPhotoshopLayersSeparately(bool value) { separateLayers_ = value; }

 protected:
  ODBContextManager() = default;

 private:
  SInt64 split_ = 0;
  bool separateLayers_ = false;
};

/// A flag of the context's standard user defaults; false without a context or a store.
inline bool standardUserDefaultFlag(ODBContextManager* context, const char* key) {
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  return defaults && defaults->boolForKey(key);
}

/// An integer of the context's standard user defaults; 0 without a context or a store.
inline std::int64_t standardUserDefaultInteger(ODBContextManager* context, const char* key) {
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  return defaults ? defaults->integerForKey(key) : 0;
}

class ODBSharedContextManager final : public ODBContextManager {
 public:
  SerialQueue& syncQueue() { return syncQueue_; }

  /// The shared bridge over the current record.
  ODUserDefaultsBridge* userDefaults() override;
  /// The standard user defaults.
  ODUserDefaultsStore* stdUserDefaults() override;
  T_ParameterRec* paramPtr() override { return currentParameterRecord(); }
  /// Refills the save settings from the standard user defaults first.
  T_SavePrefsRecS* savePrefsPtr() override;
  void copySavePrefsTo(T_SavePrefsRecS* out) override;
  void syncSavePrefsWith(const ODUserDefaultsStore* options) override { syncSavePrefs(&savePrefsRec_, options); }

  /// On the shared context these two are the preferences of the current record.
  SInt64 split() const override;
  void setSplit(SInt64 value) override;
  bool convertAndModifyPhotoshopLayersSeparately() const override;
  void setConvertAndModifyPhotoshopLayersSeparately(bool value) override;

  /// Replaces the store answered as the standard user defaults (null: the
  /// application's standard user defaults); for hosts and tests that bring their own.
  void setStandardUserDefaults(std::shared_ptr<ODUserDefaultsStore> store);

 private:
  friend class ODBContextManager;
  ODBSharedContextManager();

  SerialQueue syncQueue_{"com.quenbright.ordalith9.backend.syncQueue"};
  T_SavePrefsRecS savePrefsRec_{};
  std::shared_ptr<ODUserDefaultsStore> standard_;
};

class ODBPrivateContextManager final : public ODBContextManager {
  struct Private {};

 public:
  explicit ODBPrivateContextManager(Private);
  ~ODBPrivateContextManager() override;

  ODUserDefaultsBridge* userDefaults() override { return bridge_.get(); }
  ODUserDefaultsStore* stdUserDefaults() override { return &snapshot_; }
  T_ParameterRec* paramPtr() override { return record_; }
  T_SavePrefsRecS* savePrefsPtr() override { return &savePrefsRec_; }
  void copySavePrefsTo(T_SavePrefsRecS* out) override {
    if (out)
      *out = savePrefsRec_;
  }
  void syncSavePrefsWith(const ODUserDefaultsStore* options) override { syncSavePrefs(&savePrefsRec_, options); }
  /// Its standard user defaults become the dictionary's entries (a copy of its own).
  void setStandardUserDefaults(const ODOrderedDictionary& entries) {
    snapshot_ = ODDictionaryUserDefaults(std::make_shared<ODOrderedDictionary>(entries));
  }

 private:
  friend class ODBContextManager;

  T_ParameterRec* record_ = nullptr;
  std::shared_ptr<ODUserDefaultsBridge> bridge_;
  ODDictionaryUserDefaults snapshot_;
  T_SavePrefsRecS savePrefsRec_{};
};

}  // namespace od
