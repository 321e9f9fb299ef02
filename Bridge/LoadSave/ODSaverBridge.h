// How an open image is written to a file. The destination path becomes the parent
// folder's reference and the item name the save road takes (the file keeps its name,
// a colon included; the text name that travels with the job has an underscore for
// it); the format is
// the one the context's preference "lastSaveFileTypeIndex" names (an autosave under a
// new name picks PNG for images of up to 8 bits per component and TIFF beyond, and
// puts the chosen index back). After every attempt the model's observers hear
// "imageContext", "selectionShape", "currentFilmFrame" and "fileName".
//
// The answer is the save road's own: a failed write answers false and leaves the
// document marked changed, whatever the format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODSaverBridge {
 public:
  ODSaverBridge() = delete;

  static bool writeDocumentData(ODImageDocumentDataBridge* data, const std::string& path, bool saveAs, bool copy,
                                bool onlySelection, bool changed, bool autosave);
  static bool writeDocumentData(ODImageDocumentDataBridge* data, const std::string& path,
                                ODBContextManager* context, bool saveAs, bool copy, bool onlySelection, bool changed,
                                bool autosave);
  /// A save as (a copy: the document keeps its name and file; copy) in the given format; the context's format index is put back afterwards.
  static bool writeDocumentData(ODImageDocumentDataBridge* data, const std::string& path, std::int32_t format,
                                bool copy = false);
  static bool writeDocumentData(ODImageDocumentDataBridge* data, const std::string& path, std::int32_t format,
                                ODBContextManager* context);

  /// A save over the document's own JPEG file whose pixels are as they were read: only
  /// the metadata goes into the file, the compressed picture stays. Whether it was
  /// written; none when the picture has to be written whole. The caller has made sure
  /// that the file is still the one the document read or last wrote.
  static std::optional<bool> writeOnlyChangedMetadata(ODImageDocumentDataBridge* data, const std::string& path);

  /// Lower case plain ASCII of at most 254 characters; none for an empty name.
  static std::optional<std::string> fileNameReadyForWeb(const std::string& name);
  /// A new image of the current layer (the caller releases it).
  static CGImageRef copyImageOfDocumentData(ODImageDocumentDataBridge* data);
  /// Draws the image over the whole current layer.
  static void restoreImage(CGImageRef image, ODImageDocumentDataBridge* data);

  /// Appends an invisible layer holding all layers composited and makes it current;
  /// false, with the layers untouched, when no such layer can be made.
  /// deleteTmpLayerOfDocumentData with the index that was current before removes it
  /// again: call it only after a merge that answered true.
  static bool mergeAllLayersOfDocumentDataIntoNewCurrentLayer(ODImageDocumentDataBridge* data);
  static void deleteTmpLayerOfDocumentData(ODImageDocumentDataBridge* data, std::uint64_t restoreCurrentLayer);
  /// Puts an empty transparent layer named "Text" on top of the layers and makes it
  /// current, so that texts drawn for a save go into a layer of their own (written as a
  /// layer where the format keeps layers); null when none can be made.
  /// removeTopLayerOfDocumentData takes it away again.
  static std::shared_ptr<ODBitmapLayer> addTopLayerForTexts(ODImageDocumentDataBridge* data);
  static void removeTopLayerOfDocumentData(ODImageDocumentDataBridge* data, const std::shared_ptr<ODBitmapLayer>& layer,
                                           std::uint64_t restoreCurrentLayer);

  /// Every page of the document's file into the destination's folder, named after the
  /// destination; false when the destination cannot be made.
  static bool splitMultiPage(ODImageDocumentDataBridge* data, const std::string& destination,
                             const std::string& extension);
  /// Pages by inclusive pairs of page indices from 0 into a new PDF file; the others edit
  /// a PDF in place. Each answers whether it wrote the file.
  static bool exportPDFRange(const std::string& source, const std::string& destination,
                             const std::vector<std::int64_t>& ranges);
  static bool addEmptyPDFPage(const std::string& path);
  static bool removeLastPDFPage(const std::string& path);
};

}  // namespace od
