// One open image: the image record held inline, and the object-valued parts of a
// document (layers, text objects, selection, file and profile locations, movie).
//
// Ownership:
//   - The document owns its record's owned fields (ImageRecordTypes.h) and frees them
//     when it goes (disposeImageRecord). Layers own their image and alpha contexts.
//   - Record fields holding contexts (CMYKContext, selectionContext,
//     selectionMaskContext, ImageReadyToDraw, every frame's frameContext) hold one
//     reference; change them through the setters of LayerAccessors.h, which retain the
//     new context and release the old one.
//   - copyImageRecord makes a working copy that shares the source's pointer fields; the
//     copy must be detached (detachImageRecordCopy) before it is released, after which
//     releasing it frees nothing the source holds.
// Documents are held by std::shared_ptr; the weak properties are std::weak_ptr.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Backend/Shared/ImageRecord/ImageRecordTypes.h"
#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Backend/Shared/ImageRecord/ODImageDocumentData.h"

namespace od {

class ODBContextManager;
struct ODKeptFileChunks;
struct IPTCAsRead;

using ODLayerList = std::vector<std::shared_ptr<ODBitmapLayer>>;
using ODTextList = std::vector<std::shared_ptr<ODText>>;

class ODDocumentData {
 public:
  /// A new document whose record holds the defaults of initImageRecord.
  explicit ODDocumentData(ODBContextManager* context);
  static std::shared_ptr<ODDocumentData> create(ODBContextManager* context);
  /// Releases the ready-to-draw bitmap, disposes of the record, then the properties
  /// (in reverse order of their declaration).
  ~ODDocumentData();
  ODDocumentData(const ODDocumentData&) = delete;
  ODDocumentData& operator=(const ODDocumentData&) = delete;

  /// The record; the address stays valid for the object's life.
  T_BildRecS* bildPtr() { return &record_; }
  const T_BildRecS* bildPtr() const { return &record_; }

  // Properties. Text properties stand for the locations (paths) of the document's
  // files; empty means none.
  std::shared_ptr<ODDocumentData> masterImageOfMask() const { return masterImageOfMask_.lock(); }
  void setMasterImageOfMask(const std::shared_ptr<ODDocumentData>& d) { masterImageOfMask_ = d; }
  std::shared_ptr<ODImageDocumentData> imageDataBackRef() const { return imageDataBackRef_.lock(); }
  void setImageDataBackRef(const std::shared_ptr<ODImageDocumentData>& b) { imageDataBackRef_ = b; }
  /// Null until first use (getLayerList creates it).
  const std::shared_ptr<ODLayerList>& layers() const { return layers_; }
  void setLayers(std::shared_ptr<ODLayerList> layers) { layers_ = std::move(layers); }
  const std::shared_ptr<ODTextList>& textObjects() const { return textObjects_; }
  void setTextObjects(std::shared_ptr<ODTextList> texts) { textObjects_ = std::move(texts); }
  const std::shared_ptr<ODText>& editedText() const { return editedText_; }
  void setEditedText(std::shared_ptr<ODText> text) { editedText_ = std::move(text); }
  const std::shared_ptr<ODSelection>& selectionRegion() const { return selectionRegion_; }
  /// Stores a copy of the region (null clears).
  void setSelectionRegion(const std::shared_ptr<ODSelection>& region) {
    selectionRegion_ = region ? region->copy() : nullptr;
  }
  /// Stores the region itself, without a copy: for a region the caller made and hands
  /// over, keeping no other use of it.
  void adoptSelectionRegion(std::shared_ptr<ODSelection> region) { selectionRegion_ = std::move(region); }
  const std::string& fileURL() const { return fileURL_; }
  void setFileURL(std::string url) { fileURL_ = std::move(url); }
  const std::string& displayName() const { return displayName_; }
  void setDisplayName(std::string name) { displayName_ = std::move(name); }
  const std::shared_ptr<QTMovie>& movie() const { return movie_; }
  void setMovie(std::shared_ptr<QTMovie> movie) { movie_ = std::move(movie); }
  std::shared_ptr<ODBitmapLayer> stampLayer() const { return stampLayer_.lock(); }
  void setStampLayer(const std::shared_ptr<ODBitmapLayer>& layer) { stampLayer_ = layer; }
  const std::string& profileURL() const { return profileURL_; }
  void setProfileURL(std::string url) { profileURL_ = std::move(url); }
  const std::string& cmykProfileURL() const { return cmykProfileURL_; }
  void setCmykProfileURL(std::string url) { cmykProfileURL_ = std::move(url); }
  /// Chunks of the opened file kept for its next save (ODKeptFileChunks.h); null for none.
  const std::shared_ptr<const ODKeptFileChunks>& keptFileChunks() const { return keptFileChunks_; }
  void setKeptFileChunks(std::shared_ptr<const ODKeptFileChunks> chunks) { keptFileChunks_ = std::move(chunks); }
  /// Whether the CMYK context holds the picture as it is now although the document
  /// changed since it was read (a cut made on the CMYK plates as well): the CMYK writers
  /// then write those plates instead of rendering the RGB pixels again. A new CMYK
  /// context, or any later change of the document, ends the claim.
  bool cmykPlatesCurrent() const { return cmykPlatesCurrent_; }
  void setCMYKPlatesCurrent(bool current) { cmykPlatesCurrent_ = current; }
  /// The IPTC of the opened file as it was read (the metadata engine's IPTCAsRead): an
  /// edit of some fields then changes those in the record's blocks and no others. Null
  /// for a document not read from a file.
  const std::shared_ptr<IPTCAsRead>& iptcAsRead() const { return iptcAsRead_; }
  void setIPTCAsRead(std::shared_ptr<IPTCAsRead> asRead) { iptcAsRead_ = std::move(asRead); }
  /// The file this document last wrote over its own name, told by its identity (the
  /// device, inode, length and modification time it had once written): while the file
  /// is still that one, it holds this document's picture, not what another program put
  /// there.
  struct WrittenFile {
    std::uint64_t device = 0, inode = 0, length = 0;
    std::int64_t modified = 0;  // nanoseconds
    bool operator==(const WrittenFile&) const = default;
  };
  const WrittenFile& lastWrittenFile() const { return lastWrittenFile_; }
  void setLastWrittenFile(const WrittenFile& file) { lastWrittenFile_ = file; }

 private:
  T_BildRecS record_{};
  std::weak_ptr<ODDocumentData> masterImageOfMask_;
  std::weak_ptr<ODImageDocumentData> imageDataBackRef_;
  std::shared_ptr<ODLayerList> layers_;
  std::shared_ptr<ODTextList> textObjects_;
  std::shared_ptr<ODText> editedText_;
  std::shared_ptr<ODSelection> selectionRegion_;
  std::string fileURL_;
  std::string displayName_;
  std::shared_ptr<QTMovie> movie_;
  std::weak_ptr<ODBitmapLayer> stampLayer_;
  std::string profileURL_;
  std::string cmykProfileURL_;
  std::shared_ptr<const ODKeptFileChunks> keptFileChunks_;
  bool cmykPlatesCurrent_ = false;
  std::shared_ptr<IPTCAsRead> iptcAsRead_;
  WrittenFile lastWrittenFile_;
};

// ---- Lifecycle of the record ------------------------------------------------------------

/// Fills a record with the defaults of a new document; with clearFirst the whole record
/// is zeroed first (whatever it owned is not freed: reset only a record that owns
/// nothing, or dispose of it first). Nothing for null. Reads the user defaults
/// "ODSaveOptionNetworkIDMNC", "ODSaveOptionCountryIDMCC", "ODSaveOptionJPEG2000Quality",
/// "ODCaliperRulerUseAsDefault" (then "ODCaliperRulerMode", "ODCaliperRulerUnit",
/// "ODCaliperRulerFactor") and the protractor lines of the current parameter record.
void initImageRecord(ODBContextManager* context, T_BildRecS* record, bool clearFirst);

/// Makes target (a new document) a working copy of source: the record copied byte for
/// byte, one layer holding the source's current image and alpha contexts, the floating
/// selection and CMYK contexts retained, profile locations, display name, movie and
/// kept file chunks shared. Every other pointer field is shared with the source until
/// detachImageRecordCopy.
void copyImageRecord(ODDocumentData* target, ODDocumentData* source);

/// Takes back from a working copy everything it shares with its source and frees what
/// the copy holds by itself; releasing the copy afterwards frees nothing of the source.
void detachImageRecordCopy(ODDocumentData* copy);

/// Frees everything the record owns (the contents, then the XMP packet and the
/// ExifTool text).
void disposeImageRecord(ODDocumentData* document);
/// The first half of disposeImageRecord.
void disposeImageRecordContents(ODDocumentData* document);

/// Releases every frame's context and palette, frees the table, sets the type to four
/// blanks and the count to 0. Nothing when the table is null. Counts outside 0 to the
/// table's capacity are clamped.
void disposeFilmFrames(T_FilmRecS** film, SInt32* frameCount, OSType* filmType);

/// Closes an open undo group and removes every undo step of the document, unless its
/// undo manager is undoing or redoing. Nothing without a data bridge or undo manager.
void discardUndoHistory(ODDocumentData* document);

/// Removes the current layer's alpha context when it has one.
void removeDocAlphaMask(ODDocumentData* document);

/// Gives the document a new file location (a path). The source-file reference
/// originalRef follows it (resolved through symbolic links) except for pages of a PDF
/// saved to another format, whose originalRef keeps naming the PDF. Nothing when the
/// location is the current one.
void setDocFileURL(ODDocumentData* document, const std::string& url);

/// Removes the alpha context of every layer (creating the layer list when missing).
void clearLayerAlphaContexts(ODDocumentData* document);

}  // namespace od
