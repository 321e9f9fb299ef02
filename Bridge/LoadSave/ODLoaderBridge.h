// Where new image models come from: every road that yields a new open image (a file,
// a preview, a blank image, the clipboard, a copy or a derived image) ends in one of
// these members. Each makes a fresh data bridge, hands its document data to one
// routine of the open-and-save pipeline with the backend context, and answers the
// bridge when the routine succeeds, none otherwise.
//
// Files are named by absolute paths (empty for none). Error codes go through an
// optional pointer: full loads 256 (read error), 3072 (cancelled by the user: an alert
// of the load was answered with its alternate button), 0 success; preview loads -19
// and -128. Report modes: 1 quiet, 3 preview, 5 interactive.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Formats/Codec/ResourceFiles.h"
#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODSelectionRegion;

using ODDataBridgePtr = std::shared_ptr<ODImageDocumentDataBridge>;

class ODLoaderBridge {
 public:
  ODLoaderBridge() = delete;

  /// The format argument that lets the readers recognise the file by its content.
  static constexpr std::int32_t kRecogniseFileFormat = 1;

  // File loads.
  static ODDataBridgePtr documentDataForURL(const std::string& path, std::int64_t* errorCode);
  static ODDataBridgePtr documentDataForURL(const std::string& path, std::int32_t format, std::int64_t* errorCode,
                                            bool silently = false);
  /// With reducedSide a JPEG may decode at 1/2, 1/4 or 1/8 of its size, the smallest
  /// scale at which both sides still reach reducedSide; other files load whole.
  static ODDataBridgePtr documentDataForURL(const std::string& path, std::int32_t format,
                                            ODBContextManager* context, std::int64_t* errorCode, bool silently,
                                            std::int32_t reducedSide = 0);
  /// A preview of about the size (rounded to whole pixels, halves away from zero).
  static ODDataBridgePtr documentPreviewDataForURL(const std::string& path, const void* loadOptions, CGSize size,
                                                   std::int64_t* errorCode);
  /// The same, quiet, reporting progress to the callback when both the callback and its
  /// context are given (then the end code 255 arrives exactly once, also on failure).
  static ODDataBridgePtr documentPreviewDataForURL(const std::string& path, const void* loadOptions, CGSize size,
                                                   ProgressCallback callback, void* callbackContext,
                                                   std::int64_t* errorCode);
  /// A picture of a selection for a consumer that shows, prints or films it, read the
  /// way every consumer of a selection reads one: the file judged whole first (cut,
  /// damaged and unreadable files are named in leftOut and answer null), then its preview
  /// of about the size read; all quietly on the calling thread.
  static ODDataBridgePtr selectionPreviewDataForURL(const std::string& path, LeftOutFiles* leftOut,
                                                    const void* loadOptions = nullptr, CGSize size = CGSize{0, 0});
  /// A quiet load reduced to about 200 x 200 pixels.
  static ODDataBridgePtr documentDataForPictureFrameWithFile(const std::string& path);

  // New images.
  static ODDataBridgePtr imageNewDocumentData(std::int64_t width, std::int64_t height, std::int64_t bitsPerPixel,
                                              std::int64_t resolution, bool transparentBackground,
                                              ODBContextManager* context);
  static ODDataBridgePtr imageNewDocumentData();
  static ODDataBridgePtr imageNewDocumentDataForMergedFolder(const std::string& folder, ProgressCallback callback,
                                                             void* callbackContext, std::int32_t kind);
  static ODDataBridgePtr documentDataWithQRCode(const std::string& text, std::int64_t scale);

  // From data, the clipboard and bitmaps.
  static ODDataBridgePtr documentDataFromData(const std::vector<std::uint8_t>& data);
  static ODDataBridgePtr documentDataWithImage(CGImageRef image, const std::string& name, std::int64_t xDpi,
                                               std::int64_t yDpi);
  /// Runs the acquire plug-in of the menu command (its about box with Alt); each image it
  /// delivers opens as a new document through the hook the application installed.
  static void runPhotoshopPluginAcquireByMenuCommandID(std::int64_t command, bool altPressed);
  static ODDataBridgePtr documentDataWithContext(CGContextRef context, const std::string& name, std::int64_t xDpi,
                                                 std::int64_t yDpi);
  static ODDataBridgePtr documentDataWithContext(CGContextRef context, const RGBColor* palette, std::int64_t xDpi,
                                                 std::int64_t yDpi);
  /// A new image of the clipboard's picture (the representation the interface collected
  /// and the user chose); none without one.
  static ODDataBridgePtr documentDataFromClipboard();
  /// The clipboard's placement rectangle ("OD rect pasteboard type"): exactly four
  /// doubles x, y, width, height in machine order, all finite; none otherwise.
  static std::optional<CGRect> clipboardPlacementRect(const std::vector<std::uint8_t>& bytes);
  /// The clipboard's region ("OD region pasteboard type"), another program's data: an
  /// archive is decoded only when every class in it is one of the region's own
  /// (the region, its geometry values and their array); none otherwise.
  static std::shared_ptr<ODSelectionRegion> clipboardRegion(const std::vector<std::uint8_t>& archive);

  // From other open images.
  static ODDataBridgePtr duplicateDocumentData(ODImageDocumentDataBridge* source, const std::string& name);
  static ODDataBridgePtr makeDocumentDataFromSelection(ODImageDocumentDataBridge* source, const std::string& name);
  static ODDataBridgePtr doNewDocumentDataByEXIFThumbnail(ODImageDocumentDataBridge* source);
  static ODDataBridgePtr doNewDocumentDataByFLIRData(ODImageDocumentDataBridge* source);
  static ODDataBridgePtr duplicateDocumentDataByFloydSteinberg(ODImageDocumentDataBridge* source,
                                                               bool isFloydSteinbergAlgorithm);
  /// Cells of (matrix + 1) x (matrix + 1) dots; the source stays as it is.
  static ODDataBridgePtr duplicateDocumentDataByDither(ODImageDocumentDataBridge* source, std::int64_t ditherMatrix);
  static ODDataBridgePtr duplicateDocumentDataByOrderedDither(ODImageDocumentDataBridge* source, std::int64_t kind);
  static ODDataBridgePtr makeDocumentDataFromMovie(ODImageDocumentDataBridge* source);
  static ODDataBridgePtr makeDocumentDataFromImages(const std::vector<ODImageDocumentDataBridge*>& images,
                                                    std::int64_t width, std::int64_t height, std::int64_t mode);
  static ODDataBridgePtr documentDataByImageCalculator(ODImageDocumentDataBridge* first,
                                                       ODImageDocumentDataBridge* second);
  static ODDataBridgePtr documentDataByMoveAllFrame(ODImageDocumentDataBridge* source);
  static ODDataBridgePtr documentDataForComparePicture(ODImageDocumentDataBridge* first,
                                                       ODImageDocumentDataBridge* second);
  /// On success the pair is linked both ways (master and mask).
  static ODDataBridgePtr documentDataWithAlphaMaskForMasterImage(const ODDataBridgePtr& master);
  /// Never none: empty when the core gives no channel images.
  static std::vector<ODDataBridgePtr> documentDatasByChannelsSplit(ODImageDocumentDataBridge* source);
  static ODDataBridgePtr documentDataByChannelsJoin(ODImageDocumentDataBridge* source);

  // Resource files.
  /// The image resources of the file's resource fork the loader can read; empty, with
  /// the fork's error in *error when given, for a file without a readable fork.
  static std::vector<ResourceListEntry> imageResourcesOfResourceFile(const FSRef& file, std::int16_t* error = nullptr);
  /// New document data of that resource of the file, read quietly; none when the fork
  /// does not hold it or it cannot be read.
  static ODDataBridgePtr documentDataFromResourceFile(const ResourceListEntry& item, const FSRef& file);
};

}  // namespace od
