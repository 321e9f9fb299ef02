// Edges and frames: the mask pictures of the application's "Edges" folder and of the
// user's "Edges" and "Edges and Frames" folders, a preview of the picture clipped by the
// chosen mask (moved and resized over it), and the two options. After OK the caller lays
// selectedMaskURL on the document at maskRect relative to imageRect.
#pragma once

#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "Controllers/Windows/ODTitledImage.h"
#include "Controllers/Windows/ODWindowController.h"
#include "Effects/Dialogs/Widgets/ODMaskedImageView.h"

#include <QCheckBox>
#include <QTableWidget>

namespace od {

class ODImageDocumentDataBridge;

class ODEdgesAndFramesDialog : public ODWindowController {
  Q_OBJECT

 public:
  ODEdgesAndFramesDialog();
  ~ODEdgesAndFramesDialog() override;
  static std::unique_ptr<ODEdgesAndFramesDialog> edgesAndFramesDialog() {
    return std::make_unique<ODEdgesAndFramesDialog>();
  }

  const std::shared_ptr<ODImageDocumentDataBridge>& imageData() const { return imageData_; }
  void setImageData(std::shared_ptr<ODImageDocumentDataBridge> data);
  bool fillInvisibleWithWhite() const { return fillInvisibleWithWhite_; }
  void setFillInvisibleWithWhite(bool on);
  bool adjustMaskDependingOnAspectRatio() const { return adjustMaskDependingOnAspectRatio_; }
  void setAdjustMaskDependingOnAspectRatio(bool on);

  /// The folders searched, in order: the application's, then the user's two.
  static std::vector<std::string> maskFolders();
  /// The mask list, built on first use.
  const std::vector<std::unique_ptr<ODTitledImage>>& masks();
  /// The entries of one folder (pictures that load as masks for the document's size).
  std::vector<std::unique_ptr<ODTitledImage>> loadMasksFromPath(const std::string& folder);
  /// The selected entry's "file://" URL; empty with no row selected.
  std::string selectedMaskURL() const;
  CGRect maskRect() const;
  CGRect imageRect() const;
  ODMaskedImageView* previewView() const { return previewView_; }
  QTableWidget* tableView() const { return tableView_; }

  void startPreviewMode();
  void stopPreviewMode();
  void updatePreviewImage();
  void tableViewSelectionDidChange();

  void prepareToShow() override;
  void performOk() override;

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  QImage loadMaskImage(const std::string& path) const;

  std::vector<std::unique_ptr<ODTitledImage>> masks_;
  bool built_ = false;
  bool fillInvisibleWithWhite_ = true;
  bool adjustMaskDependingOnAspectRatio_ = true;
  std::shared_ptr<ODImageDocumentDataBridge> imageData_;
  QPointer<ODMaskedImageView> previewView_;
  QPointer<QTableWidget> tableView_;
  QPointer<QCheckBox> fillBox_, adjustBox_;
};

}  // namespace od
