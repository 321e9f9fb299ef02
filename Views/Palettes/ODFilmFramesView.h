// The animation palette's strip of frames: one thumbnail per frame of the film side by
// side at the strip's height, the current frame framed. A click makes a frame current; on
// a GIF-like film that is not playing a thumbnail dragged at once moves its frame to
// where it is dropped in the strip. Thumbnails are made when their slot first comes into
// view (on the process's worker pool) and kept until the film changes, so a long film
// builds its strip without rendering every frame.
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Views/Palettes/ODFilmStripRules.h"

class QMimeData;

namespace od {

class ODFilmFramesView final : public QWidget {
  Q_OBJECT

 public:
  /// The drag's private type: the dragged frame's index as decimal text.
  static constexpr const char* kFrameIndexMimeType = "application/x-od-film-frame-index";

  explicit ODFilmFramesView(QWidget* parent = nullptr);
  ~ODFilmFramesView() override;

  std::shared_ptr<ODImageDocumentDataBridge> documentData() const { return documentData_.lock(); }
  /// Follows the film (nothing when unchanged) and rebuilds the strip.
  void setDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data);
  /// The frame last clicked or made current.
  std::int64_t currentFilmFrame() const { return currentFilmFrame_; }
  /// The frame whose thumbnail is framed as the document's current one (-1 for none).
  std::int64_t selectedLayer() const { return selectedLayer_; }
  /// The frame whose thumbnail is being dragged (-1 for none).
  std::int64_t draggingLayer() const { return draggingLayer_; }
  /// True while a click of the strip has the window change the frame.
  bool settingSelectedFrame() const { return settingSelectedFrame_; }

  /// What a click on another frame asks of the window (it reads currentFilmFrame()).
  void setSelectFrameAction(std::function<void()> action) { selectFrame_ = std::move(action); }
  /// Whether the window plays the film (no drag then, and no rebuild).
  void setFilmPlayingQuery(std::function<bool()> query) { isFilmPlaying_ = std::move(query); }
  bool isFilmPlaying() const { return isFilmPlaying_ && isFilmPlaying_(); }

  /// Rebuilds the whole strip at the present height: slots laid out, thumbnails dropped.
  void updateFilmFrameLayers();
  /// Renders one frame's thumbnail again when it is next shown.
  void updateFilmFrameLayer(std::int64_t index);
  const ODFilmStripSlots& frameSlots() const { return slots_; }
  /// The slot rectangle of the frame in the view; empty for none.
  QRect rectForFrame(std::int64_t frame) const;
  /// How many thumbnails have been rendered since the last rebuild.
  std::size_t renderedThumbnailCount() const;

  /// The frame's thumbnails for the strip's height in points at the scale: the frames
  /// rendered together on the worker pool; a frame without a picture gives a null image.
  static std::vector<QImage> makeThumbnails(ODImageDocumentDataBridge& data, const std::vector<std::int64_t>& frames,
                                            double stripHeight, double scale);

  /// The drop the strip takes: a move carrying the private type from this very view.
  bool acceptsDrag(const QMimeData* mime, const QObject* source) const;
  /// The drop of a drag carrying `carried`, the dragged thumbnail standing in its present
  /// slot: the film's frame moves there. False (nothing changes) when the carried index
  /// names no frame of the film.
  bool performDrop(std::int64_t carried);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void observe(const std::shared_ptr<ODImageDocumentDataBridge>& data);
  void unobserve();
  void documentChanged(const std::string& key);
  void ensureThumbnails(std::size_t firstSlot, std::size_t endSlot);
  void startDrag(std::int64_t frame);
  double scale() const;

  std::weak_ptr<ODImageDocumentDataBridge> documentData_;
  std::vector<ODImageDocumentDataBridge::Token> tokens_;
  std::int64_t currentFilmFrame_ = 0, selectedLayer_ = -1;
  ODFilmStripSlots slots_{{}};
  std::vector<QImage> thumbnails_;
  std::vector<char> rendered_;
  double builtHeight_ = 0, builtScale_ = 1;
  bool rebuildPending_ = false;
  std::int64_t draggingLayer_ = -1;
  bool settingSelectedFrame_ = false;
  bool pressArmed_ = false;
  std::uint64_t pressTime_ = 0;
  std::int64_t pressFrame_ = -1;
  std::function<void()> selectFrame_;
  std::function<bool()> isFilmPlaying_;
};

}  // namespace od
