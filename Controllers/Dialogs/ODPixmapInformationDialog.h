// Image > Pixmap Information…: the picture's facts (ODPixmapInformation) with the size
// in pixels, inches or centimetres, and a 16 × 16 table of the colours it uses.
#pragma once

#include <QPointer>
#include <memory>

#include "Controllers/Dialogs/ODPixmapInformationState.h"
#include "Controllers/Windows/ODWindowController.h"

class QComboBox;
class QLabel;

namespace od {

class ODImageDocumentDataBridge;

// The size strings are formatted on each call, so they follow the unit at once but the document
// only after the next prepareToShow.
class ODPixmapInformationDialog final : public ODWindowController {
 public:
  explicit ODPixmapInformationDialog(const std::shared_ptr<ODImageDocumentDataBridge>& data);
  static std::unique_ptr<ODPixmapInformationDialog> pixmapInformationDialogWithDocData(
      const std::shared_ptr<ODImageDocumentDataBridge>& data);

  const ODPixmapInformation& information() const { return info_; }
  int sizeUnit() const { return sizeUnit_; }
  void setSizeUnit(int unit);
  std::string widthString() const { return info_.widthString(sizeUnit_); }
  std::string heightString() const { return info_.heightString(sizeUnit_); }

  void prepareToShow() override;

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  void refresh();

  // Does not keep the document alive; it is locked for each reading.
  std::weak_ptr<ODImageDocumentDataBridge> docData_;
  // Assigned over in place, because the colour grid holds this member's address.
  ODPixmapInformation info_;
  int sizeUnit_ = 1;
  // These become null when the window deletes its widgets, which is why refresh tests each one.
  QPointer<QLabel> width_, height_, xResolution_, yResolution_, depth_, colours_, memory_;
  QPointer<QComboBox> unit_;
  QPointer<QWidget> table_;
};

}  // namespace od
