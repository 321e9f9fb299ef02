// ODTitledImage: the model of one image in a list (the exposure-merging dialog's
// sources, previews and result; image table cells): a title, a file, a working and a
// preview bitmap context, a median brightness, an interface image, a colour label and
// a weak link to the open document it came from.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <memory>
#include <string>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The document an image came from (the document model's class).
class ODDocumentData;

class ODTitledImage {
 public:
  ODTitledImage() = default;
  ~ODTitledImage();
  ODTitledImage(const ODTitledImage&) = delete;
  ODTitledImage& operator=(const ODTitledImage&) = delete;

  const QString& title() const { return title_; }
  void setTitle(QString title) { title_ = std::move(title); }
  const std::string& url() const { return url_; }
  void setURL(std::string path) { url_ = std::move(path); }
  /// The working and preview bitmap contexts, held with a reference each; setting one
  /// releases the old and retains the new (nothing when it is the same).
  CGContextRef workingContext() const { return context_; }
  void setWorkingContext(CGContextRef context);
  CGContextRef previewContext() const { return previewContext_; }
  void setPreviewContext(CGContextRef context);
  double medianBrightness() const { return medianBrightness_; }
  void setMedianBrightness(double value) { medianBrightness_ = value; }
  const QImage& image() const { return image_; }
  void setImage(QImage image) { image_ = std::move(image); }
  const QColor& colorLabel() const { return colorLabel_; }
  void setColorLabel(QColor color) { colorLabel_ = std::move(color); }
  std::shared_ptr<ODDocumentData> documentData() const { return documentData_.lock(); }
  void setDocumentData(const std::shared_ptr<ODDocumentData>& data) { documentData_ = data; }

 private:
  QString title_;
  std::string url_;
  CGContextRef context_ = nullptr;
  CGContextRef previewContext_ = nullptr;
  double medianBrightness_ = 0;
  QImage image_;
  QColor colorLabel_;
  std::weak_ptr<ODDocumentData> documentData_;
};

}  // namespace od
