// The browser's cover flow: the items of the shown folder in one row on a black stage,
// the selected picture facing the viewer with its name as a caption beneath, the others
// turned to the sides with their reflections, darkened towards both edges. Exactly one
// item is selected whenever the folder has items; the arrow and page keys, Home and End,
// the wheel, clicks on pictures and the scroller under the stage move it, and the strip
// glides to it (a long jump glides only its last quarter). A double click opens the
// selected file or enters the selected folder; a drag starts on the selected picture.
//
// The stage is painted with one projective transform per item over pictures scaled once
// into a cache per item (never per frame); the strip's arithmetic is the layout
// manager's. Previews are asked for the visible items, nearest to the selection first.
#pragma once

#include <QLabel>
#include <QElapsedTimer>
#include <QVariantAnimation>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Browser/Caches/ODSharedCache.h"
#include "Browser/Views/ODBrowserKeyboard.h"
#include "Browser/Views/ODBrowserView.h"
#include "Browser/Views/ODCoverFlowLayout.h"
#include "Browser/Views/ODLayerScroller.h"

namespace od {

/// An item's pictures as the stage draws them: scaled once to the pixels they cover.
struct ODFlowPicture {
  std::shared_ptr<void> source;  // the preview drawn, kept alive while its pixels are
  QImage image, reflection;
  bool preview = false;
  // Every pixel of the picture (and of its reflection) is opaque: what it covers of
  // farther items is never seen.
  bool opaque = false;
  /// Whether every pixel of the image is opaque (read once, when the picture is made).
  static bool isOpaque(const QImage& image);
};

class ODFlowView : public ODBrowserView, public ODBrowserKeyboardHost {
 public:
  explicit ODFlowView(std::string name, QStackedWidget* stack = nullptr);
  ~ODFlowView() override;

  // ---- Answers of the browser view ----------------------------------------------------
  QSizeF getIconSize() override;
  double bottomMargin() const { return 32; }
  bool needsReflection() const override { return true; }
  bool wantsReflectionImage() const override { return true; }
  double dragImageWidth() const override { return bodyLayer_.imageLayerSize.width(); }
  double dragImageHeight() const override { return bodyLayer_.imageLayerSize.height(); }
  /// The selected item's picture frame in view coordinates, whatever index is asked.
  QRectF rectForItemWithIndex(std::int64_t index) const override;
  std::int64_t indexAtViewportPoint(QPoint p) const override;
  ODItem::Ptr itemAtLocation(QPointF p) const override;

  // ---- Items and selection --------------------------------------------------------------
  void reloadData() override;
  std::int64_t selectedItemIndex() const { return selectedItemIndex_; }
  void moveSelection(std::int64_t delta);
  void selectItemWithIndex(std::int64_t index, bool animate);
  void updateSelection();
  std::int64_t pageSize() const;
  void scrollToItemAtIndex(std::int64_t index) override;
  void selectItem(const ODItem::Ptr& item, bool extend) override;
  void selectItemAlone(const ODItem::Ptr& item) override;
  /// Type-select and outside callers: the match becomes the selected item.
  bool selectItemAtIndex(std::int64_t index, bool command, bool shift) override;
  void deselectAll() override {}
  void scrollToBegin() override;
  void scrollToEnd() override;
  /// The caption: "Loading Images..." until the first selection, then the item's name.
  QString headerText() const;
  ODLayerScroller& scroller() { return *scroller_; }
  const ODScrollLayer& strip() const { return bodyLayer_; }
  /// Whether the strip is still gliding or items still turn.
  bool isAnimating() const {
    return glide_.state() == QAbstractAnimation::Running || turning_.state() == QAbstractAnimation::Running;
  }
  /// What the item shows now (mid-turn while the layout's changes animate).
  ODLayerPose presentedPose(std::int64_t index) const { return turns_.presentation(bodyLayer_, index, now()); }

  // ---- Previews -----------------------------------------------------------------------
  void invalidateItemWithIndex(std::int64_t index) override;
  void validateVisiblePreviewImages() override;
  void validateFrameSize() override;
  void imagesWithKeysDidCache(const std::vector<std::string>& keys);
  void imagesWithKeysDidUncache(const std::vector<std::string>& keys);
  /// Any thread: whether the key's item is on the stage (from the last snapshot).
  bool needsImageWithKeyInCache(const std::string& key) const;

  // ---- Keyboard -------------------------------------------------------------------------
  bool performTextAction(ODBrowserTextAction action) override;
  void openFiles(const std::vector<ODItem::Ptr>& items) override;
  void setCurrentTab(int tab) override;
  void setRootItem(const ODItem::Ptr& item) override { ODBrowserViewCore::setRootItem(item); }
  void toggleQuickLook() override { ODBrowserViewCore::toggleQuickLook(); }
  /// The delete keys trash the selection here as in the other views (a camera's
  /// pictures are deleted on the camera).
  void trashSelectedItems() override { fileCommands().trashSelectedItems(); }
  void executeTrashSelectedItems() override { fileCommands().executeTrashSelectedItems(); }
  bool quickLookIsActive() override;

  /// Paints one frame of a strip: black, the items of the stage farthest first, each
  /// through its perspective, then the shading.
  /// An item is clipped to what the nearer opaque pictures leave of it (the inside of
  /// their quadrilaterals, less a margin, which they paint over wholly); `clipCovered`
  /// false draws every item whole (the same picture, more slowly). `poseAt` gives what
  /// an item shows (its laid-out pose without it).
  static void paintStrip(QPainter& p, const QRect& area, const ODScrollLayer& strip,
                         const std::function<const ODFlowPicture&(std::int64_t)>& pictureAt, const QImage& shading,
                         bool clipCovered = true, const std::function<ODLayerPose(std::int64_t)>& poseAt = {});
  /// The stage's shading: black, opaque at both edges, clear in the middle.
  static QImage makeShading();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int, int) override {}
  void updateScrollBars() override {}
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  class CacheListener;
  using Picture = ODFlowPicture;
  void setFrameSize(QSizeF size);
  void setHeaderText(const QString& text);
  void glideTo(double originX, double from, bool easeOut);
  void setStripOrigin(double x);
  /// Lays out the stage's items; the changes of turn, place and depth animate.
  void layoutStrip();
  double now() const { return double(clock_.nsecsElapsed()) / 1e9; }
  QRectF visibleRect() const;
  ODFlowRange stageRange() const;
  const Picture& pictureForIndex(std::int64_t index);
  void listenToCacheGroup(const std::shared_ptr<ODSharedCache>& group);
  void renewVisibleKeys();

  ODScrollLayer bodyLayer_;
  std::map<std::string, std::int64_t> layers_;
  std::int64_t selectedItemIndex_ = 0;
  ODLayerScroller* scroller_ = nullptr;
  QLabel* headerTextLayer_ = nullptr;
  QVariantAnimation glide_;
  // The items' turns: the animations of the layout, and the frames that show them.
  ODFlowLayerAnimations turns_;
  QVariantAnimation turning_;
  QElapsedTimer clock_;
  std::map<std::int64_t, Picture> pictures_;
  Picture defaultPicture_;
  QImage shading_;
  ODBrowserKeyboard keyboard_;
  std::shared_ptr<CacheListener> cacheListener_;
  std::shared_ptr<ODSharedCache> listenedGroup_;
  bool pressOnSelected_ = false;
};

}  // namespace od
