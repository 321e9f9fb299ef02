/*
 * Keeps the frame table behind a film document and the layer that shows one of its frames. Showing
 * a frame copies its bitmap from the table into the current layer, and storing flattens the layers
 * and puts the result back into the current slot. Both sides meet in the image record: FilmPtr
 * holds the slots, FilmBilderAnz says how many count, and FilmAktBild names the slot the layer
 * stands for. Edited pixels therefore have to be stored before FilmAktBild changes or slots are
 * reordered. Inserting and deleting shift whole slots, and the Doc entries at the end mostly wrap
 * these operations and reselect the current frame where the layer must follow.
 */
#include "Backend/Shared/Film/FilmFrames.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Backend/Shared/Editing/LayerCompositing.h"
#include "Backend/Shared/Film/FrameComposition.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/DebugLog.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {

namespace {

using ContextPtr = CGPtr<CGContext>;

constexpr OSType kGIFFilm = FOUR_CHAR_CODE("GIFf");
constexpr OSType kPICSFilm = FOUR_CHAR_CODE("PICS");
// Milliseconds, given to a frame that has no frame before it to take a delay from;
// getFrameDelayTicks turns it into 3 ticks.
constexpr SInt32 kFirstFrameDelay = 60;

// Does no null test of its own, so a caller must already know that document is not null.
T_BildRecS* rec(ODDocumentData* document) { return document->bildPtr(); }

/// The rectangle (0, 0, width, height).
LongRectangleS rectOfSize(SInt64 width, SInt64 height) { return LongRectangleS{0, 0, SInt32(width), SInt32(height)}; }

/// The record's frame count as it can be used on the table: 0 .. kMaxFilmFrames.
SInt64 frameCount(const T_BildRecS* r) {
  // The field is signed and may hold a value the table cannot carry. Loops and memmove lengths
  // here use this limited count, so a stored -3 acts as an empty film instead of becoming a huge
  // size.
  if (r->FilmBilderAnz < 0) return 0;
  return r->FilmBilderAnz > kMaxFilmFrames ? kMaxFilmFrames : r->FilmBilderAnz;
}

/// The current frame's slot, or null without a table or for an index outside the film.
T_FrameRecS* currentFrame(ODDocumentData* document) {
  T_BildRecS* r = rec(document);
  if (!r->FilmPtr || r->FilmAktBild < 0 || r->FilmAktBild >= kFilmFrameCapacity) return nullptr;
  return &r->FilmPtr->BildArr[r->FilmAktBild];
}

/// Sets both changed flags (the document and the frame).
void setDocumentChangedFlags(ODDocumentData* document) {
  rec(document)->Geaendert = 1;
  rec(document)->FrameGeaendert = 1;
}

/// Frames at index and behind move up one slot (the last frame goes into the spare
/// slot behind it); the slot at index then holds a copy of the frame before it.
void openSlot(T_FilmRecS* film, SInt64 index, SInt64 count) {
  // Source and target overlap, hence memmove. The caller must leave a free slot behind the last
  // frame: with count 3 and index 1, slots 1 and 2 move to 2 and 3. An index equal to count moves
  // nothing.
  std::memmove(&film->BildArr[index + 1], &film->BildArr[index], sizeof(T_FrameRecS) * std::size_t(count - index));
  // This is a plain struct copy, pointers included, so two slots name the same context and palette
  // until the caller clears them in the new one.
  if (index > 0) film->BildArr[index] = film->BildArr[index - 1];
}

/// The new frame inserted behind the current one: the table gets a copy of the frame
/// before it, then the fields of a fresh frame. Null when the film is full.
T_FrameRecS* insertBehindCurrent(ODDocumentData* document) {
  T_BildRecS* r = rec(document);
  const SInt64 count = frameCount(r);
  if (!r->FilmPtr || count >= kMaxFilmFrames) return nullptr;
  // A current index outside the film is pulled to its nearest end, so the new frame still lands
  // directly behind an existing one.
  SInt64 current = r->FilmAktBild < 0 ? 0 : r->FilmAktBild >= count ? count - 1 : r->FilmAktBild;
  // An empty film makes the line above give -1 for a current index of 0.
  if (current < 0) current = 0;
  // With 3 frames and frame 1 current, the slot is 2: old frame 2 moves to slot 3, slot 2 starts
  // as a copy of frame 1, the count becomes 4 and frame 2 is current.
  const SInt64 slot = count == 0 ? 0 : current + 1;
  if (count > 0) openSlot(r->FilmPtr, slot, count);
  T_FrameRecS* frame = &r->FilmPtr->BildArr[slot];
  // The copy shares the context and palette of the frame before it: not its own.
  frame->frameContext = nullptr;
  // Plain assignment, not freeSizedBlock: the block still belongs to the frame before, and freeing
  // it here would leave that frame with a dangling palette.
  frame->FramePalettePtr = nullptr;
  frame->FrameODGWorldPtr = nullptr;
  r->FilmAktBild = SInt16(slot);
  r->FilmBilderAnz = SInt32(count + 1);
  return frame;
}

// Sets only these fields. In an inserted slot the others, such as DisposalMethod and
// FrameCustomColorTable, keep what openSlot copied from the frame before. The delay is inherited
// so that a new frame runs at its neighbour's pace.
void fillNewFrame(T_FrameRecS* frame, const T_FrameRecS* before, SInt64 width, SInt64 height, SInt64 depth) {
  frame->FrameRect = rectOfSize(width, height);
  frame->FrameBitsProPixel = SInt32(depth);
  frame->Gueltig = 1;
  frame->DelayZeit = before ? before->DelayZeit : kFirstFrameDelay;
  frame->UserInput = 0;
  frame->FrameTransparentAktiv = 0;
}

/// Fills frame m from the current image, as the GIF conversion makes its frames.
bool makeFrameFromCurrentImage(ODDocumentData* document, SInt64 m) {
  T_BildRecS* r = rec(document);
  T_FrameRecS* frame = &r->FilmPtr->BildArr[m];
  ContextPtr copy(copyCurrentImageContext(document));
  if (!copy) return false;
  frame->FrameRect = rectOfSize(r->Breite, r->Hoehe);
  frame->FrameBitsProPixel = SInt32(r->BitsProPixel);
  setFilmFrameContext(document, m, copy.get());
  frame->FrameCustomColorTable = 0;
  frame->Gueltig = 1;
  frame->DelayZeit = kFirstFrameDelay;
  frame->UserInput = 0;
  frame->DisposalMethod = 0;
  frame->FrameTransparentAktiv = r->TransparentAktiv;
  frame->FrameTransparentIndex = r->TransparentIndex;
  frame->FrameTransparentRGB = r->TransparentRGB;
  // The slot's old palette goes first, because the next line overwrites the only pointer to it.
  freeSizedBlock(&frame->FramePalettePtr);
  frame->FramePalettePtr = copyFramePalette(r->Palette);
  return true;
}

/// Drops a frame's context and palette.
void clearFrameContents(ODDocumentData* document, SInt64 index) {
  setFilmFrameContext(document, index, nullptr);
  freeSizedBlock(&rec(document)->FilmPtr->BildArr[index].FramePalettePtr);
}

}  // namespace

// ---- Helpers ------------------------------------------------------------------------

T_FilmRecS* allocateFilmTable() { return static_cast<T_FilmRecS*>(allocateSizedBlock(sizeof(T_FilmRecS))); }

// The caller owns the block and releases it with freeSizedBlock. A null palette is no error: the
// block is then returned without anything copied into it.
RGBColor* copyFramePalette(const RGBColor* palette) {
  auto* copy = static_cast<RGBColor*>(allocateSizedBlock(sizeof(RGBColor) * kPaletteEntries));
  if (copy && palette) std::memcpy(copy, palette, sizeof(RGBColor) * kPaletteEntries);
  return copy;
}

// ---- Selecting and showing ----------------------------------------------------------

void selectFilmFrame(ODDocumentData* document, SInt64 index) {
  if (!document) return;
  T_BildRecS* r = rec(document);
  const SInt64 count = frameCount(r);
  const SInt16 wanted = SInt16(index);
  // Stepping past either end wraps around. With 5 frames, -1 gives 4, 3 stays 3 and 5 gives 0. An
  // empty film can give -1 here, which the count test below keeps from being shown.
  const SInt64 frame = wanted < 0 ? count - 1 : wanted < count ? wanted : 0;
  // Happens even when no frame is shown afterwards, so selecting the frame that is already current
  // also drops the undo steps.
  discardUndoHistory(document);
  if (isFrameAnimationFilm(document) && r->FilmPtr && count > 0) showFilmFrame(document, frame);
}

// Overwrites the layer without storing it first. A caller that wants to keep edits must call
// storeRectAsFilmFrame while the old frame is still current.
void showFilmFrame(ODDocumentData* document, SInt64 index) {
  if (!document || index < 0 || index >= frameCount(rec(document))) return;
  T_BildRecS* r = rec(document);
  CGContextRef frame = getFilmFrameContext(document, index);
  CGContextRef image = getCurrentImageContext(document);
  // The layer may share its bitmap with a stored frame (a reader can hand the first
  // frame's context to both): copying the new frame into it would overwrite that frame,
  // and going back would show the other frame's pixels. The layer gets its own first.
  const SInt64 count = frameCount(r);
  // Every frame is compared, not just the requested one, since the layer could share its bitmap
  // with any slot. One replacement is enough: the layer's new bitmap is a fresh duplicate that no
  // slot holds.
  for (SInt64 i = 0; image && i < count; ++i) {
    if (getFilmFrameContext(document, i) != image) continue;
    ContextPtr own(ODQDuplicateBitmapContext(image));
    // Without a separate bitmap nothing is copied and FilmAktBild stays as it was, so the layer
    // and the index still agree.
    if (!own) return;
    setCurrentImageContext(document, own.get());
    image = getCurrentImageContext(document);
    break;
  }
  if (frame && image) {
    const CGRect whole = CGRectMake(0, 0, CGFloat(r->Breite), CGFloat(r->Hoehe));
    ODQCopyContextRect(frame, image, nullptr, whole, whole);
    if (CGContextRef alpha = getCurrentAlphaContext(document)) {
      if (ODQHasBitmapContextAlpha(frame)) {
        // The layer's mask runs opposite to alpha: 0 means opaque. A fully opaque frame pixel,
        // alpha 255, therefore becomes 0 in the mask.
        ODQFillMaskFromInvertedAlpha(frame, alpha, whole, whole);
      } else {
        // A frame without alpha is opaque all over.
        std::memset(CGBitmapContextGetData(alpha), 0, ODQGetBitmapContextDataSize(alpha));
      }
    }
  }
  // Set even when the frame has no context to copy; the layer then keeps its previous pixels.
  r->FilmAktBild = SInt16(index);
}

// ---- Storing the image into the current frame ---------------------------------------

void storeRectAsFilmFrame(ODBContextManager* context, ODDocumentData* document, LongRectangleS rect) {
  if (!document || !isFrameAnimationFilm(document)) return;
  T_FrameRecS* frame = currentFrame(document);
  if (!frame) return;
  // The sides may come in either order, so the size is taken without sign. An empty rectangle
  // leaves the frame untouched.
  const SInt64 w = std::llabs(rect.right - rect.left);
  const SInt64 h = std::llabs(rect.bottom - rect.top);
  if (w <= 0 || h <= 0) return;
  // Flattening and allocating come before the first write to the frame, so a failure in either
  // leaves the stored frame complete.
  ContextPtr flat(createFlattenedLayersContext(context, document, true, false));
  if (!flat) return;
  ContextPtr stored(ODQCreateBitmapContextLike(flat.get(), std::size_t(w), std::size_t(h)));
  if (!stored) return;
  // The cut-out moves to the origin of the new bitmap: a rectangle with left 10, right 50, top 5
  // and bottom 25 becomes a 40 × 20 bitmap. FrameRect below keeps the position on the canvas.
  ODQCopyContextRect(flat.get(), stored.get(), nullptr,
                     CGRectMake(CGFloat(rect.left), CGFloat(rect.top), CGFloat(rect.right - rect.left),
                                CGFloat(rect.bottom - rect.top)),
                     CGRectMake(0, 0, CGFloat(w), CGFloat(h)));
  T_BildRecS* r = rec(document);
  frame->FrameRect = rect;
  frame->FrameBitsProPixel = SInt32(r->BitsProPixel);
  setFilmFrameContext(document, r->FilmAktBild, stored.get());
  setDocumentChangedFlags(document);
  // Takes back one of the two flags just raised: the document has changed, but the frame now
  // matches the layer and needs no further storing.
  r->FrameGeaendert = 0;
}

// ---- Inserting and appending ----------------------------------------------------------

bool insertClipboardFilmFrame(ODBContextManager* context, CGImageRef picture, ODDocumentData* source,
                              ODDocumentData* document) {
  if (!document) return false;
  T_BildRecS* r = rec(document);
  // Either branch saves the layer's image into the table before the current index moves on: a
  // plain document as frame 0 of a new animation, a film into its current slot.
  if (r->FilmTyp == kBlankFourCharCode) {
    if (!makeGIFAnimationFromDocument(context, document)) return false;
  } else if (const T_FrameRecS* frame = currentFrame(document)) {
    storeRectAsFilmFrame(context, document, frame->FrameRect);
  }
  // Tested only now, so a call without a picture still converts a plain document or stores the
  // current frame before it answers false.
  if (!picture || !r->FilmPtr) return false;
  const std::size_t w = CGImageGetWidth(picture), h = CGImageGetHeight(picture);
  ContextPtr pixels(createContextLikeDocument(document, w, h, false));
  if (!pixels) return false;
  CGContextDrawImage(pixels.get(), CGRectMake(0, 0, CGFloat(w), CGFloat(h)), picture);
  r->FrameGeaendert = 0;
  bool localTables = false;
  for (SInt64 i = 0; i < frameCount(r); ++i) localTables |= r->FilmPtr->BildArr[i].FrameCustomColorTable != 0;
  T_FrameRecS* frame = insertBehindCurrent(document);
  if (!frame) return false;
  // FilmAktBild already names the new slot here, so the slot below it is the frame that was
  // current before.
  const T_FrameRecS* before = r->FilmAktBild > 0 ? frame - 1 : nullptr;
  fillNewFrame(frame, before, SInt64(w), SInt64(h), r->BitsProPixel);
  setFilmFrameContext(document, r->FilmAktBild, pixels.get());
  // The new frame gets a palette of its own only when some frame already uses a local colour
  // table. The source document's palette is preferred, as the picture's colours come from there.
  if (localTables) frame->FramePalettePtr = copyFramePalette(source ? rec(source)->Palette : r->Palette);
  // The selection was made on the frame that was current until now, so its context, mask and
  // region are dropped together.
  setSelectionContext(document, nullptr);
  setSelectionMaskContext(document, nullptr);
  document->setSelectionRegion(nullptr);
  r->FrameGeaendert = 0;
  // The picture may be smaller or larger than the canvas, while showFilmFrame copies a rectangle
  // of the full document size.
  expandFramesToFullCanvas(document);
  return true;
}

// Only the table and FilmAktBild change; the layer keeps its old pixels until the caller shows the
// frame. No expansion follows, because the frame is entered at the document's full size.
bool insertFilmFrameFromODGWorld(ODBContextManager* context, const ODGWorld* world, ODDocumentData* document) {
  if (!document) return false;
  T_BildRecS* r = rec(document);
  if (r->FilmTyp == kBlankFourCharCode && !makeGIFAnimationFromDocument(context, document)) return false;
  T_FrameRecS* frame = insertBehindCurrent(document);
  if (!frame) return false;
  const T_FrameRecS* before = r->FilmAktBild > 0 ? frame - 1 : nullptr;
  fillNewFrame(frame, before, r->Breite, r->Hoehe, r->BitsProPixel);
  setFilmFrameFromODGWorld(document, r->FilmAktBild, world);
  return true;
}

// FilmAktBild and the layer are left alone, so the document goes on showing the same frame.
bool appendFilmFrameFromDocument(ODDocumentData* document, ODDocumentData* source, bool expand) {
  if (!document || !source) return true;
  T_BildRecS* r = rec(document);
  logDebugMessage("aktFrame: %ld", long(r->FilmBilderAnz));
  if (!r->FilmPtr) {
    std::fprintf(stderr, "[OD] FilmPtr is NULL\n");
    return false;
  }
  if (r->FilmBilderAnz < 0 || r->FilmBilderAnz >= kMaxFilmFrames) {
    std::fprintf(stderr, "[OD] FilmBilderAnz is out of valid range\n");
    return false;
  }
  // The old count is the index of the spare slot, which becomes the new last frame. The count is
  // raised only after the slot has been filled.
  const SInt64 index = r->FilmBilderAnz;
  T_FrameRecS* frame = &r->FilmPtr->BildArr[index];
  const T_BildRecS* s = rec(source);
  ContextPtr copy(copyCurrentImageContext(source));
  fillNewFrame(frame, index > 0 ? frame - 1 : nullptr, s->Breite, s->Hoehe, s->BitsProPixel);
  freeSizedBlock(&frame->FramePalettePtr);
  // Only images of up to 8 bits per pixel get a palette; for deeper ones the pointer stays empty
  // after the free above.
  if (s->BitsProPixel <= 8) frame->FramePalettePtr = copyFramePalette(s->Palette);
  setFilmFrameContext(document, index, copy.get());
  r->FilmBilderAnz = SInt32(index + 1);
  if (expand) expandFramesToFullCanvas(document);
  return true;
}

// ---- Deleting and moving -------------------------------------------------------------

void deleteCurrentFilmFrame(ODBContextManager* context, ODDocumentData* document) {
  if (!document) return;
  T_BildRecS* r = rec(document);
  const SInt64 count = frameCount(r);
  if (!r->FilmPtr || count <= 0) return;
  SInt64 current = r->FilmAktBild;
  if (current < 0 || current >= count) current = count - 1;
  // Must come before the shift: the memmove overwrites this slot, and with it the pointers needed
  // to release its context and palette.
  clearFrameContents(document, current);
  // The spare slot behind the last frame is empty, so the last slot ends up empty too.
  std::memmove(&r->FilmPtr->BildArr[current], &r->FilmPtr->BildArr[current + 1],
               sizeof(T_FrameRecS) * std::size_t(count - current));
  std::memset(&r->FilmPtr->BildArr[count], 0, sizeof(T_FrameRecS));
  r->FilmBilderAnz = SInt32(count - 1);
  r->FrameGeaendert = 0;
  if (r->FilmBilderAnz == 0) {
    // Deleting the only frame leaves no frame to show or rebuild: the current index
    // stays 0 and the emptied slot is not refilled, so no index points past the film.
    r->FilmAktBild = 0;
    return;
  }
  if (current == 0) {
    r->FilmAktBild = 0;
    // The new first frame has to be in the layer before the store below, which flattens the layer
    // into slot 0. Otherwise the deleted frame's image would be written there.
    selectFilmFrame(document, 0);
    r->FilmPtr->BildArr[0].FrameRect = rectOfSize(r->Breite, r->Hoehe);
    storeRectAsFilmFrame(context, document, r->FilmPtr->BildArr[0].FrameRect);
  } else {
    // The following frame slides into the freed slot, so the index normally stays. Deleting frame
    // 3 of 4 leaves 3 frames and makes frame 2 current. The layer is not refreshed here;
    // removeDocCurrentFilmFrame does that.
    r->FilmAktBild = SInt16(current >= r->FilmBilderAnz ? r->FilmBilderAnz - 1 : current);
  }
}

// Slots move as whole structs, so each context and palette travels with its frame and nothing is
// released or duplicated. Equal indexes shift the slots down and up again and leave the order as
// it was.
void moveDocFilmFrame(ODDocumentData* document, SInt64 from, SInt64 to) {
  if (!document) return;
  T_BildRecS* r = rec(document);
  const SInt64 count = frameCount(r);
  if (!r->FilmPtr || from < 0 || to < 0 || from >= count || to >= count) return;
  T_FrameRecS saved = r->FilmPtr->BildArr[from];
  T_FrameRecS* slots = r->FilmPtr->BildArr;
  // Closes the gap at from, then opens one at to among the remaining count - 1 frames. During this
  // time saved holds the only copy of the moved slot.
  std::memmove(&slots[from], &slots[from + 1], sizeof(T_FrameRecS) * std::size_t(count - 1 - from));
  std::memmove(&slots[to + 1], &slots[to], sizeof(T_FrameRecS) * std::size_t(count - 1 - to));
  slots[to] = saved;
  SInt64 current = r->FilmAktBild;
  if (current == from) {
    current = to;
  } else {
    // Mirrors the two shifts, in the same order. With from 1, to 3 and frame 2 current, the
    // removal makes it 1 and the insertion behind it changes nothing. With from 3, to 0 and frame
    // 2 current, it becomes 3.
    if (from < current) --current;
    if (current >= to) ++current;
  }
  r->FilmAktBild = SInt16(current);
}

// ---- GIF animation and timing --------------------------------------------------------

bool makeGIFAnimationFromDocument(ODBContextManager* /*context*/, ODDocumentData* document) {
  if (!document) return false;
  T_BildRecS* r = rec(document);
  // A movie document is turned into frames by the movie layer; here only the image.
  T_FilmRecS* table = allocateFilmTable();
  if (!table) {
    r->FilmBilderAnz = 0;
    return false;
  }
  // Runs before the three fields are set, because it receives pointers to all of them and could
  // overwrite new values.
  if (r->FilmPtr) disposeFilmFrames(&r->FilmPtr, &r->FilmBilderAnz, &r->FilmTyp);
  r->FilmPtr = table;
  r->FilmBilderAnz = 0;
  makeFrameFromCurrentImage(document, 0);
  r->FilmBilderAnz = 1;
  r->FilmAktBild = 0;
  r->FilmTyp = kGIFFilm;
  return true;
}

// Integer division drops the fraction: 100 ms gives 6 ticks, 60 ms gives 3, and anything from 0 to
// 16 ms gives 0.
SInt32 getFrameDelayTicks(ODDocumentData* document) { return getDocCurrentFrameDelay(document) * 60 / 1000; }

// ---- Bridge entries --------------------------------------------------------------------

bool isDocFilmFile(ODDocumentData* document) { return document && rec(document)->FilmTyp != kBlankFourCharCode; }
bool isDocFilmLikeGIF(ODDocumentData* document) { return isFrameAnimationFilm(document); }
// The raw field, not limited to the table's size as frameCount does.
SInt32 getDocFilmFrameCount(ODDocumentData* document) { return document ? rec(document)->FilmBilderAnz : 0; }
SInt16 getDocCurrentFilmFrame(ODDocumentData* document) { return document ? rec(document)->FilmAktBild : 0; }
CGContextRef getDocFilmFrameContext(ODDocumentData* document, SInt64 index) {
  return getFilmFrameContext(document, index);
}
void setDocFilmFrameContext(ODDocumentData* document, SInt64 index, CGContextRef context) {
  setFilmFrameContext(document, index, context);
}
SInt32 getDocFrameDelayTicks(ODDocumentData* document) { return getFrameDelayTicks(document); }
// A document that is no frame animation counts as looping.
bool isDocFilmLoop(ODDocumentData* document) {
  return !isFrameAnimationFilm(document) || rec(document)->FilmLoop != 0;
}
void setDocFilmLoop(ODDocumentData* document, bool loop) {
  if (isFrameAnimationFilm(document)) rec(document)->FilmLoop = loop ? 1 : 0;
}
// Same path as selectFilmFrame, so the undo history is discarded here too.
void selectDocFilmFrameSilently(ODDocumentData* document, SInt64 index) { selectFilmFrame(document, index); }
bool shouldDocCheckFilmBeforeFrameChange(ODDocumentData* document) {
  return document && rec(document)->FilmTyp == kPICSFilm;
}
void storeImageIntoCurrentFilmFrame(ODBContextManager* context, ODDocumentData* document) {
  if (!isFrameAnimationFilm(document)) return;
  if (const T_FrameRecS* frame = currentFrame(document)) storeRectAsFilmFrame(context, document, frame->FrameRect);
}
// False for a document that already is a film, whose frames stay untouched.
bool convertDocToGIFAnimation(ODBContextManager* context, ODDocumentData* document) {
  return document && rec(document)->FilmTyp == kBlankFourCharCode && makeGIFAnimationFromDocument(context, document);
}

// The frame's own delay for a frame animation with a valid current slot, otherwise the record's.
// The setter below chooses in the same way, so a value is read back from where it was written.
SInt32 getDocCurrentFrameDelay(ODDocumentData* document) {
  if (!document) return 0;
  const T_FrameRecS* frame = isFrameAnimationFilm(document) ? currentFrame(document) : nullptr;
  return frame ? frame->DelayZeit : rec(document)->DelayZeit;
}

void setDocCurrentFrameDelay(ODDocumentData* document, SInt32 milliseconds, bool applyToAll) {
  if (!document) return;
  T_BildRecS* r = rec(document);
  T_FrameRecS* frame = isFrameAnimationFilm(document) ? currentFrame(document) : nullptr;
  if (!frame) {
    r->DelayZeit = milliseconds;
  } else if (applyToAll) {
    for (SInt64 i = 0; i < frameCount(r); ++i) r->FilmPtr->BildArr[i].DelayZeit = milliseconds;
  } else {
    frame->DelayZeit = milliseconds;
  }
}

// Frame 0 answers false whatever its flag says.
bool hasDocCurrentFrameLocalColorTable(ODDocumentData* document) {
  if (!document || rec(document)->FilmAktBild <= 0) return false;
  const T_FrameRecS* frame = currentFrame(document);
  return frame && frame->FrameCustomColorTable != 0;
}

void setDocCurrentFrameLocalColorTable(ODDocumentData* document, bool flag) {
  if (!document) return;
  T_FrameRecS* frame = currentFrame(document);
  // An unchanged flag ends here, so setting it twice does not replace the frame's existing palette
  // with the document's.
  if (!frame || (frame->FrameCustomColorTable != 0) == flag) return;
  frame->FrameCustomColorTable = flag ? 1 : 0;
  freeSizedBlock(&frame->FramePalettePtr);
  if (flag) frame->FramePalettePtr = copyFramePalette(rec(document)->Palette);
}

bool isDocCurrentFrameTransparent(ODDocumentData* document) {
  const T_FrameRecS* frame = document ? currentFrame(document) : nullptr;
  return frame && frame->FrameTransparentAktiv != 0;
}

void setDocCurrentFrameTransparent(ODDocumentData* document, bool flag, bool applyToAll) {
  if (!document) return;
  T_BildRecS* r = rec(document);
  T_FrameRecS* frame = currentFrame(document);
  if (!frame) return;
  if (applyToAll) {
    for (SInt64 i = 0; i < frameCount(r); ++i) r->FilmPtr->BildArr[i].FrameTransparentAktiv = flag ? 1 : 0;
  } else {
    frame->FrameTransparentAktiv = flag ? 1 : 0;
  }
  // The record keeps a transparency flag of its own, which is written along only while frame 0 is
  // current.
  if (r->FilmAktBild == 0) r->TransparentAktiv = flag ? 1 : 0;
}

// Reselecting brings the layer in line with the frame that moved into the current slot. With no
// frames left it shows nothing.
void removeDocCurrentFilmFrame(ODBContextManager* context, ODDocumentData* document) {
  deleteCurrentFilmFrame(context, document);
  if (document) selectFilmFrame(document, rec(document)->FilmAktBild);
}

bool insertDocFrameFromClipboard(ODBContextManager* context, CGImageRef picture, ODDocumentData* document) {
  const bool inserted = insertClipboardFilmFrame(context, picture, nullptr, document);
  // The insertion moves only the index, so the new frame still has to be copied into the layer.
  // After a failed insertion this shows the current frame again.
  if (document) selectFilmFrame(document, rec(document)->FilmAktBild);
  return inserted;
}

bool appendDocFilmFrameFromDocument(ODDocumentData* document, ODDocumentData* source) {
  return appendFilmFrameFromDocument(document, source, false);
}

void checkDocFrameSize(ODDocumentData* document) { expandFramesToFullCanvas(document); }

bool reverseDocFilmFrames(ODBContextManager* context, ODDocumentData* document) {
  if (!document) return true;
  T_BildRecS* r = rec(document);
  const SInt64 count = frameCount(r);
  if (r->_is3D || !isFrameAnimationFilm(document) || !r->FilmPtr || count < 1) return true;
  // Has to precede the reversal: FilmAktBild still names the edited frame's slot, and afterwards
  // that slot holds a different frame unless it is the middle one.
  if (r->FrameGeaendert) storeImageIntoCurrentFilmFrame(context, document);
  std::reverse(r->FilmPtr->BildArr, r->FilmPtr->BildArr + count);
  selectFilmFrame(document, 0);
  r->Geaendert = 1;
  return true;
}

}  // namespace od
