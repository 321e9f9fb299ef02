#include "Backend/Formats/Save/SaveDialogs.h"

#include <cstring>

#include "Backend/Utils/Files/FileReferences.h"

namespace od {

ODBExternalDialogManager& ODBExternalDialogManager::sharedInstance() {
  static ODBExternalDialogManager manager;
  return manager;
}

bool canShowFormatOptionsDialog() {
  return bool(ODBExternalDialogManager::sharedInstance().showFormatOptionDialog);
}

bool showFormatOptionsDialog(ODDocumentData* document, SInt32 formatIndex, bool isGlobal, bool forSelection) {
  auto& ask = ODBExternalDialogManager::sharedInstance().showFormatOptionDialog;
  if (!ask || !document) return false;
  return ask(document->imageDataBackRef(), formatIndex, isGlobal, forSelection);
}

int askJPEGRotationPreparation() {
  auto& ask = ODBExternalDialogManager::sharedInstance().showPrepareJPEGRotationDialog;
  const int answer = ask ? ask() : 2;
  return answer == 1 || answer == 3 ? answer : 2;
}

bool askMovieToMovieSettings() {
  auto& ask = ODBExternalDialogManager::sharedInstance().showMovieToMovieSettingsDialog;
  return ask && ask() == 1;
}

bool showMovieExportDialog(SInt32 value, bool allowStillImage) {
  auto& ask = ODBExternalDialogManager::sharedInstance().showMovieExportDialog;
  return ask && ask(value, allowStillImage) == 1;
}

bool chooseSaveForWebFileName(FSRef* outFolder, std::string* fileName, HFSUniStr255* uniName, SInt64* uniValid) {
  auto& ask = ODBExternalDialogManager::sharedInstance().showSaveForWebOpenDialog;
  if (!ask) return false;
  const std::string current = *uniValid ? createCFStringFromHFSUniStr(uniName) : *fileName;
  auto result = ODOrderedDictionary::dictionary();
  if (ask(current, *result) != 1) return false;
  std::string name;
  if (const PropertyValue* v = result->objectForKey("SaveForWebFileName"))
    if (const std::string* text = v->asString()) name = *text;
  if (const PropertyValue* v = result->objectForKey("SaveForWebDialogFileFSRef")) {
    const PropertyValue::Data* bytes = v->asData();
    if (bytes && bytes->size() == sizeof(FSRef)) {
      FSRef chosen{};
      std::memcpy(&chosen, bytes->data(), sizeof chosen);
      // A save panel names a file that does not exist yet: its folder comes from its path.
      const std::string path = POSIXPathOfFSRef(&chosen);
      const std::size_t slash = path.find_last_of('/');
      FSRef folder{};
      if (slash != std::string::npos &&
          FSRefFromPOSIXPath(slash == 0 ? std::string("/") : path.substr(0, slash), &folder, nullptr) == noErr)
        *outFolder = folder;
      else
        getParentFSRef(&chosen, outFolder);
    }
  }
  copyCFStringToHFSUniStr(name, uniName);
  *uniValid = 1;
  *fileName = name.empty() ? "tmp unicode" : name;
  return true;
}

}  // namespace od
