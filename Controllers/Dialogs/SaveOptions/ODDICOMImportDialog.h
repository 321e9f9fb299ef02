// The window of a DICOM image as it opens: the centre and width recorded in the file, two
// fields for the window to open with (the picture below is drawn again as they change),
// and whether the file's or the entered window serves the following images of the file
// without asking (hidden when the reader asks for one image only, mode 5). The width is
// at least 1: the mapping divides by it.
#pragma once

#include <QPointer>
#include <memory>

#include "Controllers/Windows/ODWindowController.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QWidget;

namespace od {

struct DICOMPreviewRecord;
class ODImagePreviewView;

class ODDICOMImportDialog : public ODWindowController {
  Q_OBJECT

 public:
  ODDICOMImportDialog();
  static std::unique_ptr<ODDICOMImportDialog> DICOMImportDialog();

  void setMode(int mode) { mode_ = mode; }
  void setWindowFile(int centre, int width);
  void setDicomRecPtr(DICOMPreviewRecord* record) { record_ = record; }
  double windowCenterOpen() const { return centre_; }
  double windowWidthOpen() const { return width_; }
  /// Stores the window and, with a record, draws the picture through it again.
  void setWindowOpen(double centre, double width);
  bool useDefault() const { return useDefault_; }
  bool useEntered() const { return useEntered_; }
  void setUseDefault(bool on);
  void setUseEntered(bool on);
  /// Whether the two flags show (not in mode 5).
  bool flagsShown() const;

  void prepareToShow() override;

  /// The reader's request: 1 open with the window last drawn, 2 cancelled; the flags are
  /// returned whatever the answer.
  static int ask(int mode, int centreFile, int widthFile, double centreOpen, double widthOpen,
                 DICOMPreviewRecord* record, bool* useDefault, bool* useEntered);

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  void reloadPreviews();

  int mode_ = 0, centreFile_ = 0, widthFile_ = 0;
  double centre_ = 0, width_ = 1;
  bool useDefault_ = false, useEntered_ = false;
  DICOMPreviewRecord* record_ = nullptr;
  QPointer<QLabel> fileWindow_;
  QPointer<QDoubleSpinBox> centreField_, widthField_;
  QPointer<QCheckBox> useDefaultBox_, useEnteredBox_;
  QPointer<QWidget> checkboxContainerView_;
  QPointer<ODImagePreviewView> picturePreviewView_;
};

}  // namespace od
