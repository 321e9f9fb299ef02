// The questions about a file no reader recognised. ODUnknownFileFormatDialog says that
// the file is broken or of an unknown format and shows its first bytes as a hex and text
// dump (ODUnknownFileFormatView); its OK leaves the file, its other way out imports it as
// raw pixel data. ODUnknownRawImportDialog asks for the layout of those pixels (size,
// header, grey or colour, depth, byte order, interlacing, black, frames), previews the
// data read that way and guesses the height from the data's length. The layout is kept
// in the user defaults, where the raw importer reads it.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "Controllers/Windows/ODWindowController.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

namespace od {

struct RawImportRecord;
class ODImagePreviewView;

/// The dump: 20 rows of 16 bytes in hex and as characters, on white in a thin frame.
class ODUnknownFileFormatView : public QWidget {
  Q_OBJECT

 public:
  explicit ODUnknownFileFormatView(QWidget* parent = nullptr);
  /// The bytes to show (the caller's; they must stay valid while the view shows).
  void setData(const std::uint8_t* data, std::int64_t length);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const std::uint8_t* data_ = nullptr;
  std::int64_t length_ = 0;
};

class ODUnknownFileFormatDialog : public ODWindowController {
  Q_OBJECT

 public:
  ODUnknownFileFormatDialog();
  static std::unique_ptr<ODUnknownFileFormatDialog> unknownFileFormatDialog();

  void setFileName(std::string name) { fileName_ = std::move(name); }
  const std::string& fileName() const { return fileName_; }
  void setData(const std::uint8_t* data, std::int64_t length);
  /// Whether the user asked for an import as raw data (the dialog's cancel path).
  bool isRawImport() const { return rawImport_; }
  /// The label's text for the file name as shown.
  static QString brokenFileText(const std::string& fileName);

  void prepareToShow() override;
  void performCancel() override;

  /// The request of the dialog registry: 5 import as raw data, else 1 (nothing opens,
  /// and the import counts as cancelled).
  static std::int64_t ask(const std::string& fileName, const std::uint8_t* data, std::int64_t length);

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  std::string fileName_;
  const std::uint8_t* data_ = nullptr;
  std::int64_t length_ = 0;
  bool rawImport_ = false;
  QPointer<QLabel> fileBrokenLabel_;
  QPointer<ODUnknownFileFormatView> view_;
};

/// The raw import's settings, as stored.
struct ODRawImportSettings {
  std::int64_t width = 512, height = 512, offset = 0;
  int colorMode = 0, grayscaleMode = 3, directMode = 1, colorSubMode = 0;
  bool interlaced = true;
  int numberFormat = 0;
  bool blackIs00 = true, importFrames = false, showPreview = true, importDeepGray = true;
  int direct16BitMode = 0;

  /// From the standard user defaults (the raw importer's defaults where none is stored).
  static ODRawImportSettings stored();
  void store() const;
};

class ODUnknownRawImportDialog : public ODWindowController {
  Q_OBJECT

 public:
  ODUnknownRawImportDialog();
  ~ODUnknownRawImportDialog() override;
  static std::unique_ptr<ODUnknownRawImportDialog> unknownRawImportDialog();

  void setDicomRecPtr(const RawImportRecord* record) { record_ = record; }
  const ODRawImportSettings& settings() const { return settings_; }
  /// Changes the settings as the controls would (the preview follows unless only the
  /// deep-grey or frames switch changed).
  void setSettings(const ODRawImportSettings& settings);
  void reloadRawPreview();
  void guessPressed();
  /// How many previews were developed (for tests of the preview switch).
  int previewCount() const { return previewCount_; }
  /// The note under the fields ("Enter a width first." and such); empty when none.
  QString note() const;

  void prepareToShow() override;
  void performOk() override;

  /// The request of the dialog registry: 1 import, 2 cancelled.
  static std::int64_t ask(RawImportRecord* record);

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  void showSettings();
  void takeControls();
  void updateEnabled();

  const RawImportRecord* record_ = nullptr;
  ODRawImportSettings settings_;
  bool updating_ = false;
  int previewCount_ = 0;
  QPointer<QSpinBox> width_, height_, offset_;
  QPointer<QComboBox> colorMode_, grayscaleMode_, directMode_, colorSubMode_, numberFormat_, direct16BitMode_;
  QPointer<QCheckBox> interlaced_, blackIs00_, importFrames_, showPreview_, importDeepGray_;
  QPointer<QLabel> note_;
  QPointer<ODImagePreviewView> preview_;
};

}  // namespace od
