// The per-document tool state (tool, pen width, pattern, paint mode, special tool,
// colours), the palette, swap and transparent colours, the selection queries the image
// view asks, the embedded path names and the stamp tool's source. Setters of the tool
// and its colours also remember them as the last tool settings for new documents.
#pragma once

#include <string>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;

inline constexpr SInt16 kUndoActionTransparency = 73;

SInt16 getDocCurrentTool(ODDocumentData* document);
void setDocCurrentTool(ODBContextManager* context, ODDocumentData* document, SInt16 tool);
SInt16 getDocToolSize(ODDocumentData* document);
void setDocToolSize(ODBContextManager* context, ODDocumentData* document, SInt16 size);
SInt16 getDocToolPatternIndex(ODDocumentData* document);
void setDocToolPatternIndex(ODDocumentData* document, SInt16 index);
SInt32 getDocToolPaintMode(ODDocumentData* document);
void setDocToolPaintMode(ODDocumentData* document, SInt32 mode);
/// The low 16 bits of the special tool kind.
SInt32 getDocSpecialToolKind(ODDocumentData* document);
/// Stores the kind; a nonzero kind makes a special tool active.
void setDocSpecialToolKind(ODDocumentData* document, SInt32 kind);

RGBColor getDocForegroundColor(ODDocumentData* document);
/// Stores the colour, spreads both tool colours to the other open documents (with
/// "ODWindowKeepColors") and remembers it as lastVColor.
void setDocForegroundColor(ODBContextManager* context, ODDocumentData* document, RGBColor colour);
RGBColor getDocBackgroundColor(ODDocumentData* document);
void setDocBackgroundColor(ODBContextManager* context, ODDocumentData* document, RGBColor colour);
RGBColor getDocImageBackgroundColor(ODDocumentData* document);
/// Only stores the field.
void setDocImageBackgroundColor(ODDocumentData* document, RGBColor colour);

RGBColor* getDocColorPalette(ODDocumentData* document);
/// Some entry 1 to 255 differs from entry 0.
bool isDocColorPaletteValid(ODDocumentData* document);
void setDocColorPalette(ODDocumentData* document, const RGBColor* palette);
RGBColor getDocSwapColor1(ODDocumentData* document);
void setDocSwapColor1(ODDocumentData* document, RGBColor colour);
RGBColor getDocSwapColor2(ODDocumentData* document);
void setDocSwapColor2(ODDocumentData* document, RGBColor colour);
SInt16 getDocSwapColor1Index(ODDocumentData* document);
void setDocSwapColor1Index(ODDocumentData* document, SInt16 index);
SInt16 getDocSwapColor2Index(ODDocumentData* document);
void setDocSwapColor2Index(ODDocumentData* document, SInt16 index);
void getDocTransparentColor(ODDocumentData* document, RGBColor* colour, SInt32* index, bool* active);
/// A GIF animation keeps the colour per frame (frame 0 also in the record); every other
/// document in the record. With allFrames every frame of a frame animation gets it.
void setDocTransparentColor(ODBContextManager* context, ODDocumentData* document, bool active, RGBColor colour,
                            SInt32 index, bool allFrames, bool withUndo);

bool isDocFloatingSelection(ODDocumentData* document);
CGContextRef getDocSelectionContext(ODDocumentData* document);
void setDocSelectionContext(ODDocumentData* document, CGContextRef context);
CGContextRef getDocSelectionMaskContext(ODDocumentData* document);
void setDocSelectionMaskContext(ODDocumentData* document, CGContextRef context);
/// The selection's outline moved so that its bounds start at (0, 0) (caller releases);
/// null without a selection.
CGMutablePathRef copyDocSelectionShape(ODDocumentData* document);
/// The selection's outline where it is (caller releases); null without a selection.
CGMutablePathRef copyDocSelectionPath(ODDocumentData* document);
CGRect getDocSelectedBounds(ODDocumentData* document);
SInt32 getDocEmbeddedPathCount(ODDocumentData* document);
/// The path's Pascal-string name, or the localized "path with no name" when it has none
/// or the index names no path.
std::string getDocEmbeddedPathName(ODDocumentData* document, SInt32 index);

/// Whether any open document has a stamp source.
bool canDocStamp(ODDocumentData* document);
/// The source point in pixels, or (-1, -1) without one.
CGPoint computeStampSourcePoint(ODDocumentData* document);
/// Clears every open document's stamp source, then makes this point and the current
/// layer the source.
void setDocStampSourcePoint(ODDocumentData* document, CGPoint point);

}  // namespace od
