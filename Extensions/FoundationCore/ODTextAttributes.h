// The text attributes the interface's drawn labels use, without a toolkit (the types
// are those of the attributed string): the widgets turn them into their toolkit's text
// format when they draw.
#pragma once

#include <memory>

#include "Platform/Foundation/AttributedString.h"

namespace od {

/// The sizes of controls; each has its system font size.
enum class ODControlSize { regular, small, mini };
/// 13, 11 and 9 points.
double systemFontSizeForControlSize(ODControlSize size);

/// A text with its attributes: one attributed string type serves the labels and the
/// text objects of the images.
using ODAttributedString = AttributedString;

/// The shadow the labels of the classic look carry: the system shadow colour (black at
/// a third), offset 0 by 1, blur 1. The graphics presets' standard text shadow is made
/// from it.
ODTextShadow standardTextShadowForLabels();
/// The centred paragraph style with tail truncation; the graphics presets share it.
ODParagraphStyle centerTextAlignmentStyleForLabels();

// The three shared attribute sets. Each is made on first use and kept for the life of
// the process.

/// Mini system font, centred, white, and the standard shadow only when the appearance
/// was not flat when the set was first made.
std::shared_ptr<const ODTextAttributes> attributesDictionaryForPopupModeText();
/// The font, white, the standard shadow; one set per font.
std::shared_ptr<const ODTextAttributes> attributesDictionaryForWhileLabelTextForFont(const ODFontDescription& font);
/// System gray, lines truncated at the tail.
std::shared_ptr<const ODTextAttributes> attributesDictionaryForBatchLabel();

}  // namespace od
