#include "Bridge/LoadSave/ODSaverBridge.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "Backend/Formats/PDF/PDFWriter.h"
#include "Backend/Formats/PageSplit/PageSplit.h"
#include "Backend/Formats/SaveRoutine/MetadataOnlySave.h"
#include "Backend/Formats/SaveRoutine/SaveEntryPoints.h"
#include "Backend/Shared/Document/LayerList.h"
#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Platform/CarbonCore/Files.h"

namespace od {
namespace {

constexpr const char* kFormatIndexKey = "lastSaveFileTypeIndex";

/// The folder and the name of a path; false when the folder does not exist.
bool splitDestination(const std::string& path, FSRef* folder, std::string* name) {
  const std::size_t slash = path.rfind('/');
  if (path.empty() || slash == std::string::npos || slash + 1 == path.size()) return false;
  bool isFolder = false;
  if (FSRefFromPOSIXPath(slash == 0 ? "/" : path.substr(0, slash), folder, &isFolder) != noErr || !isFolder)
    return false;
  *name = path.substr(slash + 1);
  return true;
}

}  // namespace

bool ODSaverBridge::writeDocumentData(ODImageDocumentDataBridge* data, const std::string& path, bool saveAs,
                                      bool copy, bool onlySelection, bool changed, bool autosave) {
  return writeDocumentData(data, path, ODImageDocumentDataBridge::sharedContext(), saveAs, copy, onlySelection,
                           changed, autosave);
}

namespace {

// The write itself; a write that tells the windows sends them the changes a save may make.
bool writeThroughBridge(ODImageDocumentDataBridge* data, const std::string& path, ODBContextManager* context,
                        bool saveAs, bool copy, bool onlySelection, bool autosave, bool tellWindows) {
  FSRef folder;
  std::string name;
  if (!data || !splitDestination(path, &folder, &name)) return false;
  // The Unicode name is the one the file gets. HFS spells a colon of a POSIX name as a
  // slash, but our file names are POSIX names: a slash there would name a path, which
  // the save road refuses, so the colon stays and the file keeps the name it was given.
  // The text name, which only travels with the job, gets an underscore.
  HFSUniStr255 uniName;
  HFSNameFromUTF8(name, &uniName);
  std::replace(name.begin(), name.end(), ':', '_');
  const bool saved = writeDocumentThroughBridge(context, data->docData().get(), name, saveAs, copy, onlySelection,
                                                folder, uniName, autosave);
  if (tellWindows)
    for (const char* key : {"imageContext", "selectionShape", "currentFilmFrame", "fileName"}) data->sendChangePair(key);
  return saved;
}

}  // namespace

bool ODSaverBridge::writeDocumentData(ODImageDocumentDataBridge* data, const std::string& path,
                                      ODBContextManager* context, bool saveAs, bool copy, bool onlySelection,
                                      bool changed, bool autosave) {
  // The changed flag travels with the job without altering the write; the save road
  // picks the autosave format and puts the chosen index back.
  (void)changed;
  return writeThroughBridge(data, path, context, saveAs, copy, onlySelection, autosave, true);
}

bool ODSaverBridge::writeDocumentData(ODImageDocumentDataBridge* data, const std::string& path, std::int32_t format,
                                      bool copy) {
  if (!copy) return writeDocumentData(data, path, format, ODImageDocumentDataBridge::sharedContext());
  ODBContextManager* context = ODImageDocumentDataBridge::sharedContext();
  ODUserDefaultsBridge* preferences = context ? context->userDefaults() : nullptr;
  const PropertyValue kept = preferences ? preferences->valueForKey(kFormatIndexKey) : PropertyValue();
  if (preferences) preferences->setValueForKey(PropertyValue(std::int64_t(format)), kFormatIndexKey);
  // A copy changes nothing of the picture, and its windows are not told: the program may
  // be ending with its display gone, where a window's update meets the broken connection
  // in the middle of a request and can only end the program there.
  const bool saved = writeThroughBridge(data, path, context, true, true, false, false, false);
  if (preferences && !kept.isNull()) preferences->setValueForKey(kept, kFormatIndexKey);
  return saved;
}

bool ODSaverBridge::writeDocumentData(ODImageDocumentDataBridge* data, const std::string& path, std::int32_t format,
                                      ODBContextManager* context) {
  ODUserDefaultsBridge* preferences = context ? context->userDefaults() : nullptr;
  const PropertyValue kept = preferences ? preferences->valueForKey(kFormatIndexKey) : PropertyValue();
  if (preferences) preferences->setValueForKey(PropertyValue(std::int64_t(format)), kFormatIndexKey);
  const bool saved = writeDocumentData(data, path, context, true, false, false, false, false);
  if (preferences && !kept.isNull()) preferences->setValueForKey(kept, kFormatIndexKey);
  return saved;
}

std::optional<bool> ODSaverBridge::writeOnlyChangedMetadata(ODImageDocumentDataBridge* data, const std::string& path) {
  if (!data) return std::nullopt;
  switch (saveChangedMetadataIntoJPEGFile(ODImageDocumentDataBridge::sharedContext(), data->docData().get(), path, 0)) {
    case MetadataOnlySave::written: return true;
    case MetadataOnlySave::failed: return false;
    case MetadataOnlySave::notForThisSave: break;
  }
  return std::nullopt;
}

std::optional<std::string> ODSaverBridge::fileNameReadyForWeb(const std::string& name) {
  return makeFileNameReadyForWeb(name);
}

CGImageRef ODSaverBridge::copyImageOfDocumentData(ODImageDocumentDataBridge* data) {
  return data ? copyDocumentImage(data->docData().get()) : nullptr;
}

void ODSaverBridge::restoreImage(CGImageRef image, ODImageDocumentDataBridge* data) {
  if (data) restoreDocumentImage(data->docData().get(), image);
}

bool ODSaverBridge::mergeAllLayersOfDocumentDataIntoNewCurrentLayer(ODImageDocumentDataBridge* data) {
  if (!data) return false;
  ODDocumentData* document = data->docData().get();
  ODLayerList* layers = getDocLayers(document);
  if (!layers) return false;
  std::shared_ptr<ODBitmapLayer> merged =
      mergeLayersIntoNewLayer(ODImageDocumentDataBridge::sharedContext(), document, *layers);
  if (!merged) return false;
  merged->setVisible(false);
  layers->push_back(std::move(merged));
  setDocCurrentLayerIndex(document, layers->size() - 1);
  return true;
}

void ODSaverBridge::deleteTmpLayerOfDocumentData(ODImageDocumentDataBridge* data, std::uint64_t restoreCurrentLayer) {
  if (!data) return;
  ODDocumentData* document = data->docData().get();
  ODLayerList* layers = getDocLayers(document);
  // The image keeps at least one layer whatever the caller passes.
  if (!layers || layers->size() < 2) return;
  layers->pop_back();
  setDocCurrentLayerIndex(document, restoreCurrentLayer);
}

std::shared_ptr<ODBitmapLayer> ODSaverBridge::addTopLayerForTexts(ODImageDocumentDataBridge* data) {
  if (!data) return nullptr;
  ODDocumentData* document = data->docData().get();
  ODLayerList* layers = getDocLayers(document);
  if (!layers) return nullptr;
  std::shared_ptr<ODBitmapLayer> layer = createNewBitmapLayer(document);
  if (!layer || !layer->imageContext() || !layer->imageAlphaContext()) return nullptr;
  layer->setVisible(true);
  layer->setName(findUniqueLayerName(document, getLocalizedString("Text")));
  // It belongs to the document (the layer writers take only such layers), but stays out
  // of the observed list changes: it lives only while the save runs.
  layer->setImageData(data->shared_from_this());
  layers->insert(layers->begin(), layer);
  setDocCurrentLayerIndex(document, 0);
  return layer;
}

void ODSaverBridge::removeTopLayerOfDocumentData(ODImageDocumentDataBridge* data,
                                                 const std::shared_ptr<ODBitmapLayer>& layer,
                                                 std::uint64_t restoreCurrentLayer) {
  if (!data || !layer) return;
  ODDocumentData* document = data->docData().get();
  ODLayerList* layers = getDocLayers(document);
  if (!layers || layers->size() < 2 || layers->front() != layer) return;
  layers->erase(layers->begin());
  layer->setImageData(nullptr);
  setDocCurrentLayerIndex(document, restoreCurrentLayer);
}

bool ODSaverBridge::splitMultiPage(ODImageDocumentDataBridge* data, const std::string& destination,
                                   const std::string& extension) {
  if (!data || destination.empty() || extension.empty()) return false;
  ODDocumentData* document = data->docData().get();
  if (!document) return false;
  // The save panel's choice names the pages; a file made here only to name them goes again
  // afterwards. One that already existed stays: it may be the document's own file.
  const bool existed = std::filesystem::exists(destination);
  if (!existed) {
    std::ofstream create(destination, std::ios::binary);
    if (!create) return false;
  }
  FSRef ref;
  bool isFolder = false;
  const bool made = FSRefFromPOSIXPath(destination, &ref, &isFolder) == noErr && !isFolder;
  if (made) splitMultiPageDocument(ODImageDocumentDataBridge::sharedContext(), document, &ref, extension);
  if (!existed && destination != document->fileURL()) {
    std::error_code ignored;
    std::filesystem::remove(destination, ignored);
  }
  return made;
}

bool ODSaverBridge::exportPDFRange(const std::string& source, const std::string& destination,
                                   const std::vector<std::int64_t>& ranges) {
  return exportPDFPageRanges(source, destination, ranges.data(), std::int64_t(ranges.size()));
}
bool ODSaverBridge::addEmptyPDFPage(const std::string& path) { return appendEmptyPDFPage(path); }
bool ODSaverBridge::removeLastPDFPage(const std::string& path) { return od::removeLastPDFPage(path); }

}  // namespace od
