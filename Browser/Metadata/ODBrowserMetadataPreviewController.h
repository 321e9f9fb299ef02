// One previewed file's metadata for the browser's preview pane: the item and its
// wrapper, published under observable keys computed on every read, and one view per
// section (image data, EXIF, XMP, ExifTool, comment, GPS, IPTC, summary). The pane keeps
// one controller per preview and lays their views side by side.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Utils/KeyValueObserving.h"
#include "Browser/FileSystemModel/BaseModel/ODItem.h"
#include "Browser/Caches/ODImageExtendedWrapper.h"
#include "Browser/Metadata/ODMetadataTextDocument.h"
#include "Browser/Metadata/ODMetadataViews.h"
#include "Metadata/Maps/ODImageGPSCoordinatePreview.h"

class QLabel;
class QStackedWidget;
class QTextDocument;
class QComboBox;

namespace od {


class ODBrowserMetadataPreviewController : public QObject,
                                           public ODKeyValueObservable,
                                           public ODImageGPSCoordinatePreviewDelegate {
  Q_OBJECT

 public:
  /// The change notices of the two key groups, in the order they are sent.
  static const std::vector<std::string>& itemDataKeys();
  static const std::vector<std::string>& wrapperDataKeys();

  static std::unique_ptr<ODBrowserMetadataPreviewController> metadataController();
  ODBrowserMetadataPreviewController();
  ~ODBrowserMetadataPreviewController() override;

  const ODItem::Ptr& item() const { return item_; }
  void setItem(const ODItem::Ptr& item);
  const ODWrapperPtr& imageWrapper() const { return wrapper_; }
  void setImageWrapper(const ODWrapperPtr& wrapper);
  /// Every key is read anew.
  void refresh();

  // Published keys.
  std::string name() const;
  std::string dateAndTime() const;
  long label() const;
  void setLabel(long label);
  long rating() const;
  bool hasWrapper() const { return static_cast<bool>(wrapper_); }
  std::string size() const { return wrapper_ ? wrapper_->size : std::string(); }
  std::string resolution() const { return wrapper_ ? wrapper_->resolution : std::string(); }
  std::string colors() const { return wrapper_ ? wrapper_->colors : std::string(); }
  std::string profile() const { return wrapper_ ? wrapper_->profile : std::string(); }
  std::string frames() const { return wrapper_ ? wrapper_->frames : std::string(); }
  std::string fileFormat() const { return wrapper_ ? wrapper_->fileFormat : std::string(); }
  std::string fileLength() const { return wrapper_ ? wrapper_->fileLength : std::string(); }
  std::string compression() const { return wrapper_ ? wrapper_->compression : std::string(); }
  std::string spotlightComment() const { return wrapper_ ? wrapper_->spotlightComment : std::string(); }
  std::string XMP() const { return wrapper_ ? wrapper_->xmp : std::string(); }
  std::string comment() const { return wrapper_ ? wrapper_->comment : std::string(); }
  /// The four sections as tables; none without a wrapper.
  std::unique_ptr<QTextDocument> EXIF() const { return section(ODWrapperSection::exif); }
  std::unique_ptr<QTextDocument> ExifTool() const { return section(ODWrapperSection::exifTool); }
  std::unique_ptr<QTextDocument> iptcInfo() const { return section(ODWrapperSection::iptc); }
  std::unique_ptr<QTextDocument> summaryInfo() const { return section(ODWrapperSection::summary); }
  QColor nameTextColor() const;
  QColor valueTextColor() const;
  bool isNameTextBold() const { return textColorAttributes_.has_value(); }
  double nameTextFontSize() const { return font_.pointSizeF(); }

  QColor viewsBackgroundColor() const;
  void setViewsBackgroundColor(const QColor& color);
  const std::optional<ODMetadataTextColors>& textColorAttributes() const { return textColorAttributes_; }
  void setTextColorAttributes(const std::optional<ODMetadataTextColors>& colors);
  const QFont& font() const { return font_; }
  void setFont(const QFont& font);
  void setRatingStarImage(const QImage& image);
  void setRatingDotImage(const QImage& image);
  /// The rating control's action: its rating goes to the file.
  void setRatingAction();
  void updateGPSView();
  void showGPSPositionForView(ODImageGPSCoordinatePreview* preview) override;

  // The section views (made with the controller; the pane places them).
  QWidget* imageDataView() const { return imageDataView_; }
  ODMetadataTextView* EXIFView() const { return exifView_; }
  ODMetadataTextView* XMPView() const { return xmpView_; }
  ODMetadataTextView* commentView() const { return commentView_; }
  ODMetadataTextView* ExifToolView() const { return exifToolView_; }
  ODImageGPSCoordinatePreview* GPSPreviewView() const { return gpsView_; }
  ODMetadataTextView* IPTCView() const { return iptcView_; }
  ODMetadataTextView* summaryView() const { return summaryView_; }
  ODRatingMatrix* ratingMatrix() const { return ratingMatrix_; }
  ODImageLoadErrorView* loadErrorView() const { return loadErrorView_; }
  /// All eight, in the pane's section order.
  std::vector<QWidget*> sectionViews() const;

  void willChangeItemValueForDataKeys();
  void didChangeItemValueForDataKeys();
  void willChangeWrapperValueForDataKeys();
  void didChangeWrapperValueForDataKeys();

 private:
  std::unique_ptr<QTextDocument> section(ODWrapperSection which) const;
  void buildViews();
  void showItemValues();
  void showWrapperValues();
  /// Reads the item's rating (and a label kept with it) off the main thread, then shows
  /// it: a selection's files are never read on the main thread, where one that does
  /// not answer (a named pipe, a network volume gone away) would freeze every window.
  void readRatingElsewhere() const;

  ODItem::Ptr item_;
  mutable ODItem::Ptr ratingAsked_;  // the item whose rating is being read elsewhere
  ODWrapperPtr wrapper_;
  std::optional<ODMetadataTextColors> textColorAttributes_;
  QFont font_;
  std::optional<QColor> background_;
  std::vector<std::unique_ptr<QWidget>> owned_;
  QPointer<QWidget> imageDataView_;
  QPointer<QStackedWidget> imageDataStack_;
  QPointer<ODImageDataLabel> imageDataText_;
  QPointer<QComboBox> labelMenu_;
  QPointer<ODMetadataTextView> exifView_, exifToolView_, iptcView_, summaryView_;
  QPointer<ODMetadataTextView> xmpView_, commentView_;
  QPointer<ODImageGPSCoordinatePreview> gpsView_;
  QPointer<ODRatingMatrix> ratingMatrix_;
  QPointer<ODImageLoadErrorView> loadErrorView_;
};

}  // namespace od
