/*
 * Reads and writes the tool settings, colours, transparency, selection and stamp source kept in a
 * document's record, which bildPtr() hands out. Functions that read the record themselves answer a
 * null document with zero, a default colour or a null pointer, and the setters among them ignore
 * one. Setting the tool, the pen width or a tool colour writes the document first and then the
 * context's parameter record, if there is one. The selection functions pass through to the edit
 * context helpers, or turn a copied region into a path. The stamp source is shared state across
 * all open documents: setting it clears every one of them before storing the new one.
 */
#include "Backend/Shared/Entries/ToolStateEntries.h"

#include <algorithm>
#include <cstring>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Editing/ODSelectionRegion.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/OpenDocuments.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

namespace {

// Null without a context. Callers test the result, so a missing context only skips remembering the
// value; the document is still changed.
T_ParameterRec* params(ODBContextManager* context) { return context ? context->paramPtr() : nullptr; }

}  // namespace

SInt16 getDocCurrentTool(ODDocumentData* document) { return document ? document->bildPtr()->Werkzeug : 0; }

void setDocCurrentTool(ODBContextManager* context, ODDocumentData* document, SInt16 tool) {
  if (!document) return;
  document->bildPtr()->Werkzeug = tool;
  if (T_ParameterRec* p = params(context)) setParamLastTool(p, tool);
}

SInt16 getDocToolSize(ODDocumentData* document) { return document ? document->bildPtr()->StiftBreite : 0; }

void setDocToolSize(ODBContextManager* context, ODDocumentData* document, SInt16 size) {
  if (!document) return;
  document->bildPtr()->StiftBreite = size;
  if (T_ParameterRec* p = params(context)) setParamLastPenWidth(p, size);
}

SInt16 getDocToolPatternIndex(ODDocumentData* document) { return document ? document->bildPtr()->FuellMuster : 0; }
void setDocToolPatternIndex(ODDocumentData* document, SInt16 index) {
  if (document) document->bildPtr()->FuellMuster = index;
}
SInt32 getDocToolPaintMode(ODDocumentData* document) { return document ? document->bildPtr()->blendMode : 0; }
void setDocToolPaintMode(ODDocumentData* document, SInt32 mode) {
  if (document) document->bildPtr()->blendMode = mode;
}

SInt32 getDocSpecialToolKind(ODDocumentData* document) {
  // The cast through SInt16 keeps the sign of the low half: a SonderID of 0x00010005 reads as 5,
  // and 0x0000FFFF reads as -1.
  return document ? SInt32(SInt16(document->bildPtr()->SonderID & 0xFFFF)) : 0;
}

void setDocSpecialToolKind(ODDocumentData* document, SInt32 kind) {
  if (!document) return;
  document->bildPtr()->SonderID = kind;
  // The flag follows the kind, so both fields have to be written together; a kind of 0 switches
  // the special tool off.
  document->bildPtr()->Sonderfunktion = kind != 0 ? 1 : 0;
}

RGBColor getDocForegroundColor(ODDocumentData* document) { return document ? document->bildPtr()->VFarbe : RGBColor{}; }

void setDocForegroundColor(ODBContextManager* context, ODDocumentData* document, RGBColor colour) {
  if (!document) return;
  T_BildRecS* r = document->bildPtr();
  r->VFarbe = colour;
  // The call takes both tool colours as a pair, so the unchanged background colour is read from
  // the record and passed along.
  propagateToolColors(context, document, colour, r->HFarbe);
  if (T_ParameterRec* p = params(context)) setParamLastVColor(p, colour);
}

RGBColor getDocBackgroundColor(ODDocumentData* document) { return document ? document->bildPtr()->HFarbe : RGBColor{}; }

void setDocBackgroundColor(ODBContextManager* context, ODDocumentData* document, RGBColor colour) {
  if (!document) return;
  T_BildRecS* r = document->bildPtr();
  r->HFarbe = colour;
  // Here the foreground is the unchanged half of the pair, and the argument order stays
  // foreground, then background.
  propagateToolColors(context, document, r->VFarbe, colour);
  if (T_ParameterRec* p = params(context)) setParamLastHColor(p, colour);
}

// The image background and the background tool colour are one field, HFarbe, so a change through
// either setter shows in both getters.
RGBColor getDocImageBackgroundColor(ODDocumentData* document) { return getDocBackgroundColor(document); }
void setDocImageBackgroundColor(ODDocumentData* document, RGBColor colour) {
  if (document) document->bildPtr()->HFarbe = colour;
}

// The pointer leads to the document's own palette and not to a copy: writing through it changes
// the document.
RGBColor* getDocColorPalette(ODDocumentData* document) { return document ? document->bildPtr()->Palette : nullptr; }

bool isDocColorPaletteValid(ODDocumentData* document) {
  if (!document) return false;
  const RGBColor* p = document->bildPtr()->Palette;
  // Entry 0 is the reference, so the loop starts at 1 and stops at the first difference. A palette
  // filled with one single colour, such as a zeroed one, counts as not valid.
  for (int i = 1; i < kPaletteEntries; ++i)
    if (p[i].red != p[0].red || p[i].green != p[0].green || p[i].blue != p[0].blue) return true;
  return false;
}

void setDocColorPalette(ODDocumentData* document, const RGBColor* palette) {
  // Always copies kPaletteEntries entries, so the caller's array must hold that many. memcpy also
  // requires that the source does not overlap the document's own palette.
  if (document && palette) std::memcpy(document->bildPtr()->Palette, palette, sizeof(RGBColor) * kPaletteEntries);
}

RGBColor getDocSwapColor1(ODDocumentData* document) { return document ? document->bildPtr()->SuchRGB : RGBColor{}; }
void setDocSwapColor1(ODDocumentData* document, RGBColor colour) {
  if (document) document->bildPtr()->SuchRGB = colour;
}
RGBColor getDocSwapColor2(ODDocumentData* document) { return document ? document->bildPtr()->ErsetzRGB : RGBColor{}; }
void setDocSwapColor2(ODDocumentData* document, RGBColor colour) {
  if (document) document->bildPtr()->ErsetzRGB = colour;
}
SInt16 getDocSwapColor1Index(ODDocumentData* document) { return document ? document->bildPtr()->SuchIndex : 0; }
void setDocSwapColor1Index(ODDocumentData* document, SInt16 index) {
  if (document) document->bildPtr()->SuchIndex = index;
}
SInt16 getDocSwapColor2Index(ODDocumentData* document) { return document ? document->bildPtr()->ErsetzIndex : 0; }
void setDocSwapColor2Index(ODDocumentData* document, SInt16 index) {
  if (document) document->bildPtr()->ErsetzIndex = index;
}

void getDocTransparentColor(ODDocumentData* document, RGBColor* colour, SInt32* index, bool* active) {
  getTransparentColorInfo(document, index, colour, active);
}

void setDocTransparentColor(ODBContextManager* context, ODDocumentData* document, bool active, RGBColor colour,
                            SInt32 index, bool allFrames, bool withUndo) {
  if (!document) return;
  T_BildRecS* r = document->bildPtr();
  // Registered before any field below is written, so that the step can still take in the old
  // transparency.
  if (withUndo) registerUndoStep(context, document, kUndoActionTransparency, kUndoPixels, true);
  // Colour, index and active flag belong together; writing them in one place keeps a frame from
  // holding a mixture of old and new values.
  auto setFrame = [&](T_FrameRecS& f) {
    f.FrameTransparentRGB = colour;
    f.FrameTransparentIndex = index;
    f.FrameTransparentAktiv = active ? 1 : 0;
  };
  // Zero without a film. The cap at kMaxFilmFrames bounds both the loop and the check of the
  // current frame, so neither indexes past BildArr.
  const int frames = r->FilmPtr ? std::min(clampFilmFrameCount(r->FilmBilderAnz), kMaxFilmFrames) : 0;
  if (allFrames && isFrameAnimationFilm(document))
    for (int i = 0; i < frames; ++i) setFrame(r->FilmPtr->BildArr[i]);
  // The current frame is set even without allFrames. The record's own fields stand for frame 0,
  // hence the early return: with frame 3 current, frame 3 gets the colour and the record keeps its
  // own.
  if (r->FilmTyp == FOUR_CHAR_CODE("GIFf") && r->FilmPtr) {
    const int current = r->FilmAktBild;
    if (current >= 0 && current < frames) setFrame(r->FilmPtr->BildArr[current]);
    if (current != 0) return;
  }
  r->TransparentRGB = colour;
  r->TransparentIndex = index;
  r->TransparentAktiv = active ? 1 : 0;
}

// A selection counts as floating once it has a bitmap context of its own; a mere outline does not.
bool isDocFloatingSelection(ODDocumentData* document) { return hasSelectionContext(document); }
CGContextRef getDocSelectionContext(ODDocumentData* document) { return getSelectionContext(document); }
void setDocSelectionContext(ODDocumentData* document, CGContextRef context) { setSelectionContext(document, context); }
CGContextRef getDocSelectionMaskContext(ODDocumentData* document) { return getSelectionMaskContext(document); }
void setDocSelectionMaskContext(ODDocumentData* document, CGContextRef context) {
  setSelectionMaskContext(document, context);
}

CGMutablePathRef copyDocSelectionShape(ODDocumentData* document) {
  const auto region = copySelectionRegion(document);
  if (!region) return nullptr;
  // The path at its original place is only an intermediate and is released by CGPtr on return; the
  // caller owns just the moved copy. With bounds starting at (40, 25) the outline moves by (-40,
  // -25).
  CGPtr<CGPath> path(region->newCGPath());
  if (!path) return nullptr;
  const CGRect bounds = region->bounds();
  return createOffsetPath(path.get(), -bounds.origin.x, -bounds.origin.y);
}

CGMutablePathRef copyDocSelectionPath(ODDocumentData* document) {
  const auto region = copySelectionRegion(document);
  return region ? region->newCGPath() : nullptr;
}

CGRect getDocSelectedBounds(ODDocumentData* document) { return getSelectionBounds(document); }

SInt32 getDocEmbeddedPathCount(ODDocumentData* document) { return document ? document->bildPtr()->PathAnz : 0; }

std::string getDocEmbeddedPathName(ODDocumentData* document, SInt32 index) {
  // Fetched up front because each early return below answers with it.
  const std::string unnamed = getLocalizedString("path with no name");
  if (!document) return unnamed;
  const T_BildRecS* r = document->bildPtr();
  // Only paths the record holds have a name: an index beyond the count (or the array)
  // would read a slot that holds nothing of this image.
  if (index < 0 || index >= r->PathAnz || index >= kMaxPaths) return unnamed;
  const Handle name = r->PathArr[index].NameHdl;
  const Size size = name ? GetHandleSize(name) : 0;
  // A name needs its length byte and at least one character, so a handle of 0 or 1 bytes has none.
  // The master pointer is checked too, since it can be null while the handle is not.
  if (size <= 1 || !*name) return unnamed;
  // Read as unsigned bytes, so that a length above 127 does not turn negative.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(*name);
  // The length byte is not trusted beyond the handle's size: with a 6-byte handle and a length
  // byte of 9, 5 characters are taken.
  const std::size_t length = std::min<std::size_t>(bytes[0], std::size_t(size - 1));
  return std::string(reinterpret_cast<const char*>(bytes + 1), length);
}

namespace {

// The document must not be null here. A source needs both coordinates and a layer; -1 in a
// coordinate marks that there is none.
bool hasStampSource(ODDocumentData* document) {
  const T_BildRecS* r = document->bildPtr();
  return r->StampX >= 0 && r->StampY >= 0 && document->stampLayer() != nullptr;
}

}  // namespace

// The argument is not looked at: a source in one open document enables stamping for all of them.
bool canDocStamp(ODDocumentData*) {
  for (const auto& d : getOpenDocuments())
    if (hasStampSource(d.get())) return true;
  return false;
}

CGPoint computeStampSourcePoint(ODDocumentData* document) {
  if (!document || !hasStampSource(document)) return CGPointMake(-1, -1);
  const T_BildRecS* r = document->bildPtr();
  // The source is stored as a fraction of the picture's size and scaled by the present size: 0.25
  // in a picture 800 wide gives x = 200.
  return CGPointMake(r->StampX * double(r->Breite), r->StampY * double(r->Hoehe));
}

void setDocStampSourcePoint(ODDocumentData* document, CGPoint point) {
  // There is at most one source among the open documents, so all are cleared first. Passing a null
  // document therefore just removes the source.
  for (const auto& d : getOpenDocuments()) {
    d->bildPtr()->StampX = -1;
    d->bildPtr()->StampY = -1;
    d->setStampLayer(nullptr);
  }
  if (!document) return;
  T_BildRecS* r = document->bildPtr();
  // Stored as a fraction, so 200 in a width of 800 becomes 0.25. A picture without width or height
  // keeps -1, which also avoids dividing by zero.
  r->StampX = r->Breite > 0 ? point.x / double(r->Breite) : -1;
  r->StampY = r->Hoehe > 0 ? point.y / double(r->Hoehe) : -1;
  ODLayerList* layers = getLayerList(document);
  const UInt64 current = getCurrentLayerIndex(document);
  // The index is unsigned, so the upper bound is the only check needed. Without a layer,
  // hasStampSource() stays false for this document even though the point is stored.
  if (layers && current < layers->size()) document->setStampLayer((*layers)[current]);
}

}  // namespace od
