// Exposure merging: the open pictures of one scene (the window's own first, the others
// brightest first) as a grid of thumbnails, a live preview of their merge while the
// threshold, luminance range and response change, and on OK the merge at the base's full
// size for the caller to open as a new document.
#pragma once

#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Controllers/Windows/ODTitledImage.h"
#include "Controllers/Windows/ODWindowController.h"
#include "Platform/Quartz/CoreGraphics.h"

class QLabel;
class QProgressBar;
class QSpinBox;
class QTableWidget;

namespace od {

class ODImageDocumentDataBridge;
class ODImagePreviewView;

class ODDRIMakerDialog : public ODWindowController {
  Q_OBJECT

 public:
  /// An open document that may take part.
  struct Candidate {
    std::shared_ptr<ODImageDocumentDataBridge> data;
    QString title;  // the display name without its extension
    std::string url;
  };
  static constexpr int kColumns = 4;

  ODDRIMakerDialog();
  ~ODDRIMakerDialog() override;
  static std::unique_ptr<ODDRIMakerDialog> driMakerDialog() { return std::make_unique<ODDRIMakerDialog>(); }

  /// The open documents, in the document list's order.
  void setCandidates(std::vector<Candidate> candidates) { candidates_ = std::move(candidates); }
  const std::shared_ptr<ODImageDocumentDataBridge>& imageData() const { return imageData_; }
  void setImageData(std::shared_ptr<ODImageDocumentDataBridge> data);

  std::int32_t threshold() const { return threshold_; }
  std::int32_t luminance() const { return luminance_; }
  std::int32_t response() const { return response_; }
  /// Each stores the value and rebuilds the preview, the same value included.
  void setThreshold(std::int32_t value);
  void setLuminance(std::int32_t value);
  void setResponse(std::int32_t value);

  /// The entries taking part, base first (built on first use while the preview exists).
  const std::vector<std::unique_ptr<ODTitledImage>>& images();
  /// The documents that could not be copied at the base's size, by title.
  const std::vector<QString>& leftOut() const { return leftOut_; }
  int numberOfRows() const;
  /// The entry at the cell; past the end, the one shared empty entry.
  const ODTitledImage& objectValue(int row, int column) const;

  void updatePreview();
  void startPreviewMode();
  void stopPreviewMode();
  /// The merge at the base's full size (the caller releases it); null with fewer than two entries.
  CGContextRef newResultContext();
  /// The window moved to a display of another scale: list, thumbnails and preview anew.
  void backingScaleDidChange(double oldScale);
  ODImagePreviewView* previewView() const { return preview_; }
  /// How many times the preview was built.
  int previewBuilds() const { return previewBuilds_; }

  void prepareToShow() override;

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  double backingScale() const;
  void buildImages();
  void fillTable();

  std::vector<Candidate> candidates_;
  std::vector<std::unique_ptr<ODTitledImage>> images_;
  bool built_ = false;
  std::vector<QString> leftOut_;
  std::int32_t threshold_ = 500, luminance_ = 1500, response_ = 100;
  std::shared_ptr<ODImageDocumentDataBridge> imageData_;
  QPointer<ODImagePreviewView> preview_;
  QPointer<QTableWidget> table_;
  QPointer<QProgressBar> progress_;
  QPointer<QLabel> note_;
  QPointer<QSpinBox> thresholdBox_, luminanceBox_, responseBox_;
  int previewBuilds_ = 0;
};

}  // namespace od
