// The width of headerless YUV frame data: the height follows from the data's length as
// the width changes (kind 3 holds 1.5 bytes a pixel, every other kind 2), and the width
// field admits only widths the data can hold a row of (at most 32000).
#pragma once

#include <QPointer>
#include <cstdint>
#include <memory>

#include "Controllers/Windows/ODWindowController.h"

class QSpinBox;

namespace od {

class ODYUVImportDialog : public ODWindowController {
  Q_OBJECT

 public:
  ODYUVImportDialog(std::int64_t width, int kind, std::int64_t fileLength);
  static std::unique_ptr<ODYUVImportDialog> YUVImportDialogWithWidth(std::int64_t width, int kind,
                                                                     std::int64_t fileLength);

  std::int64_t imageWidth() const { return imageWidth_; }
  /// A new width (held to the field's range) sets the height the data gives it; the
  /// same width changes nothing.
  void setImageWidth(std::int64_t width);
  std::int64_t imageHeight() const { return imageHeight_; }
  /// A typed height, held to the rows the data holds at the width.
  void setImageHeight(std::int64_t height);

  /// The request of the YUV reader: 1 OK, 2 cancelled (posting
  /// "ODImportDialogWasCanceledNotification"); the width and height are written back
  /// whatever the answer.
  static std::int64_t ask(std::int64_t width, int kind, std::int64_t fileLength, std::int64_t* imageWidth,
                          std::int64_t* imageHeight);

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  void showValues();

  int kind_;
  std::int64_t fileLength_;
  std::int64_t imageWidth_ = 0, imageHeight_ = 0;
  QPointer<QSpinBox> widthField_, heightField_;
};

}  // namespace od
