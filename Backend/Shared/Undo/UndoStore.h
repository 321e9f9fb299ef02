// The multi-step undo store. Every operation that changes an image records one step
// before it changes anything: the parts of the document it is about to change
// (palette, layer pixels, floating selection, slices) and the document's geometry go
// into a step file of the private temporary folder (or, with "ODKeepUndoInMemory",
// into memory blocks), and the document's undo manager gets the inverse action that
// puts exactly that state back. Releasing a step (the undo manager lets go of it)
// deletes its file and frees its blocks.
//
// Step file: from offset 0, only what the state flags ask for: the palette (256
// RGBColor, 1536 bytes, machine order), then per saved layer the image block and the
// alpha block, then the floating selection's block and its mask's block. A pixel block
// is five 32-bit integers in machine order (bytes per row, width, height, bits per
// pixel, flags: bit 0 grey, bit 1 image of a layer with alpha) and the rows, top first.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"

namespace od {

class ODBContextManager;

// ---- State flags ----------------------------------------------------------------------

enum : SInt16 {
  kUndoPalette = 0x01,
  kUndoPixels = 0x02,
  kUndoPixelsAndSlices = 0x04,
  kUndoEverything = 0x08,  // palette, pixels, selection, slices; tool colours reset
  kUndoAllLayers = 0x20,
  kUndoSelectionOnly = 0x40,
  // The current layer's pixels as the tiles a stroke reaches (ODUndoTiles), copied as it
  // first reaches them instead of the whole layer at its press; with kUndoSelectionOnly,
  // the selection as kUndoPixels keeps it.
  kUndoLayerTiles = 0x80,
};

/// The flags of a stroke's step.
inline constexpr SInt16 kUndoStrokeTiles = kUndoLayerTiles | kUndoSelectionOnly;

/// Action code of selection changes: keeps lossless saving and is discardable.
inline constexpr SInt16 kUndoActionSelection = 14;
/// Images above this size in either direction record nothing when
/// "ODDisableUndoForLargeImages" is on.
inline constexpr SInt64 kUndoLargeImageLimit = 8192;
/// Below this much free space on the temporary folder's volume the guard trims.
inline constexpr std::uint64_t kUndoDiskReserve = 1073741824ULL;

inline constexpr const char* kUndoDiskWarningMessage =
    "The data store of multiple undo steps is about to exceed available disk storage space.";
inline constexpr const char* kUndoDiskWarningInformative =
    "In order to protect your system's stability, Ordalith \nwill begin abandoning the oldest undo data and will no "
    "longer be able to revert your document all the way back its original state using multiple undo's. The "
    "\"Revert to Saved\" command will still work to restore the original state of your image.";

// ---- Records --------------------------------------------------------------------------

/// One saved layer.
struct T_UndoLayerRecS {
  SInt64 layerIndex;
  CGPoint layerPosition;
  CGSize layerScale;
  double layerAngle;
  CGPoint layerAnchor;
  UInt8 layerHasAlpha;
  SInt32 layerImageBitsPerPixel;
  SInt32 layerAlphaBitsPerPixel;
  void* layerImageBlock;  // SizedBlock kept in memory, or null
  void* layerAlphaBlock;
};

/// One saved step. The slices hold the step's own copies of the name and link
/// Handles, so a slice disposed of later leaves nothing dangling here.
struct T_UndoRecS {
  UInt8 undoCleared;
  SInt32 undoActionCode;
  FSRef undoFileRef;
  SInt32 undoWidth;
  SInt32 undoHeight;
  SInt32 undoBitsPerPixel;
  SInt16 undoStateFlags;
  SInt32 undoTool;
  SInt32 undoColorMode;
  UInt8 undoHasSelection;
  UInt8 undoHasFloating;
  UInt8 undoHasMask;
  T_SliceRecS undoSlices[kMaxSlices];
  double undoXdpi;
  double undoYdpi;
  double undoDisplayXFak;
  double undoDisplayYFak;
  SInt32 undoTransparentIndex;
  RGBColor undoTransparentRGB;
  UInt8 undoTransparentAktiv;
  UInt8 undoProfileValid;
  SInt32 undoIs3D;
  SInt32 undo3DMode;
  SInt32 undoCurrentLayer;
  UInt8 undoVelcronApplied;
  SInt32 undoMaskBitsPerPixel;
  void* undoSelectionBlock;  // SizedBlock kept in memory, or null
  void* undoMaskBlock;
  T_UndoLayerRecS* undoLayers;  // SizedBlock of undoLayerCount records
  SInt32 undoLayerCount;
};

/// The layout of a saved context beyond its depth: its colour space and pixel layout,
/// so that a context comes back as what it was (CMYK as CMYK, RGB 555 as RGB 555,
/// ARGB as ARGB, with the same profile), not as whatever model its depth suggests.
struct ODUndoContextLayout {
  CGPtr<CGColorSpace> space;
  std::size_t bitsPerComponent = 0;
  CGBitmapInfo bitmapInfo = 0;
};

/// The tiles of one layer that a stroke changed, each copied (image and alpha rows) before
/// the stroke first changed it. The layout is the layer's when the step began; a restore
/// into a layer of another layout does nothing.
struct ODUndoTiles {
  static constexpr std::size_t kTile = 256;
  std::size_t width = 0, height = 0, across = 0, down = 0;
  std::size_t imageBitsPerPixel = 0, alphaBitsPerPixel = 0;  // alpha 0: the layer had none
  std::vector<std::unique_ptr<std::uint8_t[]>> image, alpha;  // by tile, row-major; null: untouched
  // The layer's contexts while the stroke runs (let go when it ends).
  CGPtr<CGContext> imageContext, alphaContext;
  std::size_t kept = 0;  // tiles copied

  /// Binds to the contexts (alpha may be null); false for a layout that cannot be tiled.
  bool bind(CGContextRef imageContext, CGContextRef alphaContext);
  /// Copies the tiles under the rectangle (layer space, origin bottom left) not yet
  /// copied from the bound contexts.
  void keepRect(CGRect rect);
  /// Copies, from the bound contexts, every tile that `model` holds.
  void keepTilesOf(const ODUndoTiles& model);
  /// Whether the contexts have the layout the tiles were copied from.
  bool fits(CGContextRef imageContext, CGContextRef alphaContext) const;
  /// Writes the copied tiles back into the contexts (which fit).
  void writeInto(CGContextRef imageContext, CGContextRef alphaContext) const;
  /// Writes back the pixels of the rectangle (layer space, origin bottom left) that the
  /// copied tiles hold; the rest of the contexts stays as it is.
  void writeRectInto(CGContextRef imageContext, CGContextRef alphaContext, CGRect rect) const;
  /// The same into contexts of the rectangle's size and the tiles' layout, the
  /// rectangle's corner at their origin.
  void copyRectInto(CGContextRef imageContext, CGContextRef alphaContext, CGRect rect) const;

 private:
  void putRect(CGContextRef imageContext, CGContextRef alphaContext, CGRect rect, bool atOrigin) const;
};

/// Holds one step; releasing it frees the record (freeUndoRecord). The selection and
/// profile accessors may be used from any thread; the record by one thread at a time.
class ODUndoStateObject {
 public:
  /// The record zero-filled; undoData() is null when it could not be had.
  ODUndoStateObject();
  ~ODUndoStateObject();
  ODUndoStateObject(const ODUndoStateObject&) = delete;
  ODUndoStateObject& operator=(const ODUndoStateObject&) = delete;

  T_UndoRecS* undoData() { return record_.get(); }
  std::shared_ptr<ODSelection> selectionRegion() const;
  /// Stores a copy, so that later changes to the document's selection do not reach the
  /// saved state.
  void setSelectionRegion(const std::shared_ptr<ODSelection>& region);
  std::string profileURL() const;
  void setProfileURL(std::string url);
  /// The step's name in the Edit menu (from its action code); empty for an action
  /// number without a name.
  std::string actionName() const;
  /// The layouts of the step's pixel blocks, in the order the blocks were saved.
  std::vector<ODUndoContextLayout>& contextLayouts() { return layouts_; }
  /// A stroke step's tiles (kUndoLayerTiles); null for any other step.
  ODUndoTiles* tiles() { return tiles_.get(); }
  const ODUndoTiles* tiles() const { return tiles_.get(); }
  void setTiles(std::unique_ptr<ODUndoTiles> tiles) { tiles_ = std::move(tiles); }

 private:
  std::unique_ptr<ODUndoTiles> tiles_;
  std::unique_ptr<T_UndoRecS> record_;
  std::vector<ODUndoContextLayout> layouts_;
  mutable std::mutex mutex_;  // guards the selection and the profile
  std::shared_ptr<ODSelection> selection_;
  std::string profileURL_;
};

// ---- Entry points -----------------------------------------------------------------------

/// Records one step before a change (see the file comment); marks the document changed
/// in every case.
/// Why the document's changes record no undo step, as Edit > Undo says it (with where to
/// turn undo on); empty when they do: "allowsUndo" is off, or the picture is over
/// kUndoLargeImageLimit pixels a side while "ODDisableUndoForLargeImages" is on.
std::string undoSwitchedOffReason(ODBContextManager* context, const ODDocumentData* document);

void registerUndoStep(ODBContextManager* context, ODDocumentData* document, SInt16 action, SInt16 stateFlags,
                      bool diskCheck);
/// Fills the object's record and step file; false when the step could not be saved.
/// With kUndoLayerTiles the current layer's pixels are not copied: the object gets tiles
/// bound to the layer, holding at once the tiles `tilesLike` holds (a redo step of a
/// stroke), else none until keepUndoTilesInRect copies them.
bool saveUndoState(ODBContextManager* context, ODDocumentData* document, ODUndoStateObject* undoObject,
                   SInt32 action, SInt16 stateFlags, const ODUndoStateObject* tilesLike = nullptr);
/// Records a stroke's step (as registerUndoStep with kUndoStrokeTiles) and keeps it open
/// for the document: each change of the stroke first calls keepUndoTilesInRect with the
/// rectangle it is about to change, and the stroke's end calls endTiledUndoStep.
void registerTiledUndoStep(ODBContextManager* context, ODDocumentData* document, SInt16 action, bool diskCheck);
/// Copies into the document's open stroke step the tiles of the rectangle (current
/// layer space, origin bottom left) it does not hold yet; nothing without an open step.
void keepUndoTilesInRect(ODDocumentData* document, CGRect rect);
/// Closes the document's open stroke step: it lets go of the layer's contexts.
void endTiledUndoStep(ODDocumentData* document);
/// Puts the saved state back; *changedImage tells whether the current image context is
/// now another one. A step whose file or blocks cannot be read back leaves the
/// document as it was.
void restoreUndoState(ODDocumentData* document, ODUndoStateObject* undoObject, bool* changedImage);
/// The inverse action of a step: records the redo step (the step's own action and
/// flags, its layer current while saving) and restores; then syncs a mask document.
void restoreFromState(ODBContextManager* context, ODDocumentData* document,
                      const std::shared_ptr<ODUndoStateObject>& undoObject);
/// A mask document's image becomes its master's alpha context; the master is marked
/// changed, the mask document unchanged.
void syncMaskDocumentToMaster(ODDocumentData* document);
/// Deletes the step file and frees every block and slice copy of the record.
void freeUndoRecord(T_UndoRecS* record);
/// Deletes the step file when the reference is valid; the state flags become 0.
void deleteUndoFile(T_UndoRecS* record);
/// The disk guard: lowers the undo levels of the open documents one by one until the
/// volume has the reserve free again or nothing can be lowered, then sets them back to
/// "ODMaximumUndoSteps" (the dropped steps stay dropped).
void trimUndoLevels(ODBContextManager* context, const std::string& volumeFolder);
/// The mark that the disk warning was shown in this run.
void setUndoDiskWarningShown(bool shown);
bool undoDiskWarningShown();
/// Free bytes on the volume of the folder. Tests replace the probe; null restores the
/// file system's answer.
std::uint64_t getVolumeFreeSpace(const std::string& folder);
void setVolumeFreeSpaceProbe(std::function<std::uint64_t(const std::string& folder)> probe);
/// The number the next step file is named with ("%luG;Temp;").
std::uint64_t peekUndoFileCounter();

/// Parks the context's pixel bytes (bytes per row × height, raw) in the temporary file
/// "temp od": -1 when the file cannot be made, else the write's result.
OSErr writeContextToTempFile(ODBContextManager* context, FSRef* fileRef, CGContextRef bitmap);
/// Reads them back into a context of the same layout: the open or close error, or
/// eofErr when the file is shorter than the context.
OSErr readContextFromFile(const FSRef* fileRef, CGContextRef bitmap);

}  // namespace od
