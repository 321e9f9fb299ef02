#include "Bridge/LoadSave/ODLoaderBridge.h"

#include <cmath>
#include <cstring>
#include <functional>

#include "Backend/Formats/Codec/PasteboardImport.h"
#include "Backend/Formats/Codec/ResourceFiles.h"
#include "Backend/Formats/JPEGFiles/JPEGReader.h"
#include "Backend/Formats/Native/PackageObjects.h"
#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Formats/Pipeline/PostLoadFinishing.h"
#include "Backend/Shared/Editing/ODSelectionRegion.h"
#include "Backend/Shared/EditingOperations/ClipboardData.h"
#include "Backend/Shared/Entries/ChannelEntries.h"
#include "Backend/Shared/ImageOps/FlattenedImage.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Palette/Dithering.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/StringLists/StringLists.h"
#include "Bridge/Alerts/ODBAlertsManager.h"
#include "Backend/Formats/Creation/DocumentCreation.h"
#include "Effects/PluginHost/PluginHost.h"
#include "Platform/Foundation/KeyedArchiveFiltering.h"

namespace od {
namespace {

constexpr std::int64_t kReadError = 256;
constexpr std::int64_t kUserCancelled = 3072;
constexpr std::int64_t kPreviewReadError = -19;
constexpr std::int64_t kPreviewUserCancelled = -128;
constexpr int kLoaderReportQuiet = 1;
constexpr int kReportPreview = 3;
constexpr int kReportInteractive = kReportInWindowNotice;
constexpr SInt32 kRecogniseFormat = ODLoaderBridge::kRecogniseFileFormat;
constexpr SInt32 kPictureFrameSize = 200;
constexpr SInt32 kUntitledLabel = 36;

using CoreRoutine = std::function<bool(ODBContextManager* context, ODDocumentData* target)>;

/// The common shape of a creating member: a new model, the routine fills its record,
/// the model when the routine succeeded.
/// The model of a record a reader filled, its layers observed (the reader may have put
/// in layers of its own after the model was made).
ODDataBridgePtr withListedLayers(ODDataBridgePtr bridge) {
  if (bridge) bridge->observeListedLayers();
  return bridge;
}

ODDataBridgePtr createDocument(const CoreRoutine& routine) {
  ODDataBridgePtr bridge = ODImageDocumentDataBridge::create();
  if (!bridge) return nullptr;
  return routine(ODImageDocumentDataBridge::sharedContext(), bridge->docData().get()) ? withListedLayers(bridge)
                                                                                       : nullptr;
}

bool fileRef(const std::string& path, FSRef* file) { return !path.empty() && FSRefFromPOSIXPath(path, file) == noErr; }

SInt32 roundedSide(double side) { return SInt32(std::round(side)); }

bool userChoseAlternate() {
  return ODBAlertsManager::sharedInstance().lastAlertResult() == ODBAlertsManager::kAlternateButton;
}

/// The localised "Untitled" for a missing name.
std::string nameOrUntitled(const std::string& name) { return name.empty() ? getGeneralLabel(kUntitledLabel) : name; }

}  // namespace

// ---- File loads -------------------------------------------------------------------------

ODDataBridgePtr ODLoaderBridge::documentDataForURL(const std::string& path, std::int64_t* errorCode) {
  return documentDataForURL(path, kRecogniseFormat, errorCode);
}

ODDataBridgePtr ODLoaderBridge::documentDataForURL(const std::string& path, std::int32_t format,
                                                   std::int64_t* errorCode, bool silently) {
  return documentDataForURL(path, format, ODImageDocumentDataBridge::sharedContext(), errorCode, silently);
}

ODDataBridgePtr ODLoaderBridge::documentDataForURL(const std::string& path, std::int32_t format,
                                                   ODBContextManager* context, std::int64_t* errorCode,
                                                   bool silently, std::int32_t reducedSide) {
  if (errorCode) *errorCode = kReadError;
  FSRef file;
  if (!fileRef(path, &file)) return nullptr;
  ODBAlertsManager::sharedInstance().resetLastResults();
  // A silent load (the verifier's, a filter's, a worker's) shows no alert, whatever its
  // readers find: the caller makes its own verdict of the load's mark.
  std::optional<QuietAlertsOnThisThread> quiet;
  if (silently) quiet.emplace();
  ODDataBridgePtr bridge = ODImageDocumentDataBridge::create();
  // Only the JPEG reader reads a reduced size as a scaled decode; other readers would
  // answer an embedded preview or a thumbnail.
  const bool reduced = reducedSide > 0 && fileBeginsAsJPEG(path.c_str());
  if (bridge && loadDocumentDataForBridge(context, format, bridge->docData().get(), true,
                                          silently ? kLoaderReportQuiet : kReportInteractive, file, nullptr, reduced,
                                          reduced ? reducedSide : 0, reduced ? reducedSide : 0, nullptr, nullptr)) {
    if (errorCode) *errorCode = 0;
    // The part that arrived opens; its window says what is missing, and what a reader
    // left out (metadata it ignored).
    std::string notice = incompleteImageDataNotice();
    if (const std::string notes = readerNotices(); !notes.empty()) notice += (notice.empty() ? "" : "\n") + notes;
    bridge->setOpenNotice(notice);
    return withListedLayers(bridge);
  }
  if (errorCode && userChoseAlternate()) *errorCode = kUserCancelled;
  return nullptr;
}

ODDataBridgePtr ODLoaderBridge::documentPreviewDataForURL(const std::string& path, const void* loadOptions,
                                                          CGSize size, std::int64_t* errorCode) {
  if (errorCode) *errorCode = kPreviewReadError;
  FSRef file;
  if (!fileRef(path, &file)) return nullptr;
  ODBAlertsManager::sharedInstance().resetLastResults();
  ODDataBridgePtr bridge = ODImageDocumentDataBridge::create();
  if (bridge && loadDocumentDataForBridge(ODImageDocumentDataBridge::sharedContext(), kRecogniseFormat,
                                          bridge->docData().get(), false, kReportPreview, file, loadOptions, true,
                                          roundedSide(size.width), roundedSide(size.height), nullptr, nullptr))
    return withListedLayers(bridge);
  if (errorCode && userChoseAlternate()) *errorCode = kPreviewUserCancelled;
  return nullptr;
}

ODDataBridgePtr ODLoaderBridge::documentPreviewDataForURL(const std::string& path, const void* loadOptions,
                                                          CGSize size, ProgressCallback callback,
                                                          void* callbackContext, std::int64_t* errorCode) {
  if (errorCode) *errorCode = kPreviewReadError;
  FSRef file;
  if (!fileRef(path, &file)) return nullptr;
  ODDataBridgePtr bridge = ODImageDocumentDataBridge::create();
  if (!bridge) return nullptr;
  ProgressReporter* reporter =
      callback && callbackContext ? createPreviewProgressReporter(callback, callbackContext) : nullptr;
  std::shared_ptr<ODDocumentData> document = bridge->docData();
  const bool loaded = loadDocumentPreview(ODImageDocumentDataBridge::sharedContext(), &document, file, loadOptions,
                                          roundedSide(size.width), roundedSide(size.height), reporter);
  finishPreviewProgressReporter(&reporter);
  return loaded ? withListedLayers(bridge) : nullptr;
}

ODDataBridgePtr ODLoaderBridge::selectionPreviewDataForURL(const std::string& path, LeftOutFiles* leftOut,
                                                           const void* loadOptions, CGSize size) {
  // A preview is read from what decodes (a JPEG's thumbnail, its first scans): only the
  // whole file's open tells a cut or damaged picture, so that comes first.
  if (!selectionPictureIsWhole(ODImageDocumentDataBridge::sharedContext(), path, leftOut)) return nullptr;
  const QuietAlertsOnThisThread quiet;
  ODDataBridgePtr data = documentPreviewDataForURL(path, loadOptions, size, nullptr);
  if (!data && leftOut) leftOut->addWithReason(path, "could not be opened.");
  return data;
}

ODDataBridgePtr ODLoaderBridge::documentDataForPictureFrameWithFile(const std::string& path) {
  FSRef file;
  if (!fileRef(path, &file)) return nullptr;
  return createDocument([&](ODBContextManager* context, ODDocumentData* target) {
    return loadDocumentDataForBridge(context, kRecogniseFormat, target, false, kLoaderReportQuiet, file, nullptr, false,
                                     kPictureFrameSize, kPictureFrameSize, nullptr, nullptr);
  });
}

// ---- New images and images from data ------------------------------------------------------

ODDataBridgePtr ODLoaderBridge::imageNewDocumentData(std::int64_t width, std::int64_t height,
                                                     std::int64_t bitsPerPixel, std::int64_t resolution,
                                                     bool transparentBackground, ODBContextManager* context) {
  ODDataBridgePtr bridge = ODImageDocumentDataBridge::create();
  if (!bridge) return nullptr;
  return createNewDocument(context, bridge->docData().get(), SInt32(bitsPerPixel), 0, width, height,
                           double(resolution), transparentBackground)
             ? bridge
             : nullptr;
}

ODDataBridgePtr ODLoaderBridge::imageNewDocumentData() { return createDocument(createNewDocumentFromDefaults); }

ODDataBridgePtr ODLoaderBridge::imageNewDocumentDataForMergedFolder(const std::string& folder,
                                                                    ProgressCallback callback,
                                                                    void* callbackContext, std::int32_t kind) {
  FSRef ref;
  if (!fileRef(folder, &ref)) return nullptr;
  return createDocument([&](ODBContextManager* context, ODDocumentData* target) {
    return createMergedFolderDocument(context, target, callback, callbackContext, kind, &ref);
  });
}

ODDataBridgePtr ODLoaderBridge::documentDataWithQRCode(const std::string& text, std::int64_t scale) {
  return createDocument([&](ODBContextManager* context, ODDocumentData* target) {
    return createDocumentFromQRCodeText(context, target, text, scale);
  });
}

ODDataBridgePtr ODLoaderBridge::documentDataFromData(const std::vector<std::uint8_t>& data) {
  if (data.empty()) return nullptr;
  CGPtr<CGImage> image(createImageFromPastedData(data));
  if (!image) return nullptr;
  return documentDataWithImage(image.get(), "Scan", 72, 72);
}

ODDataBridgePtr ODLoaderBridge::documentDataWithImage(CGImageRef image, const std::string& name, std::int64_t xDpi,
                                                      std::int64_t yDpi) {
  if (!image) return nullptr;
  return createDocument([&](ODBContextManager* core, ODDocumentData* target) {
    return createDocumentFromImage(core, image, nameOrUntitled(name), xDpi, yDpi, target);
  });
}

void ODLoaderBridge::runPhotoshopPluginAcquireByMenuCommandID(std::int64_t command, bool altPressed) {
  const auto number = std::int32_t(std::clamp<std::int64_t>(command, INT32_MIN, INT32_MAX));
  runPluginAcquireCommand(ODImageDocumentDataBridge::sharedContext(), number, altPressed);
}

ODDataBridgePtr ODLoaderBridge::documentDataWithContext(CGContextRef context, const std::string& name,
                                                        std::int64_t xDpi, std::int64_t yDpi) {
  if (!context) return nullptr;
  return createDocument([&](ODBContextManager* core, ODDocumentData* target) {
    return createDocumentFromContext(core, context, nameOrUntitled(name), xDpi, yDpi, target);
  });
}

ODDataBridgePtr ODLoaderBridge::documentDataWithContext(CGContextRef context, const RGBColor* palette,
                                                        std::int64_t xDpi, std::int64_t yDpi) {
  if (!context) return nullptr;
  return createDocument([&](ODBContextManager* core, ODDocumentData* target) {
    return createDocumentFromContextWithPalette(core, context, xDpi, yDpi, palette, target);
  });
}

ODDataBridgePtr ODLoaderBridge::documentDataFromClipboard() {
  // The interface collects the clipboard's image representations; a new image is made
  // of the one chosen, at the size it has.
  return createDocument([&](ODBContextManager* context, ODDocumentData* target) {
    return createDocumentFromClipboard(context, target, availableImageDatasInPasteboard(*generalPasteboard()), nullptr,
                                       CGRectZero);
  });
}

std::optional<CGRect> ODLoaderBridge::clipboardPlacementRect(const std::vector<std::uint8_t>& bytes) {
  double values[4];
  if (bytes.size() != sizeof values) return std::nullopt;
  std::memcpy(values, bytes.data(), sizeof values);
  for (double v : values)
    if (!std::isfinite(v)) return std::nullopt;
  return CGRectMake(values[0], values[1], values[2], values[3]);
}

std::shared_ptr<ODSelectionRegion> ODLoaderBridge::clipboardRegion(const std::vector<std::uint8_t>& archive) {
  // Another program's data: only the region's own classes are ever decoded.
  static const std::vector<std::string> kRegionClasses = {"ODSelectionRegion", "NSValue", "NSArray",
                                                          "NSMutableArray"};
  registerNativeArchiveClasses();
  auto decoded =
      std::dynamic_pointer_cast<ArchivedSelectionRegion>(unarchiveObjectOfClasses(archive, kRegionClasses));
  return decoded ? decoded->region : nullptr;
}

// ---- From other open images ---------------------------------------------------------------

ODDataBridgePtr ODLoaderBridge::duplicateDocumentData(ODImageDocumentDataBridge* source, const std::string& name) {
  return source ? ODImageDocumentDataBridge::createCopyFrom(source->docData().get(), nameOrUntitled(name)) : nullptr;
}

ODDataBridgePtr ODLoaderBridge::makeDocumentDataFromSelection(ODImageDocumentDataBridge* source, const std::string&) {
  if (!source) return nullptr;
  return createDocument([&](ODBContextManager* context, ODDocumentData* target) {
    return createDocumentFromSelection(context, source->docData().get(), target);
  });
}

ODDataBridgePtr ODLoaderBridge::doNewDocumentDataByEXIFThumbnail(ODImageDocumentDataBridge* source) {
  if (!source) return nullptr;
  return createDocument([&](ODBContextManager* context, ODDocumentData* target) {
    return createDocumentFromEXIFThumbnail(context, source->docData().get(), target);
  });
}

ODDataBridgePtr ODLoaderBridge::doNewDocumentDataByFLIRData(ODImageDocumentDataBridge* source) {
  if (!source) return nullptr;
  return createDocument([&](ODBContextManager* context, ODDocumentData* target) {
    return createDocumentFromFLIRData(context, source->docData().get(), target);
  });
}

ODDataBridgePtr ODLoaderBridge::duplicateDocumentDataByFloydSteinberg(ODImageDocumentDataBridge* source,
                                                                      bool isFloydSteinbergAlgorithm) {
  if (!source) return nullptr;
  return createDocument([&](ODBContextManager* context, ODDocumentData* target) {
    return duplicateDocumentByErrorDiffusion(context, source->docData().get(), target, isFloydSteinbergAlgorithm);
  });
}

ODDataBridgePtr ODLoaderBridge::duplicateDocumentDataByDither(ODImageDocumentDataBridge* source,
                                                              std::int64_t ditherMatrix) {
  if (!source) return nullptr;
  const auto cells = SInt32(ditherMatrix + 1);
  return createDocument([&](ODBContextManager* context, ODDocumentData* target) {
    return duplicateDocumentByDitherMatrix(context, source->docData().get(), target, cells);
  });
}

ODDataBridgePtr ODLoaderBridge::duplicateDocumentDataByOrderedDither(ODImageDocumentDataBridge* source,
                                                                     std::int64_t kind) {
  if (!source) return nullptr;
  return createDocument([&](ODBContextManager* context, ODDocumentData* target) {
    return duplicateDocumentByOrderedDither(context, source->docData().get(), target, SInt16(kind));
  });
}

ODDataBridgePtr ODLoaderBridge::makeDocumentDataFromMovie(ODImageDocumentDataBridge* source) {
  if (!source) return nullptr;
  return createDocument([&](ODBContextManager* context, ODDocumentData* target) {
    return createAnimationFromMovie(context, source->docData().get(), target);
  });
}

ODDataBridgePtr ODLoaderBridge::makeDocumentDataFromImages(const std::vector<ODImageDocumentDataBridge*>& images,
                                                           std::int64_t width, std::int64_t height,
                                                           std::int64_t mode) {
  if (images.empty()) return nullptr;
  std::vector<ODDocumentData*> documents;
  documents.reserve(images.size());
  for (ODImageDocumentDataBridge* image : images) documents.push_back(image ? image->docData().get() : nullptr);
  return createDocument([&](ODBContextManager* context, ODDocumentData* target) {
    return createConcatenatedDocument(context, documents, width, height, mode, target);
  });
}

ODDataBridgePtr ODLoaderBridge::documentDataByImageCalculator(ODImageDocumentDataBridge* first,
                                                              ODImageDocumentDataBridge* second) {
  if (!first || !second) return nullptr;
  return createDocument([&](ODBContextManager* context, ODDocumentData* target) {
    return createImageCalculatorDocument(context, target, first->docData().get(), second->docData().get());
  });
}

ODDataBridgePtr ODLoaderBridge::documentDataByMoveAllFrame(ODImageDocumentDataBridge* source) {
  if (!source) return nullptr;
  return createDocument([&](ODBContextManager* context, ODDocumentData* target) {
    return mergeAllFramesIntoDocument(context, source->docData().get(), target);
  });
}

ODDataBridgePtr ODLoaderBridge::documentDataForComparePicture(ODImageDocumentDataBridge* first,
                                                              ODImageDocumentDataBridge* second) {
  if (!first || !second) return nullptr;
  return createDocument([&](ODBContextManager* context, ODDocumentData* target) {
    return createComparePictureDocument(context, first->docData().get(), second->docData().get(), target);
  });
}

ODDataBridgePtr ODLoaderBridge::documentDataWithAlphaMaskForMasterImage(const ODDataBridgePtr& master) {
  if (!master) return nullptr;
  ODDataBridgePtr mask = createDocument([&](ODBContextManager* context, ODDocumentData* target) {
    return createAlphaMaskDocument(context, master->docData().get(), target);
  });
  if (mask) {
    mask->setMasterDocumentData(master);
    master->setChildMaskDocumentData(mask);
  }
  return mask;
}

std::vector<ODDataBridgePtr> ODLoaderBridge::documentDatasByChannelsSplit(ODImageDocumentDataBridge* source) {
  std::vector<ODDataBridgePtr> out;
  if (!source) return out;
  for (auto& channel : splitDocumentChannels(ODImageDocumentDataBridge::sharedContext(), source->docData().get()))
    if (auto bridge = ODImageDocumentDataBridge::createWithDocumentData(std::move(channel))) out.push_back(bridge);
  return out;
}

// A model only when the join made a new image: a join that fails (it has told the user
// why) or one that joined a same-window split in place leaves the target empty, and an
// empty image is no result to open a window for.
ODDataBridgePtr ODLoaderBridge::documentDataByChannelsJoin(ODImageDocumentDataBridge* source) {
  if (!source) return nullptr;
  return createDocument([&](ODBContextManager* context, ODDocumentData* target) {
    return joinChannelsIntoImage(context, source->docData().get(), target) && getImageWidth(target) > 0;
  });
}

// ---- Resource files ----------------------------------------------------------------------

std::vector<ResourceListEntry> ODLoaderBridge::imageResourcesOfResourceFile(const FSRef& file, std::int16_t* error) {
  std::vector<ResourceListEntry> list;
  const OSErr e = listResourceFileImages(&file, &list);
  if (error) *error = e;
  return list;
}

ODDataBridgePtr ODLoaderBridge::documentDataFromResourceFile(const ResourceListEntry& item, const FSRef& file) {
  const std::string path = POSIXPathOfFSRef(&file);
  if (path.empty()) return nullptr;
  return createDocument([&](ODBContextManager* context, ODDocumentData* target) {
    CodecReadArgs args;
    args.context = context;
    args.document = target;
    args.file = &file;
    args.fileName = path.substr(path.find_last_of('/') + 1);
    args.alertKind = kLoaderReportQuiet;
    return readResourceFileEntry(args, item) && getImageWidth(target) > 0;
  });
}

}  // namespace od
