// The painter libwpg draws through: each drawing call of librevenge's drawing interface
// becomes Quartz drawing in a 32-bit bitmap made at the start of the page, all lengths
// multiplied by the scale (pixels per inch). The WPG decoder process (ordalith-wpg) and
// the painter's tests include this; libwpg and librevenge are theirs alone.
#pragma once

#include <librevenge/librevenge.h>

#include <string>

#include "Backend/Formats/Document/WPGReader.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;

/// libwpg's parse of the bytes played by the painter at the resolution (pixels per inch);
/// on Drawn *out receives the bitmap (xRGB), which the caller releases. The backend
/// context (may be null) decodes the bitmaps the drawing embeds.
WPGParseResult parseWPGWithPainter(const UInt8* bytes, SInt64 length, double resolution, CGContextRef* out,
                                   ODBContextManager* backend);


/// The gradient's start and end over the box for the angle (radians): top to bottom at
/// 0, otherwise from the top-left corner (the top-right one for angles, brought into
/// -pi to pi, between -pi and -pi/2 or between 0 and pi/2) across the box's extent
/// along the direction.
void computeWPGGradientEnds(CGRect box, double angle, CGPoint* start, CGPoint* end);
/// The red, green and blue (0 to 1) of "#rrggbb"; false, and the outputs unchanged, for
/// any other text.
bool parseHexColor(const char* text, double* red, double* green, double* blue);

class ODWPGPainter : public librevenge::RVNGDrawingInterface {
 public:
  explicit ODWPGPainter(double resolution = 72.0, ODBContextManager* backend = nullptr);
  ~ODWPGPainter() override;
  ODWPGPainter(const ODWPGPainter&) = delete;
  ODWPGPainter& operator=(const ODWPGPainter&) = delete;

  CGContextRef context() const { return context_; }
  bool overBudget() const { return overBudget_; }
  bool strokes() const { return stroke_; }
  bool fills() const { return fill_; }
  bool hasGradient() const { return gradient_ != nullptr; }
  double textSize() const { return textSize_; }

  void startDocument(const librevenge::RVNGPropertyList&) override {}
  void endDocument() override {}
  void setDocumentMetaData(const librevenge::RVNGPropertyList&) override {}
  void defineEmbeddedFont(const librevenge::RVNGPropertyList&) override {}
  void startPage(const librevenge::RVNGPropertyList& propList) override;
  void endPage() override {}
  void startMasterPage(const librevenge::RVNGPropertyList&) override {}
  void endMasterPage() override {}
  void setStyle(const librevenge::RVNGPropertyList& propList) override;
  void startLayer(const librevenge::RVNGPropertyList&) override {}
  void endLayer() override {}
  void startEmbeddedGraphics(const librevenge::RVNGPropertyList&) override {}
  void endEmbeddedGraphics() override {}
  void openGroup(const librevenge::RVNGPropertyList&) override {}
  void closeGroup() override {}
  void drawRectangle(const librevenge::RVNGPropertyList& propList) override;
  void drawEllipse(const librevenge::RVNGPropertyList& propList) override;
  void drawPolygon(const librevenge::RVNGPropertyList& propList) override { drawVertices(propList, true); }
  void drawPolyline(const librevenge::RVNGPropertyList& propList) override { drawVertices(propList, false); }
  void drawPath(const librevenge::RVNGPropertyList& propList) override;
  void drawGraphicObject(const librevenge::RVNGPropertyList& propList) override;
  void drawConnector(const librevenge::RVNGPropertyList&) override {}
  void startTextObject(const librevenge::RVNGPropertyList& propList) override;
  void endTextObject() override;
  void startTableObject(const librevenge::RVNGPropertyList&) override {}
  void openTableRow(const librevenge::RVNGPropertyList&) override {}
  void closeTableRow() override {}
  void openTableCell(const librevenge::RVNGPropertyList&) override {}
  void closeTableCell() override {}
  void insertCoveredTableCell(const librevenge::RVNGPropertyList&) override {}
  void endTableObject() override {}
  void insertTab() override {}
  void insertSpace() override {}
  void insertText(const librevenge::RVNGString& text) override;
  void insertLineBreak() override {}
  void insertField(const librevenge::RVNGPropertyList&) override {}
  void openOrderedListLevel(const librevenge::RVNGPropertyList&) override {}
  void openUnorderedListLevel(const librevenge::RVNGPropertyList&) override {}
  void closeOrderedListLevel() override {}
  void closeUnorderedListLevel() override {}
  void openListElement(const librevenge::RVNGPropertyList&) override {}
  void closeListElement() override {}
  void defineParagraphStyle(const librevenge::RVNGPropertyList&) override {}
  void openParagraph(const librevenge::RVNGPropertyList&) override {}
  void closeParagraph() override {}
  void defineCharacterStyle(const librevenge::RVNGPropertyList&) override {}
  void openSpan(const librevenge::RVNGPropertyList& propList) override;
  void closeSpan() override;
  void openLink(const librevenge::RVNGPropertyList&) override {}
  void closeLink() override {}

 private:
  void drawVertices(const librevenge::RVNGPropertyList& propList, bool closed);
  /// Fills (with the gradient where there is one) and strokes the path as the style says.
  void fillAndStrokePath(CGPathRef path, bool fill, bool stroke);
  /// A length or coordinate property times the scale; 0 without it.
  double scaled(const librevenge::RVNGPropertyList& propList, const char* name) const;
  void flipContextVertically();
  /// The span's font (family, size in pixels, traits) and colour for the text that follows.
  void setTextAttributes(const librevenge::RVNGPropertyList& span);

  CGContextRef context_ = nullptr;
  ODBContextManager* backend_ = nullptr;
  bool overBudget_ = false;
  bool stroke_ = false, fill_ = false;
  double textX_ = 0, textY_ = 0;
  CGGradientRef gradient_ = nullptr;
  double gradientAngle_ = 0;
  double scale_ = 72.0;
  // The fill colour (alpha 1) and the stroke colour with its opacity.
  double fillRGB_[3] = {0, 0, 0};
  double strokeRGBA_[4] = {0, 0, 0, 1};
  double lineWidth_ = 1;
  // The current text span: family, size in pixels, traits, colour.
  std::string textFamily_;
  double textSize_ = 12;
  UInt32 textTraits_ = 0;
  double textRGB_[3] = {0, 0, 0};
};

}  // namespace od
