// A text object placed on an image: an unrotated rectangle in image pixels (y upward,
// including a margin of textInset on every side), a rotation about an anchor inside
// it, an attributed string, and the visible and auto-fit flags. Every change compares
// with the current value, tells the change observers ("ODTextWillChangeNotification"),
// registers its inverse with the document's undo manager, announces the keys that
// follow from it, stores, and tells the observers again ("ODTextDidChangeNotification").
// Archived as "ODText" with the keys "autoFit", "visible", "rect", "angle" (single
// precision), "anchor" and "attributedString".
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Backend/Utils/KeyValueObserving.h"
#include "Platform/Foundation/AttributedString.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODImageDocumentData;

inline constexpr const char* kODTextWillChangeNotification = "ODTextWillChangeNotification";
inline constexpr const char* kODTextDidChangeNotification = "ODTextDidChangeNotification";

/// What a text object asks of the image view that shows it.
class ODTextImageView {
 public:
  virtual ~ODTextImageView() = default;
  /// The height of the view's image bounds, in backing-store pixels.
  virtual double textImageBoundsHeight() const = 0;
  /// The vertical display factor of the view's image data.
  virtual double textDisplayYFactor() const = 0;
};

class ODText : public ArchivableObject, public ODKeyValueObservable, public std::enable_shared_from_this<ODText> {
 public:
  /// A new text object: visible, not auto-fit, angle 0, anchor (0.5, 0.5), the zero
  /// rectangle, no string.
  static std::shared_ptr<ODText> text();
  /// The inset between the rectangle and the laid-out text: (2, 2).
  static CGSize textInset();

  ODText() = default;

  bool isAutoFit() const { return autoFit_; }
  void setAutoFit(bool flag);
  bool isVisible() const { return visible_; }
  void setVisible(bool flag);
  /// Radians, counter-clockwise about the anchor.
  double angle() const { return angle_; }
  void setAngle(double angle);
  /// Fractions of the rectangle; set only when made or decoded.
  CGPoint anchorPoint() const { return anchor_; }
  CGRect rect() const { return rect_; }
  void setRect(CGRect rect);
  double textWidth() const { return rect_.size.width; }
  void setTextWidth(double width);
  double textHeight() const { return rect_.size.height; }
  void setTextHeight(double height);
  /// The rotated upper-left corner in flipped space (from the image's upper-left corner).
  double realXPos() const;
  void setRealXPos(double x);
  double realYPos() const;
  void setRealYPos(double y);
  /// Held by reference: a change is another object, not another text.
  const std::shared_ptr<AttributedString>& attributedString() const { return attributedString_; }
  void setAttributedString(std::shared_ptr<AttributedString> string);

  /// Image space to the text's own unrotated space: a rotation by -angle about the anchor.
  CGAffineTransform textSpaceTransform() const;
  CGPoint convertPointToTextSpace(CGPoint p) const;
  CGPoint convertPointFromTextSpace(CGPoint p) const;
  /// Image space to flipped space: (x, H / f - y) with the view's image height H and
  /// vertical display factor f; without a view, H / f is the rectangle's top edge.
  CGAffineTransform flippedTransform() const;
  CGPoint convertPointToFlippedSpace(CGPoint p) const;
  /// The bounding box of the rectangle's corners in text space.
  CGRect frame() const;
  /// The rectangle inset by textInset and grown to integer edges; the zero rectangle
  /// when nothing is left.
  CGRect rectWithoutMargins() const;

  std::weak_ptr<ODTextImageView> imageView() const { return imageView_; }
  void setImageView(std::weak_ptr<ODTextImageView> view) { imageView_ = std::move(view); }
  /// The document data whose undo manager takes the text's undo steps.
  std::weak_ptr<ODImageDocumentData> undoManagerInterface() const { return undoManagerInterface_; }
  void setUndoManagerInterface(std::weak_ptr<ODImageDocumentData> target) {
    undoManagerInterface_ = std::move(target);
  }

  /// The change notifications of this text object, by name; the token removes the
  /// observer again.
  using ChangeObserver = std::function<void(const std::string& name, const ODText& text)>;
  Token addChangeObserver(ChangeObserver observer);
  void removeChangeObserver(Token token);

  /// The keys announced for a change of the rectangle, in order: "realYPos",
  /// "realXPos", "textWidth", "textHeight", "rect".
  void willChangeValueForAllKeys();
  void didChangeValueForAllKeys();

  /// Whether the position palette keeps width and height in proportion; answered
  /// by the palette once it exists (off until then).
  static void setProportionalConstraintQuery(std::function<bool()> query);
  static bool isProportionalConstraintOn();

  std::vector<std::string> archiveClassNames() const override { return {"ODText", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  /// From an all-zero object: missing keys read as false, zero or none. Angles and
  /// rectangles that are not finite read as 0.
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);
  /// Makes the keyed unarchiver know the class and its attributed string (once).
  static void registerArchiveClass();

 private:
  void post(const char* name);
  // The change protocol of a plain field: compare, tell will, register the setter with
  // the old value as undo, announce the keys around the store, tell did.
  template <class T>
  void changeValue(T ODText::*field, T value, void (ODText::*setter)(T), std::initializer_list<const char*> keys);
  // Registers the inverse with the undo manager of undoManagerInterface, if any.
  void registerUndo(std::function<void(ODText&)> inverse);
  void registerRectUndo();
  CGPoint realPosition() const;
  // Stores a rectangle between the announcements of the rectangle keys.
  void storeRect(CGRect rect);

  bool autoFit_ = false;
  bool visible_ = false;
  CGRect rect_{};
  double angle_ = 0;
  CGPoint anchor_{};
  std::shared_ptr<AttributedString> attributedString_;
  std::weak_ptr<ODTextImageView> imageView_;
  std::weak_ptr<ODImageDocumentData> undoManagerInterface_;
  std::vector<std::pair<Token, ChangeObserver>> changeObservers_;
  Token nextChangeToken_ = 1;
};

}  // namespace od
