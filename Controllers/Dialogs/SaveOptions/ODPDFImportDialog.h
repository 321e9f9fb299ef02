// How a PDF page becomes a picture: the resolution, grey or colour, the transparency of
// colour pages, which page box, which of the two renderers, whether only the embedded
// image data is taken, and whether to ask again for the next PDF. The settings live in
// the user defaults, where the PDF reader takes them after OK; Cancel writes nothing.
#pragma once

#include <QPointer>
#include <memory>
#include <optional>

#include "Controllers/Windows/ODWindowController.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace od {

struct ODPDFImportSettings {
  /// Empty stands for a cleared field (72 on OK).
  std::optional<double> resolution = 150;
  int depth = 2;
  bool withAlpha = true;
  int importOptions = 0;
  bool showImportDialog = true;
  int pdfLibrary = 0;
  bool imageDataOnly = false;

  static ODPDFImportSettings stored();
  /// Writes every setting, the resolution held to 0.1 … 4000.
  void store() const;
};

class ODPDFImportDialog : public ODWindowController {
  Q_OBJECT

 public:
  ODPDFImportDialog();
  static std::unique_ptr<ODPDFImportDialog> PDFImportDialog();

  const ODPDFImportSettings& settings() const { return settings_; }
  void setSettings(const ODPDFImportSettings& settings);

  void prepareToShow() override;
  void performOk() override;

  /// The request of the dialog registry: 1 import, 2 cancelled.
  static std::int64_t ask();

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  void showSettings();
  void takeControls();

  ODPDFImportSettings settings_;
  QPointer<QLineEdit> resolution_;
  QPointer<QComboBox> depth_, pageBox_, library_;
  QPointer<QCheckBox> alpha_, imageDataOnly_, showAgain_;
};

}  // namespace od
