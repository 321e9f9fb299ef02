// What the image view tells its window and asks of it. Every member is optional: the
// defaults do nothing and answer NO, and a delegate lists the members it really provides
// through respondsTo. The view asks respondsTo once for each ability when the delegate
// is set and never calls a member whose ability was not granted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODImageView;
class ODSlice;
class ODText;

/// The delegate's abilities in the order the view asks for them.
enum class ODImageViewAbility : int {
  zoomIn,
  zoomOut,
  canZoomIn,
  canZoomOut,
  zoomWithValue,
  zoomFactorImageView,
  updatePositionWithPoint,
  clearPosition,
  updateSelectionWithSize,
  updateColorWithColor,
  updateCommentWithSize,
  updateCommentWithAngle,
  setSelectionModeActiveWithValue,
  setRectangleSelectionWithValue,
  addCommentWithRect,
  addCommentWithAngle,
  setCurrentSlice,
  setHasSlice,
  prepareForMouseDown,
  proceedWithMouseDown,
  beginTextEditing,
  endTextEditing,
  selectText,
  removeAllTexts,
  showDefineUnitDialog,
  applyRotation,
  applyRemoveRedEyePro,
  coreImageFilterVectorDidChange,
  applyWhitePoint,
  contextMenu,
  nextImage,
  previousImage,
  nextPage,
  previousPage,
};
inline constexpr int kODImageViewAbilityCount = 34;

class ODImageViewDelegate {
 public:
  virtual ~ODImageViewDelegate() = default;

  /// Whether the delegate provides the member of the ability.
  virtual bool respondsTo(ODImageViewAbility) const { return false; }

  virtual void zoomInImageView(ODImageView*) {}
  virtual void zoomOutImageView(ODImageView*) {}
  virtual bool imageViewCanZoomIn(ODImageView*) { return false; }
  virtual bool imageViewCanZoomOut(ODImageView*) { return false; }
  /// A percentage.
  virtual void zoomInImageView(ODImageView*, double /*percentage*/) {}
  virtual void zoomFactorImageView(ODImageView*, double /*factor*/) {}
  /// The pointer in view coordinates.
  virtual void updatePositionInImageView(ODImageView*, CGPoint) {}
  virtual void clearPositionInImageView(ODImageView*) {}
  virtual void updateSelectionInImageView(ODImageView*, CGSize) {}
  /// Straight red, green, blue, alpha in 0...1.
  virtual void updateColorInImageView(ODImageView*, const CGFloat* /*rgba*/) {}
  virtual void updateCommentInImageView(ODImageView*, CGSize) {}
  virtual void updateCommentInImageViewWithAngle(ODImageView*, double /*degrees*/) {}
  virtual void setSelectionModeActiveInImageView(ODImageView*, bool) {}
  virtual void setRectangleSelectionInImageView(ODImageView*, bool) {}
  virtual void addCommentImageView(ODImageView*, CGRect) {}
  virtual void addCommentImageViewWithAngle(ODImageView*, double /*degrees*/) {}
  virtual void setCurrentSlice(ODSlice*) {}
  virtual void setHasSlice() {}
  virtual void prepareForMouseDownInImageView(ODImageView*, CGPoint) {}
  virtual bool shouldProceedWithMouseDownInImageView(ODImageView*) { return true; }
  virtual void beginTextEditingInImageView(ODImageView*) {}
  virtual void endTextEditingTextInImageView(ODImageView*) {}
  virtual void selectText(ODText*, ODImageView*) {}
  virtual void removeAllTextsInImageView(ODImageView*) {}
  virtual bool showDefineUnitDialog(ODImageView*, float /*lengthInPixels*/) { return false; }
  virtual void applyRotationInView(ODImageView*, double /*degrees*/) {}
  virtual void applyRemoveRedEyeProInView(ODImageView*, CGPoint /*start*/, CGPoint /*finish*/) {}
  virtual void coreImageFilterVectorDidChangeInView(ODImageView*, const std::vector<double>& /*vector*/,
                                                    const std::string& /*filterKey*/) {}
  /// Sent under the previous member's ability for entries that are affine transforms.
  virtual void coreImageFilterAffineOriginDidChangeInView(ODImageView*, const std::vector<double>& /*vector*/,
                                                          const std::string& /*filterKey*/) {}
  virtual void applyWhitePointInView(ODImageView*, CGPoint) {}
  /// The window's context menu for the view (a handle the widget understands), or null.
  virtual void* contextMenuForImageView(ODImageView*) { return nullptr; }
  virtual void nextImageImageView(ODImageView*) {}
  virtual void previousImageImageView(ODImageView*) {}
  virtual void filePageDownImageView(ODImageView*) {}
  virtual void filePageUpImageView(ODImageView*) {}
};

}  // namespace od
