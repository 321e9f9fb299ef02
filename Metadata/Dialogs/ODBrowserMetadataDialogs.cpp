/*
 * Builds the modal dialogs that ask for the settings of metadata commands and hands the answers
 * back to the caller or stores them as preferences. Simple dialogs are described as a list of
 * ODFormField values, which runFormDialog turns into widgets and fills again after OK;
 * runBoundForm ties such a list to preference keys. Commands with richer needs go to dialog
 * classes of their own, reached through runBrowserSettingsDialog or the run functions near the
 * end. Cancel is reported as false or as an empty optional, and in the forms built here it leaves
 * fields and preferences as they were.
 */
#include "Metadata/Dialogs/ODBrowserMetadataDialogs.h"

#include "Backend/Utils/Files/ODFileManagerExtensions.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QLocale>
#include <QValidator>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <functional>
#include <map>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/FileCommandDialogs/ODBrowserSetEXIFDateDialog.h"
#include "Browser/FileCommandDialogs/ODEXIFFileDialogs.h"
#include "Browser/FileCommandDialogs/ODBrowserSetFileDateDialog.h"
#include "Browser/FileCommandDialogs/ODShiftDateDialogs.h"
#include "Browser/FileCommands/CommandPreferences.h"
#include "Browser/FileCommands/ODDateDialogRules.h"
#include "Browser/FileCommands/ODResolutionDialogRules.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {

namespace {

QString formText(const char* english) { return QString::fromStdString(getLocalizedString(english)); }

using FormKind = ODFormField::Kind;

// Translates the label itself, so callers pass the English text. Members other than label and kind
// keep their defaults.
ODFormField formField(const char* label, FormKind kind) {
  ODFormField f;
  f.label = formText(label);
  f.kind = kind;
  return f;
}

// ---- Fields bound to preferences ---------------------------------------------------------------

/// A field and the preference key it reads and stores.
struct PreferenceField {
  ODFormField field;
  // Used for reading in boundField and again for writing in storeBound, so a changed key affects
  // both directions.
  std::string key;
};

// Loads the current preference into the field according to its kind. A text preference that holds
// no string leaves the text as it is by default. A number is taken as a real when it is stored as
// one, else it is read as an integer. The limits matter only for the two numeric kinds.
PreferenceField boundField(const char* label, FormKind kind, std::string key, double minimum = -1e9, double maximum = 1e9) {
  PreferenceField b{formField(label, kind), std::move(key)};
  b.field.minimum = minimum;
  b.field.maximum = maximum;
  const PropertyValue value = commands::preferenceValue(b.key);
  if (kind == FormKind::text) {
    if (const std::string* s = value.asString()) b.field.text = QString::fromStdString(*s);
  } else if (kind == FormKind::flag) {
    b.field.flag = commands::preferenceInteger(b.key) != 0;
  } else if (const double* d = value.asReal()) {
    b.field.number = *d;
  } else {
    b.field.number = double(commands::preferenceInteger(b.key));
  }
  return b;
}

// The counterpart of boundField: the kind decides the type that is stored, so that the value can
// be read back the same way next time.
void storeBound(const PreferenceField& b) {
  switch (b.field.kind) {
    case FormKind::text:
      commands::storePreference(b.key, PropertyValue(b.field.text.toStdString()));
      break;
    case FormKind::flag:
      commands::storePreference(b.key, PropertyValue(b.field.flag));
      break;
    case FormKind::integer:
      // Fields keep numbers as double. Rounding before the cast avoids a loss of one when a whole
      // number is held slightly too low, as 2.9999999 would be cut to 2.
      commands::storePreference(b.key, PropertyValue(std::int64_t(std::llround(b.field.number))));
      break;
    default:
      commands::storePreference(b.key, PropertyValue(b.field.number));
  }
}

// Works on a copy of the fields and stores nothing until the dialog was accepted. form and fields
// run in step, so form[i] is the answer to fields[i], and a single OK stores all the keys, changed
// or not.
bool runBoundForm(QWidget* host, const char* title, std::vector<PreferenceField> fields) {
  std::vector<ODFormField> form;
  for (const PreferenceField& b : fields) form.push_back(b.field);
  if (!runFormDialog(host, formText(title), form)) return false;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    fields[i].field = form[i];
    storeBound(fields[i]);
  }
  return true;
}


}  // namespace

// A line edit's check of what is typed: texts the rule refuses are not taken.
class ODAcceptingValidator : public QValidator {
 public:
  // Takes the rule by value, so the validator doesn't depend on the caller's object. The parent
  // deletes it.
  ODAcceptingValidator(std::function<bool(const QString&)> accepts, QObject* parent)
      : QValidator(parent), accepts_(std::move(accepts)) {}
  // Answers Invalid and never Intermediate, so a refused keystroke doesn't appear at all. The rule
  // must therefore accept each step on the way to a full text: to reach "1/250", "1/" has to pass
  // as well, and so does the empty text.
  State validate(QString& input, int&) const override { return accepts_(input) ? Acceptable : Invalid; }

 private:
  std::function<bool(const QString&)> accepts_;
};

// A filter for characters while typing, not a check that the text is a number: "1/250", "/" and an
// empty text pass, "1/2/3" fails. With a comma as separator "0,5" passes and "0.5" does not.
bool isFractionTextValid(const std::string& text, char decimalSeparator) {
  if (std::count(text.begin(), text.end(), '/') > 1) return false;
  return std::all_of(text.begin(), text.end(), [decimalSeparator](char c) {
    return (c >= '0' && c <= '9') || c == '/' || c == decimalSeparator;
  });
}

EXIFFieldDictionary changeEXIFDictionaryFromTexts(const std::array<std::string, 13>& texts,
                                                  const std::array<bool, 13>& switches) {
  // Rows 0-3 maker, model, software, date; 4 focal length, 5 shutter speed, 6 exposure
  // time, 7 aperture, 8 f-number, 9 ISO, 10 flash, 11 exposure program, 12 metering mode.
  static const char* const keys[13] = {"ODCameraMaker",  "ODCameraModel", "ODSoftware",  "ODFileDate", "ODFocalLength",
                                       "ODShutterSpeed", "ODExposureTime", "ODAperture", "ODFNumber",  "ODISO",
                                       "ODFlash",        "ODExposureProgram", "ODMeteringMode"};
  // Only rows that are switched on and not blank get a key. A key missing here thus means that the
  // row was left out, not that its field is to be emptied.
  EXIFFieldDictionary exif;
  for (std::size_t i = 0; i < 13; ++i) {
    const QString text = QString::fromStdString(texts[i]).trimmed();
    if (!switches[i] || text.isEmpty()) continue;
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    if (i < 4 || i == 5 || i == 6) {
      exif[keys[i]] = text.toStdString();
      continue;
    }
    if (!isNumber || !std::isfinite(number)) continue;  // a number row takes numbers only
    // Focal length, aperture and f-number must be above zero. The rows for flash, exposure program
    // and metering mode are not held to this, as 0 is a value of its own there.
    if ((i == 4 || i == 7 || i == 8) && !(number > 0)) continue;
    if (i == 9) {
      // The ISO is a whole number: 0.5 counts as 0 and is left out.
      if (std::trunc(number) <= 0 || number >= 1e9) continue;
      // The fraction is cut off, so "100.7" is stored as 100. The limit of 1e9 above keeps the
      // conversion to long within range.
      exif[keys[i]] = long(std::trunc(number));
      continue;
    }
    // Whole numbers are stored as integers and others as reals: "50" gives 50, "2.8" stays 2.8.
    // The bound of 1e15 keeps to the range in which a double holds whole numbers exactly.
    if (number == std::floor(number) && std::abs(number) < 1e15)
      exif[keys[i]] = long(number);
    else
      exif[keys[i]] = number;
  }
  return exif;
}

// Creates an editor for each field and beside it a reader, a function that later copies the
// editor's content back. The readers run only after OK, so on Cancel the caller's fields are
// unchanged. They hold plain pointers to widgets owned by the dialog and must be called while it
// still exists.
bool runFormDialog(QWidget* host, const QString& title, std::vector<ODFormField>& fields) {
  QDialog dialog(host);
  dialog.setWindowTitle(title);
  dialog.setAccessibleName(title);
  auto* layout = new QVBoxLayout(&dialog);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  std::vector<std::function<void(ODFormField&)>> readers;
  for (ODFormField& f : fields) {
    QWidget* editor = nullptr;
    std::function<void(ODFormField&)> read;
    switch (f.kind) {
      case FormKind::text: {
        auto* e = new QLineEdit(f.text, &dialog);
        // The editor is the validator's parent and deletes it. Without a rule the line takes any
        // text.
        if (f.accepts) e->setValidator(new ODAcceptingValidator(f.accepts, e));
        read = [e](ODFormField& g) { g.text = e->text(); };
        editor = e;
        break;
      }
      case FormKind::integer: {
        auto* e = new QSpinBox(&dialog);
        // Field limits are doubles and may exceed an int; the cut at two billion either way keeps
        // the casts in range. The range must be set before the value, since a spin box starts with
        // 0 to 99 and would clamp a larger number.
        e->setRange(int(std::max(-2e9, f.minimum)), int(std::min(2e9, f.maximum)));
        e->setValue(int(std::llround(f.number)));
        read = [e](ODFormField& g) { g.number = e->value(); };
        editor = e;
        break;
      }
      case FormKind::number: {
        auto* e = new QDoubleSpinBox(&dialog);
        // The decimals come first because the box rounds its range and value to them. A value with
        // more than four decimals comes back rounded, even if the user didn't touch it.
        e->setDecimals(4);
        e->setRange(f.minimum, f.maximum);
        e->setValue(f.number);
        read = [e](ODFormField& g) { g.number = e->value(); };
        editor = e;
        break;
      }
      case FormKind::flag: {
        // The box shows the label itself, which is why its row gets no label in front further
        // down.
        auto* e = new QCheckBox(f.label, &dialog);
        e->setChecked(f.flag);
        read = [e](ODFormField& g) { g.flag = e->isChecked(); };
        editor = e;
        break;
      }
      case FormKind::dateTime: {
        // A field without a valid date starts at the present moment, so after OK it always holds a
        // date.
        auto* e = new QDateTimeEdit(f.date.isValid() ? f.date : QDateTime::currentDateTime(), &dialog);
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        read = [e](ODFormField& g) { g.date = e->dateTime(); };
        editor = e;
        break;
      }
      case FormKind::note:
        // A note only shows text. Its reader stays empty, and the calls below test for that.
        editor = new QLabel(f.text, &dialog);
        break;
    }
    editor->setAccessibleName(f.label);
    // enabled is an optional: without a value the field has no switch, while false means a switch
    // that is off.
    if (f.enabled) {
      // The switch in front: its field takes input only while it is on.
      auto* row = new QWidget(&dialog);
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(0, 0, 0, 0);
      auto* on = new QCheckBox(row);
      on->setAccessibleName(f.label + formText(" (use)"));
      on->setChecked(*f.enabled);
      if (f.switchOnEdit) {
        // The field stays editable; what the user types in it is to be written.
        if (auto* line = qobject_cast<QLineEdit*>(editor))
          QObject::connect(line, &QLineEdit::textEdited, on, [on] { on->setChecked(true); });
      } else {
        const QString why = formText("Check the box beside it first");
        // Sets the starting state by hand, because toggled reports only later changes and the
        // switch was already set before the connection is made.
        validateWithReason(editor, *f.enabled, why);
        QObject::connect(on, &QCheckBox::toggled, editor,
                         [editor, why](bool checked) { validateWithReason(editor, checked, why); });
      }
      h->addWidget(on);
      h->addWidget(editor, 1);
      // The new reader captures a copy of the old one before it replaces it, so it doesn't call
      // itself. The value is read even with the switch off; the caller has to look at enabled
      // before using it.
      read = [on, read](ODFormField& g) {
        g.enabled = on->isChecked();
        if (read) read(g);
      };
      // From here on the pair of switch and field is what goes into the form. The accessible name
      // was given to the inner editor before, so it stays with the part that takes the input.
      editor = row;
    }
    if (f.kind == FormKind::flag)
      form->addRow(editor);
    else
      form->addRow(f.label, editor);
    // Empty readers are stored too, as the list must keep the same positions as fields.
    readers.push_back(read);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return false;
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (readers[i]) readers[i](fields[i]);
  return true;
}

// Picks the dialog by the command's name. Only "setEXIFDate" uses preset. An unknown name returns
// false, which the caller can't tell from a Cancel.
bool runBrowserSettingsDialog(const std::string& name, std::optional<Date> preset, QWidget* host) {
  if (name == "deleteEXIFTags") return ODBrowserDeleteEXIFTagsDialog(host).runModalForHostWindow();
  if (name == "shiftFileDate") return ODBrowserShiftFileDateDialog(host).runModalForHostWindow();
  if (name == "shiftEXIFDate") return ODBrowserShiftEXIFDateDialog(host).runModalForHostWindow();
  if (name == "setEXIFDate") return ODBrowserSetEXIFDateDialog(host).runModalForHostWindow(preset);
  if (name == "setEXIFDateFromFileName")
    return runBoundForm(host, "EXIF Date from Filename",
                    {boundField("File name pattern (YYYY, MM, DD, hh, mm, ss)", FormKind::text,
                           "ODBrowserSetEXIFDateFromFileNameString"),
                     boundField("Set the file dates too", FormKind::flag, "ODBrowserSetEXIFDateFromFileNameSetFileDate")});
  if (name == "changeOrientationValue") return ODBrowserChangeOrientationValueDialog(host).runModalForHostWindow();
  if (name == "copyEXIFTagsToCaption")
    return runBoundForm(host, "Copy EXIF tags to iptc caption",
                    {boundField("Caption template", FormKind::text, "ODBrowserCopyEXIFTagsToCaption")});
  if (name == "findReplaceIPTC")
    return runBoundForm(host, "Find and Replace IPTC Data",
                    {boundField("Find", FormKind::text, "ODIPTCFind"), boundField("Replace with", FormKind::text, "ODIPTCReplace")});
  if (name == "removeJPEGMetadata") {
    // Labels and keys belong together by position: the sixth label, "Data after the end marker",
    // goes with the sixth key, "convertAndModifyRemoveEOI". A new entry has to go into both lists
    // at the same place, and the count of 9 must follow.
    const char* labels[9] = {"EXIF", "XMP", "IPTC", "ICC profile", "Comment", "Data after the end marker",
                             "APP14 block", "JFIF header", "Other APP blocks"};
    const char* keys[9] = {"convertAndModifyRemoveEXIF",    "convertAndModifyRemoveXMP",
                           "convertAndModifyRemoveIPTC",    "convertAndModifyRemoveICC",
                           "convertAndModifyRemoveComment", "convertAndModifyRemoveEOI",
                           "convertAndModifyRemoveAPP14",   "convertAndModifyRemoveJFIFHeader",
                           "convertAndModifyRemoveOtherApp"};
    std::vector<PreferenceField> fields;
    for (int i = 0; i < 9; ++i) fields.push_back(boundField(labels[i], FormKind::flag, keys[i]));
    return runBoundForm(host, "Remove JPEG Metadata", std::move(fields));
  }
  return false;
}

// Shows the thirteen rows prefilled from record, when there is one, and answers the entries to
// write. switches is both input and output, and is updated only on OK. An accepted dialog with no
// usable row gives an empty dictionary, while Cancel gives no dictionary at all.
std::optional<EXIFFieldDictionary> runChangeEXIFDialog(const std::optional<EXIFFieldDictionary>& record,
                                                       std::array<bool, 13>& switches, QWidget* host,
                                                       bool switchOnEdit) {
  struct Row {
    const char* label;
    const char* key;
    FormKind kind;
  };
  // The order must be that of the keys in changeEXIFDictionaryFromTexts, since texts and switches
  // are passed on by position alone. All rows are text fields, so a row can be left blank, which a
  // spin box would not allow.
  static const Row rows[13] = {
      {"Maker", "ODCameraMaker", FormKind::text},          {"Model", "ODCameraModel", FormKind::text},
      {"Software", "ODSoftware", FormKind::text},          {"Date", "ODFileDate", FormKind::text},
      {"Focal length", "ODFocalLength", FormKind::text},   {"Shutter speed", "ODShutterSpeed", FormKind::text},
      {"Exposure time", "ODExposureTime", FormKind::text}, {"Aperture", "ODAperture", FormKind::text},
      {"F-number", "ODFNumber", FormKind::text},           {"ISO", "ODISO", FormKind::text},
      {"Flash", "ODFlash", FormKind::text},                {"Exposure program", "ODExposureProgram", FormKind::text},
      {"Metering mode", "ODMeteringMode", FormKind::text}};
  std::vector<ODFormField> form;
  for (std::size_t i = 0; i < 13; ++i) {
    ODFormField f = formField(rows[i].label, rows[i].kind);
    f.enabled = switches[i];
    f.switchOnEdit = switchOnEdit;
    if (record)
      if (const auto it = record->find(rows[i].key); it != record->end())
        std::visit(
            [&f](const auto& v) {
              if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>)
                f.text = QString::fromStdString(v);
              else
                f.text = QString::number(v);
            },
            it->second);
    form.push_back(f);
  }
  // The shutter speed and exposure time take fractions such as 1/250.
  const char separator = QLocale().decimalPoint().isEmpty() ? '.' : QLocale().decimalPoint().at(0).toLatin1();
  // Rows 5 and 6 are shutter speed and exposure time. The rule gets the separator by value, as it
  // is called later from within the dialog.
  for (std::size_t i : {std::size_t(5), std::size_t(6)})
    form[i].accepts = [separator](const QString& t) { return isFractionTextValid(t.toStdString(), separator); };
  if (!runFormDialog(host, formText("Change EXIF"), form)) return std::nullopt;
  std::array<std::string, 13> texts;
  // Reached only after OK, so a cancelled dialog leaves the caller's switches alone.
  for (std::size_t i = 0; i < 13; ++i) {
    switches[i] = form[i].enabled.value_or(false);
    texts[i] = form[i].text.toStdString();
  }
  return changeEXIFDictionaryFromTexts(texts, switches);
}

bool runEditAddEXIFDataDialog(const std::vector<std::string>& exifData, QWidget* host) {
  return ODBrowserEditAddEXIFDataDialog(host).runModalForHostWindow(exifData);
}

std::optional<std::pair<Date, Date>> runSetFileDateDialog(const std::string& name, bool folder,
                                                          std::optional<Date> creation,
                                                          std::optional<Date> modification, QWidget* host) {
  // Folders take one date each: the step between successive files is not theirs.
  return runBrowserSetFileDateDialog(name, !folder, creation, modification, host);
}

// Only builds the widgets. The resolution and size texts are filled by prepareToShow, which has to
// run before the dialog is shown.
ODBrowserChangeJPEGResolutionDialog::ODBrowserChangeJPEGResolutionDialog(QWidget* host) : QDialog(host) {
  setWindowTitle(formText("JPEG Resolution"));
  setAccessibleName(formText("JPEG Resolution"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  resolution_ = new QDoubleSpinBox(this);
  resolution_->setDecimals(2);
  // The clamp applied to two extreme inputs yields the limits of the box, so that box and
  // clampedJPEGResolution can't drift apart.
  resolution_->setRange(clampedJPEGResolution(0), clampedJPEGResolution(1e9));
  resolution_->setAccessibleName(formText("Resolution (pixels per inch)"));
  form->addRow(formText("Resolution (pixels per inch)"), resolution_);
  sizeInPix_ = new QLabel(this);
  sizeInInch_ = new QLabel(this);
  sizeInCm_ = new QLabel(this);
  // The values carry their texts as their names, the labels in front the size's name.
  sizeInPix_->setObjectName(QStringLiteral("sizeInPix"));
  sizeInInch_->setObjectName(QStringLiteral("sizeInInch"));
  sizeInCm_->setObjectName(QStringLiteral("sizeInCm"));
  form->addRow(formText("Size in pixels"), sizeInPix_);
  form->addRow(formText("Size in inches"), sizeInInch_);
  form->addRow(formText("Size in centimetres"), sizeInCm_);
  // Connected after the three labels exist, since showSizes writes to them. From then on the sizes
  // follow each change of the resolution.
  QObject::connect(resolution_, &QDoubleSpinBox::valueChanged, this, [this] { showSizes(); });
  exifToo_ = new QCheckBox(formText("Also write the EXIF and XMP resolution"), this);
  form->addRow(exifToo_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

double ODBrowserChangeJPEGResolutionDialog::jpegResolution() const { return clampedJPEGResolution(resolution_->value()); }

// showSizes is called by hand because the box signals only a real change: setting the value it
// already holds would leave the labels blank or out of date.
void ODBrowserChangeJPEGResolutionDialog::setJpegResolution(double pixelsPerInch) {
  resolution_->setValue(clampedJPEGResolution(pixelsPerInch));
  showSizes();
}

long ODBrowserChangeJPEGResolutionDialog::resModifyKind() const { return exifToo_->isChecked() ? 1 : 0; }

// Only 1 ticks the box. Any other stored kind counts as off and is written back as 0 by performOk.
void ODBrowserChangeJPEGResolutionDialog::setResModifyKind(long kind) { exifToo_->setChecked(kind == 1); }

ODPrintSizeTexts ODBrowserChangeJPEGResolutionDialog::printSize() const {
  return printSizeTexts(imgWidth_, imgHeight_, resolution_->value());
}

void ODBrowserChangeJPEGResolutionDialog::showSizes() {
  const ODPrintSizeTexts texts = printSize();
  sizeInPix_->setText(QString::fromStdString(texts.pixels));
  sizeInInch_->setText(QString::fromStdString(texts.inches));
  sizeInCm_->setText(QString::fromStdString(texts.centimetres));
}

// The stored resolution is a fixed-point number with 16 fraction bits: 4718592 / 65536 is 72. A
// value below 1, which includes a missing context or record, is replaced by 72.
void ODBrowserChangeJPEGResolutionDialog::prepareToShow() {
  ODBContextManager* context = ODBContextManager::sharedInstance();
  const T_ParameterRec* record = context ? context->paramPtr() : nullptr;
  setResModifyKind(long(commands::preferenceInteger("browserResModifyKind")));
  const double stored = record ? double(record->browserJPEGResolution) / 65536.0 : 0;
  setJpegResolution(stored >= 1 ? stored : 72);
}

// Meant to be called after OK. It stores the resolution in the same fixed-point form, for example
// 72.5 as 4751360; a signed 32-bit field can hold only values below 32768 this way, which the
// clamp's upper limit has to respect. Without a parameter record only the kind is stored.
void ODBrowserChangeJPEGResolutionDialog::performOk() {
  ODBContextManager* context = ODBContextManager::sharedInstance();
  if (T_ParameterRec* record = context ? context->paramPtr() : nullptr)
    record->browserJPEGResolution = SInt32(std::llround(jpegResolution() * 65536.0));
  commands::storePreference("browserResModifyKind", PropertyValue(std::int64_t(resModifyKind())));
}

// The image size is set before prepareToShow, because the size texts filled there are computed
// from it. The settings are stored before the result is returned, and Cancel stores nothing.
std::optional<double> runJPEGResolutionDialog(long width, long height, QWidget* host) {
  ODBrowserChangeJPEGResolutionDialog dialog(host);
  dialog.setImgWidth(width);
  dialog.setImgHeight(height);
  dialog.prepareToShow();
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  dialog.performOk();
  return dialog.jpegResolution();
}

ODBrowserEditCommentDialog::ODBrowserEditCommentDialog(QWidget* host) : QDialog(host) {
  setWindowTitle(formText("Edit Comment"));
  setAccessibleName(formText("Edit Comment"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  field_ = new QLineEdit(this);
  field_->setAccessibleName(formText("Comment"));
  form->addRow(formText("Comment"), field_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

std::string ODBrowserEditCommentDialog::comment() const { return field_->text().toStdString(); }

void ODBrowserEditCommentDialog::setComment(const std::string& comment) {
  field_->setText(QString::fromStdString(comment));
}

// An emptied field is a valid answer and comes back as an empty string; only Cancel gives no
// value. Callers must therefore test the optional and not the text.
std::optional<std::string> runEditCommentDialog(const std::string& comment, QWidget* host) {
  ODBrowserEditCommentDialog dialog(host);
  dialog.setComment(comment);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.comment();
}

}  // namespace od
