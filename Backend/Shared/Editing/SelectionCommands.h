// The commands on the selection as a whole: invert, enlarge by one pixel, recall the
// last selection, fill, frame and highlight it, and the store of the last selection
// outline (the user default "edit last selection path": a keyed archive of the
// outline, stored relative to the top edge of the image).
#pragma once

#include <cstdint>
#include <vector>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"

namespace od {

class ODBContextManager;

inline constexpr const char* kLastSelectionPathKey = "edit last selection path";
inline constexpr SInt16 kUndoActionEnlargeSelection = 70;
inline constexpr SInt16 kUndoActionFillSelection = 71;
inline constexpr SInt16 kUndoActionFrameSelection = 115;
inline constexpr SInt16 kUndoActionHighlightSelection = 141;
/// The background colour of selected text, which highlighting darkens with.
inline constexpr RGBColor kSelectedTextBackgroundColor{0xB3B3, 0xD7D7, 0xFFFF};

void invertDocSelection(ODBContextManager* context, ODDocumentData* document);
void enlargeDocSelection(ODBContextManager* context, ODDocumentData* document);
void recallLastSelection(ODBContextManager* context, ODDocumentData* document);
void saveLastSelectionPath(ODBContextManager* context, ODDocumentData* document);
void fillDocSelectionWithForeColor(ODBContextManager* context, ODDocumentData* document);
void frameDocSelectionWithForeColor(ODBContextManager* context, ODDocumentData* document);
void highlightDocSelection(ODBContextManager* context, ODDocumentData* document);

/// A path (its points through t when one is given) as a keyed archive ("NSBezierPath"
/// holding its elements), and back; null for data that is no such archive or holds
/// malformed elements.
std::vector<std::uint8_t> archivePath(CGPathRef path, const CGAffineTransform* t = nullptr);
CGMutablePathRef createPathFromArchive(const std::vector<std::uint8_t>& data);

/// Darkens every pixel of a grey 8/16, 32 or 64-bit context to at most the colour
/// (component by component; grey contexts by the colour's grey level).
void darkenContextWithColor(CGContextRef context, const RGBColor& color);

}  // namespace od
