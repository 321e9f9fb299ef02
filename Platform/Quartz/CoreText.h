// Lines of styled text under the Core Text names the core calls: a font found by family
// name and traits, a line of text in that font, its typographic measures and drawing.
// Laid out by pango over fontconfig; drawn as glyph outlines through the context's
// path painter, so text lands on every context kind.
#pragma once

#include <cstdint>
#include <string>

#include "Platform/Foundation/AttributedString.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

struct CTFont;
struct CTLine;
using CTFontRef = CTFont*;
using CTLineRef = CTLine*;
void cgRetainRef(CTFont* p);
void cgReleaseRef(CTFont* p);
void cgRetainRef(CTLine* p);
void cgReleaseRef(CTLine* p);
struct CTFrame;
using CTFrameRef = CTFrame*;
void cgRetainRef(CTFrame* p);
void cgReleaseRef(CTFrame* p);

using CTFontSymbolicTraits = std::uint32_t;
inline constexpr CTFontSymbolicTraits kCTFontItalicTrait = 1u << 0;
inline constexpr CTFontSymbolicTraits kCTFontBoldTrait = 1u << 1;
inline constexpr CTFontSymbolicTraits kCTFontCondensedTrait = 1u << 6;

/// The font of the family (fontconfig's nearest face when it is missing) at the size.
CTFontRef CTFontCreateWithFamily(const std::string& family, CGFloat size, CTFontSymbolicTraits traits);
CGFloat CTFontGetSize(CTFontRef font);
void CTFontRelease(CTFontRef font);

/// The attributes the core gives a line: the colour always comes from the context (fill
/// colour, or stroke colour when stroking).
struct CTLineAttributes {
  /// Percent of the font size; above 0 the glyphs are stroked, not filled.
  CGFloat strokeWidth = 0;
  bool underline = false;
};

CTLineRef CTLineCreateWithText(const std::string& utf8, CTFontRef font, const CTLineAttributes& attributes);
void CTLineRelease(CTLineRef line);
/// Typographic width; ascent, descent and leading (each may be null) in points.
double CTLineGetTypographicBounds(CTLineRef line, CGFloat* ascent, CGFloat* descent, CGFloat* leading);
/// Draws the line with its baseline origin at the text position, through the text matrix
/// and the CTM, in the context's text drawing mode.
void CTLineDraw(CTLineRef line, CGContextRef c);

/// The text in the font set in a rectangle (user space): lines broken at words to its
/// width, running down from its top edge; what does not fit is drawn on (the caller
/// clips). Null for an empty rectangle or no font.
CTFrameRef CTFrameCreateWithText(const std::string& utf8, CTFontRef font, CGRect rect);
void CTFrameRelease(CTFrameRef frame);
/// Fills the glyphs through the CTM and the clip: characters with a foreground colour
/// in it, the others with the context's fill colour.
void CTFrameDraw(CTFrameRef frame, CGContextRef c);

/// Lays out an attributed string (copied) in frames: each run in its font, underline,
/// kerning and colour; characters without a font in the system font at this size.
struct CTFramesetter;
using CTFramesetterRef = CTFramesetter*;
void cgRetainRef(CTFramesetter* p);
void cgReleaseRef(CTFramesetter* p);
inline constexpr CGFloat kCTFramesetterDefaultFontSize = 12;
CTFramesetterRef CTFramesetterCreateWithAttributedString(const AttributedString& string);
void CTFramesetterRelease(CTFramesetterRef framesetter);
/// The string set in the rectangle (user space) as CTFrameCreateWithText sets a text:
/// lines broken at words to its width, running down from its top edge; the first
/// paragraph style aligns them. Null for an empty rectangle.
CTFrameRef CTFramesetterCreateFrame(CTFramesetterRef framesetter, CGRect rect);
/// The size of the laid-out string when its lines break at the constraint's width (0
/// or less: only at line ends).
CGSize CTFramesetterSuggestFrameSizeWithConstraints(CTFramesetterRef framesetter, CGSize constraints);

}  // namespace od
