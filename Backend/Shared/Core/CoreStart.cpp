#include "Backend/Shared/Core/CoreStart.h"

#include <cfenv>
#include <new>
#include <string>

#include "Backend/Formats/Further/MrSIDGlue.h"
#include "Backend/Shared/Core/FactoryDefaults.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Shared/Preferences/ParameterRecPreferences.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Backend/Utils/SizedBlock.h"
#include "Effects/FilterMatrices.h"
#include "Effects/PluginHost/PhotoshopPlugins.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Security/ODKeychain.h"

namespace od {
namespace {

std::vector<std::shared_ptr<ODDocumentData>>* gOpenDocuments = nullptr;

// The FTP and PDF passwords are never written to the preferences file: a value set
// under these keys lives for one run only.
const std::vector<std::string> kSecretKeys = {"ODURLPassword", "ODSavePDFOpenPassword", "ODSavePDFOwnerPassword"};

// An FTP password an earlier version kept in the preferences file goes into the
// keychain once (unless the keychain holds one already) and leaves the file with the
// transient keys. Only a leftover asks the keychain, so a start without one never
// loads the secret store.
void moveLeftoverFTPPassword(UserDefaults& defaults) {
  const PropertyValue leftover = defaults.persistentObjectForKey("ODURLPassword");
  const std::string* text = leftover.asString();
  if (!text || text->empty()) return;
  if (ODKeychain::password(kODFTPUploadKeychainAccount).empty())
    ODKeychain::setPassword(kODFTPUploadKeychainAccount, *text);
}

// Our converters are installed beside the executable (ExifTool, the system's script,
// is recorded by startCore, which every test fixture runs too).
void recordToolPaths() {
  FSRef application, folder;
  if (getCurrentApplicationFSRef(&application) != noErr || getParentFSRef(&application, &folder) != noErr) return;
  const std::string helpers = POSIXPathOfFSRef(&folder);
  if (helpers.empty()) return;
  const std::string base = helpers.back() == '/' ? helpers : helpers + "/";
  setVectorprintToolPath((base + "vectorprint").c_str());
  setDiscrasterToolPath((base + "discraster").c_str());
  setWavedumpToolPath((base + "wavedump").c_str());
}

}  // namespace

void initializeBackendCore() {
  std::fesetround(FE_TONEAREST);
  moveLeftoverFTPPassword(UserDefaults::standardUserDefaults());
  UserDefaults::standardUserDefaults().setTransientKeys(kSecretKeys);

  auto* record = static_cast<T_ParameterRec*>(allocateSizedBlock(sizeof(T_ParameterRec)));
  // Without a record the core runs on without preferences: nothing is loaded into a
  // missing record. A second start keeps the record of the first.
  if (record && !setCurrentParameterRecord(record)) freeSizedBlock(&record);
  if (record) {
    ODUserDefaultsBridge::sharedUserDefaults()->setParamPtr(record);
    setParameterRecordDefaults();
  }

  if (!gOpenDocuments) gOpenDocuments = new (std::nothrow) std::vector<std::shared_ptr<ODDocumentData>>();
  if (gOpenDocuments) {
    if (record) {
      loadParameterRecord();
      record->startCounter += 1;
    }
    loadFilterMatrices();
    loadPhotoshopPlugins();
    if (record) {
      setParamConvertTransparencyToAlpha(record, 1);
      setParamConvertAndModifyChangeStartIndex(record, getParamConvertAndModifyChangeName(record));
    }
  }

  detectMrSIDPlugin(getSupportFolderURL(4));
  recordToolPaths();
}

void terminateBackendCore() {
  T_ParameterRec* record = currentParameterRecord();
  if (record) saveParameterRecord();
  releasePhotoshopPluginList();
  disposeFilterMatrixList();
  delete gOpenDocuments;
  gOpenDocuments = nullptr;
  disposeParameterRecord(&record);
  ODUserDefaultsBridge::sharedUserDefaults()->setParamPtr(nullptr);
  // The private temporary folder goes with everything the core left in it (undo
  // steps, decoded mail parts, files parked for tools).
  deleteAppTempFolder();
}

std::vector<std::shared_ptr<ODDocumentData>>* coreOpenDocuments() { return gOpenDocuments; }

}  // namespace od
