/*
 * Answers the browser's colours, gradients and images, mostly from static two-element arrays with
 * the standard look at index 0 and the dark one at index 1. An accessor builds its array on the
 * first call, then inMode() reads the stored mode and picks the element. Both elements are made
 * whichever mode is set, so even a first call in the dark mode reads the application's palette
 * where the standard element comes from it.
 */
#include "Browser/Views/ODBrowserDisplayModeProvider.h"

#include <QApplication>
#include <QPalette>

#include "Extensions/Graphics/ODQtGraphics.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

bool dark() { return ODBrowserDisplayModeProvider::displayMode() == 1; }

/// The element of the current mode of a pair made once.
template <class T>
const T& inMode(const T (&pair)[2]) {
  // The reference points into the caller's array, so the pair must be static; a local one would be
  // gone when the accessor returns.
  return pair[dark() ? 1 : 0];
}

// An opaque grey from 0 (black) to 1 (white). The transparent backgrounds below call
// colorWithCalibratedWhite themselves, because the alpha is fixed at 1 here.
ODColorRef white(double w) { return ODColor::colorWithCalibratedWhite(w, 1); }
ODColorRef rgb(double r, double g, double b) { return ODColor::colorWithCalibratedRed(r, g, b, 1); }

/// The platform's named colours: the roles of the application's palette.
ODColorRef paletteColor(QPalette::ColorRole role) { return colorFromQColor(QApplication::palette().color(role)); }

// The first colour is where the gradient starts, the second where it ends.
ODGradientRef gradient(ODColorRef from, ODColorRef to) {
  return std::make_shared<const ODGradient>(ODGradient{std::move(from), std::move(to)});
}

}  // namespace

// The stored number comes back unclamped: 7 is answered as 7, and only dark() turns it into the
// standard look.
long ODBrowserDisplayModeProvider::displayMode() {
  return long(UserDefaults::standardUserDefaults().integerForKey("ODBrowserDisplayMode"));
}

ODColorRef ODBrowserDisplayModeProvider::fileBrowserColor() {
  static const ODColorRef pair[2] = {white(1), fileBrowserDigitalLightroomColor()};
  return inMode(pair);
}

ODColorRef ODBrowserDisplayModeProvider::dropAreaColor() { return fileBrowserColor(); }

ODColorRef ODBrowserDisplayModeProvider::fileSystemTreeBrowserColor() {
  static const ODColorRef pair[2] = {paletteColor(QPalette::HighlightedText), digitalLightRoomColor()};
  return inMode(pair);
}

ODColorRef ODBrowserDisplayModeProvider::linksBrowserColor() {
  // The folder tree and the links list share one colour in the dark mode and differ only in the
  // standard one.
  static const ODColorRef pair[2] = {paletteColor(QPalette::Midlight), digitalLightRoomColor()};
  return inMode(pair);
}

ODColorRef ODBrowserDisplayModeProvider::windowBackgroundColor() {
  static const ODColorRef pair[2] = {paletteColor(QPalette::Window), white(0.45)};
  return inMode(pair);
}

ODColorRef ODBrowserDisplayModeProvider::previewAreaBackgroundColor() {
  // Alpha 0 makes the standard background fully transparent, so whatever lies behind the view
  // shows through; the dark one is an opaque grey.
  static const ODColorRef pair[2] = {ODColor::colorWithCalibratedWhite(0, 0), white(0.24)};
  return inMode(pair);
}

ODColorRef ODBrowserDisplayModeProvider::metadataCaptionBackgroundColor() {
  // Transparent in the standard mode; in the dark mode 0.33 is a little lighter than the 0.24 of
  // metadataBackgroundColor(), which sets the captions off from the lists.
  static const ODColorRef pair[2] = {ODColor::colorWithCalibratedWhite(0, 0), white(0.33)};
  return inMode(pair);
}

ODColorRef ODBrowserDisplayModeProvider::metadataBackgroundColor() {
  static const ODColorRef pair[2] = {paletteColor(QPalette::Base), white(0.24)};
  return inMode(pair);
}

ODColorRef ODBrowserDisplayModeProvider::metadataSeparatorColor() {
  static const ODColorRef pair[2] = {ODColor::systemColorNamed("grayColor"), ODColor::systemColorNamed("lightGrayColor")};
  return inMode(pair);
}

ODColorAttributesRef ODBrowserDisplayModeProvider::metadataTextColorAttributes() {
  static const ODColorAttributesRef darkAttributes = std::make_shared<const ODColorAttributes>(ODColorAttributes{
      {"ODHeaderForegroundColorAttributeName", white(1)},
      {"ODNameForegroundColorAttributeName", white(0.52)},
      {"ODValueForegroundColorAttributeName", white(1)},
  });
  // Callers must be ready for null. The map is const and shared, so a view may keep it without
  // copying.
  return dark() ? darkAttributes : nullptr;
}

ODColorRef ODBrowserDisplayModeProvider::textColor() {
  static const ODColorRef pair[2] = {paletteColor(QPalette::Text), white(1)};
  return inMode(pair);
}

ODColorRef ODBrowserDisplayModeProvider::fileNameLabelColor() {
  static const ODColorRef pair[2] = {paletteColor(QPalette::ButtonText), white(1)};
  return inMode(pair);
}

ODColorRef ODBrowserDisplayModeProvider::labeledFileNameLabelColor() {
  // One colour without a pair: fileNameLabelColor() turns white in the dark mode, this one stays
  // at the palette's button text.
  static const ODColorRef both = paletteColor(QPalette::ButtonText);
  return both;
}

ODColorRef ODBrowserDisplayModeProvider::fileAttributesLabelColor() {
  static const ODColorRef pair[2] = {ODColor::systemColorNamed("darkGrayColor"), white(0.42)};
  return inMode(pair);
}

QImage ODBrowserDisplayModeProvider::ratingStarImage() {
  // Both images are loaded on the first call. QImage shares its pixels, so returning it by value
  // copies no bitmap.
  static const QImage pair[2] = {imageNamed("Rating_Star"), imageNamed("Rating_Star_Digital")};
  return inMode(pair);
}

QImage ODBrowserDisplayModeProvider::ratingDotImage() {
  static const QImage pair[2] = {imageNamed("Rating_Dot"), imageNamed("Rating_Dot_Digital")};
  return inMode(pair);
}

ODColorRef ODBrowserDisplayModeProvider::topSmartGradientColor() {
  // The od:: prefix is needed: the bare name would find this method itself, which would then call
  // itself while its own static is being initialized. The dark function has a name of its own and
  // needs no prefix. The same holds for the accessors below that use od::.
  static const ODColorRef pair[2] = {od::topSmartGradientColor(), topSmartGradientLightroomColor()};
  return inMode(pair);
}

ODColorRef ODBrowserDisplayModeProvider::bottomSmartGradientColor() {
  static const ODColorRef pair[2] = {od::bottomSmartGradientColor(), bottomSmartGradientLightroomColor()};
  return inMode(pair);
}

ODColorRef ODBrowserDisplayModeProvider::darkSmartDividerColor() {
  static const ODColorRef pair[2] = {od::darkSmartDividerColor(), darkSmartDividerLightroomColor()};
  return inMode(pair);
}

ODColorRef ODBrowserDisplayModeProvider::lightSmartDividerColor() {
  static const ODColorRef pair[2] = {od::lightSmartDividerColor(), lightSmartDividerLightroomColor()};
  return inMode(pair);
}

ODColorRef ODBrowserDisplayModeProvider::iconSelectionColor() {
  static const ODColorRef pair[2] = {od::iconSelectionColor(), iconSelectionLightroomColor()};
  return inMode(pair);
}

ODColorRef ODBrowserDisplayModeProvider::iconSelectionFrameColor() {
  static const ODColorRef pair[2] = {od::iconSelectionFrameColor(), iconSelectionLightroomFrameColor()};
  return inMode(pair);
}

ODColorRef ODBrowserDisplayModeProvider::iconInactiveSelectionColor() {
  // The dark element is the one iconSelectionColor() uses, so in the dark mode active and inactive
  // selections have the same fill.
  static const ODColorRef pair[2] = {od::iconInactiveSelectionColor(), iconSelectionLightroomColor()};
  return inMode(pair);
}

const std::vector<ODColorRef>& ODBrowserDisplayModeProvider::alternatingRowBackgroundColors() {
  // The reference stays valid for the process, but it belongs to the mode of this call: after a
  // change of mode the caller has to ask again.
  static const std::vector<ODColorRef> pair[2] = {
      {paletteColor(QPalette::Base), paletteColor(QPalette::AlternateBase)},
      controlAlternatingRowBackgroundLightroomColors()};
  return inMode(pair);
}

ODColorRef ODBrowserDisplayModeProvider::splitDividerColor() {
  static const ODColorRef pair[2] = {od::splitDividerColor(), splitDividerDigitalLightroomColor()};
  return inMode(pair);
}

ODGradientRef ODBrowserDisplayModeProvider::treeViewSelectionGradient() {
  static const ODGradientRef pair[2] = {gradient(rgb(0.6, 0.69, 0.77), rgb(0.34, 0.42, 0.54)),
                                        gradient(white(0.52), white(0.29))};
  return inMode(pair);
}

ODGradientRef ODBrowserDisplayModeProvider::treeViewInactiveSelectionGradient() {
  // The inactive gradients are lighter and, in the dark mode, flatter: 0.75 to 0.65 is a step of
  // 0.10, against 0.23 for the active 0.52 to 0.29.
  static const ODGradientRef pair[2] = {gradient(white(0.85), white(0.68)), gradient(white(0.75), white(0.65))};
  return inMode(pair);
}

}  // namespace od
