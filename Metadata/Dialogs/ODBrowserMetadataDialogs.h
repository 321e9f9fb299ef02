// The small dialogs of the browser's metadata commands, all built from one form: a
// column of labelled fields (texts, whole numbers, numbers, switches, dates), each with
// an optional switch in front, OK and Cancel. The settings dialogs read their fields
// from the preferences the per-file commands read and store them back on OK only; the
// others hand their values to the command.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Utils/FoundationDates.h"
#include "Browser/FileCommands/ODResolutionDialogRules.h"
#include "Metadata/ExifTool/ExifToolOperations.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace od {

struct ODFormField {
  enum class Kind { text, integer, number, flag, dateTime, note };
  QString label;
  Kind kind = Kind::text;
  QString text;
  double number = 0, minimum = -1e9, maximum = 1e9;
  bool flag = false;
  QDateTime date;
  /// A switch in front of the field: the field is used only while it is on.
  std::optional<bool> enabled;
  /// With a switch: the field takes input while the switch is off too, and the user's
  /// first edit of it turns the switch on (a field left alone stays off).
  bool switchOnEdit = false;
  /// For a text field: the texts the user may type (every text without it).
  std::function<bool(const QString&)> accepts;
};

/// The fraction formatter's typing rule (exposure times such as 1/250): the empty text;
/// else at most one slash, and nothing but decimal digits, the slash and the decimal
/// separator.
bool isFractionTextValid(const std::string& text, char decimalSeparator);

/// The change-EXIF dictionary of the thirteen fields' texts (in the dialog's order) and
/// their switches: a field is put in when its switch is on and it passes its row's test
/// (texts not empty, the focal length, aperture and f-number above 0, the ISO's whole
/// part above 0); texts stay texts, the numbers become numbers.
EXIFFieldDictionary changeEXIFDictionaryFromTexts(const std::array<std::string, 13>& texts,
                                                  const std::array<bool, 13>& switches);

/// The form as a modal dialog on the host; the fields hold what the user left in them
/// after OK (answered true), and are unchanged after Cancel.
bool runFormDialog(QWidget* host, const QString& title, std::vector<ODFormField>& fields);

/// The settings dialog of that name (see ODBrowserMetadataServices::settingsDialog);
/// preset: the date the EXIF date dialog starts from. An unknown name answers false.
bool runBrowserSettingsDialog(const std::string& name, std::optional<Date> preset, QWidget* host);

/// The change-EXIF dialog: the thirteen fields from the record (empty without one), each
/// behind its switch; after OK the switches as the user left them and the fields whose
/// switch is on (texts as texts, numbers as numbers; an empty field is left out).
/// switchOnEdit: every field stays editable and an edit turns its switch on (the dialog
/// for several files, whose switches start off).
std::optional<EXIFFieldDictionary> runChangeEXIFDialog(const std::optional<EXIFFieldDictionary>& record,
                                                       std::array<bool, 13>& switches, QWidget* host,
                                                       bool switchOnEdit = false);

/// The edit/add EXIF dialog over maker, model, software and date; OK stores them under
/// "ODEXIFMake", "ODEXIFModel", "ODEXIFSoftware" and "ODEXIFFileDate".
bool runEditAddEXIFDataDialog(const std::vector<std::string>& exifData, QWidget* host);

/// The set-file-date dialog: the two dates (now where none is given) and, for files,
/// the two "from" switches stored in the user defaults.
std::optional<std::pair<Date, Date>> runSetFileDateDialog(const std::string& name, bool folder,
                                                          std::optional<Date> creation,
                                                          std::optional<Date> modification, QWidget* host);

/// The JPEG resolution dialog: the resolution (pixels per inch, 10 to 4800) from
/// "browserJPEGResolution" and whether the EXIF and XMP resolution are written too
/// ("browserResModifyKind" 1), with the print size of the one selected file (none for
/// several); both stored on OK only.
class ODBrowserChangeJPEGResolutionDialog : public QDialog {
 public:
  explicit ODBrowserChangeJPEGResolutionDialog(QWidget* host = nullptr);

  /// The pixel size of the single selected file; 0 when not known.
  void setImgWidth(long width) { imgWidth_ = width; }
  void setImgHeight(long height) { imgHeight_ = height; }
  long imgWidth() const { return imgWidth_; }
  long imgHeight() const { return imgHeight_; }
  double jpegResolution() const;
  void setJpegResolution(double pixelsPerInch);
  /// 0: the JPEG header's density only; 1: also the EXIF and XMP resolution.
  long resModifyKind() const;
  void setResModifyKind(long kind);
  /// The print size texts at the current resolution (empty without a width).
  ODPrintSizeTexts printSize() const;

  void prepareToShow();
  void performOk();

 private:
  void showSizes();
  long imgWidth_ = 0, imgHeight_ = 0;
  QDoubleSpinBox* resolution_ = nullptr;
  QCheckBox* exifToo_ = nullptr;
  QLabel* sizeInPix_ = nullptr;
  QLabel* sizeInInch_ = nullptr;
  QLabel* sizeInCm_ = nullptr;
};

/// The dialog above run modally: the chosen resolution after OK.
std::optional<double> runJPEGResolutionDialog(long width, long height, QWidget* host);

/// The text of a file comment for the selected files; the comment is never null (an
/// empty text stands for none).
class ODBrowserEditCommentDialog : public QDialog {
 public:
  explicit ODBrowserEditCommentDialog(QWidget* host = nullptr);
  std::string comment() const;
  void setComment(const std::string& comment);

 private:
  QLineEdit* field_ = nullptr;
};

/// The comment dialog preset with the text, run modally: the text after OK.
std::optional<std::string> runEditCommentDialog(const std::string& comment, QWidget* host);

}  // namespace od
