// The animation palette: the frames of the front image's film as a strip of thumbnails,
// the current frame's delay (seconds, kept by the film in milliseconds) and transparency,
// the film's loop flag, and the frame commands: apply the delay or the transparency to
// every frame (after a question, as neither can be undone), remove the current frame,
// insert the clipboard's picture as a frame. The image window hands it the film of the
// window that is main, or none.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Extensions/FoundationCore/ODNumberFormatter.h"
#include "Views/Palettes/ODPalette.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace od {

class ODFilmFramesView;
class ODImageDocumentDataBridge;

class ODGIFAnimationPalette final : public ODPalette {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "ODGIFAnimationPalette";
  static ODGIFAnimationPalette* sharedInstance() { return ODPalette::sharedInstance<ODGIFAnimationPalette>(); }
  static ODGIFAnimationPalette* sharedInstanceIfExists() {
    return ODPalette::sharedInstanceIfExists<ODGIFAnimationPalette>();
  }
  static constexpr const char* kApplyDelayQuestion =
      "Do you want to apply this delay value to all frames? You can't undo this change.";
  static constexpr const char* kApplyTransparencyQuestion =
      "Do you want to change transparency in all frames? You can't undo this change.";

  ODGIFAnimationPalette();
  ~ODGIFAnimationPalette() override;

  std::shared_ptr<ODImageDocumentDataBridge> documentData() const { return documentData_.lock(); }
  /// The film shown (null for none); nothing happens when it is the one shown.
  void setDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data);
  ODFilmFramesView* filmFramesView() const { return filmFramesView_; }
  const ODNumberFormatter& delayFormatter() const { return delayFormatter_; }

  // The values the controls show, read from the film.
  bool isGIF() const;
  double delay() const;
  bool transparent() const;
  bool loop() const;
  bool isFirstFilmFrame() const;
  std::int64_t currentFilmFrame() const;
  /// The field's text as the user leaves it: read by the delay formatter (0 to 100
  /// seconds, three fraction digits) and stored in whole milliseconds. A text that is
  /// no number leaves the delay as it is.
  void setDelayText(const std::string& text);
  void setTransparent(bool transparent);
  void setLoop(bool loop);

  /// Asks a question with a default button and Cancel; true for the default button.
  using Confirmation = std::function<bool(const std::string& message, const std::string& defaultButton)>;
  void setConfirmation(Confirmation confirm) { confirm_ = std::move(confirm); }

  void applyDelayToAllFrames();
  /// Tag 0 turns transparency off in every frame, any other on.
  void applyTransparentToAllFrames(int tag);
  void removeFrame();
  void insertFrameFromClipboard();
  bool canRemoveFrame() const;
  bool canInsertFrameFromClipboard() const;

  void prepareToTerminate() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  /// The strip's viewport resized (a layout settling after the palette's own resize).
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void unobserve();
  void fitFramesToStrip();

  std::weak_ptr<ODImageDocumentDataBridge> documentData_;
  std::uint64_t currentFrameToken_ = 0;
  ODNumberFormatter delayFormatter_{ODNumberFormatter::NumberStyle::none};
  Confirmation confirm_;
  ODFilmFramesView* filmFramesView_ = nullptr;
  QScrollArea* strip_ = nullptr;
  QLineEdit* delay_ = nullptr;
  QCheckBox *transparent_ = nullptr, *loop_ = nullptr;
  QPushButton *applyDelay_ = nullptr, *allTransparent_ = nullptr, *noneTransparent_ = nullptr;
  QPushButton *removeFrame_ = nullptr, *insertFrame_ = nullptr;
};

}  // namespace od
