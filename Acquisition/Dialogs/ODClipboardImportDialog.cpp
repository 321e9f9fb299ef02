/*
 * Asks which of several clipboard forms to import and reports whether the question ended with OK.
 * A request string is parsed into a map of pasteboard key to byte count, which must reach the
 * dialog before prepareToShow picks the first choice from it. Clicks pass through setImportFormat,
 * which stores the chosen index in the preferences at once, while the run-long flag is written
 * only by OK. The state lives in the dialog's fields, and showState copies it to the widgets after
 * a change.
 */
#include "Acquisition/Dialogs/ODClipboardImportDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <charconv>

#include "Backend/Formats/Codec/PasteboardImport.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Backend/Utils/Services/ODUtilities.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Controllers/Windows/ODDialogLayout.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {

namespace {

constexpr const char* kLastSelectionKey = "clipboardTypeLastSelection";
// These tables, the pasteboard keys and the stored preference share one index, so the order must
// agree everywhere. Reordering would also change the meaning of an index already stored.
const char* const kStateKeys[ODClipboardImportDialog::kFormats] = {"importFormatPICT", "importFormatPDF",
                                                                   "importFormatPNG", "importFormatTIFF",
                                                                   "importFormatICNS"};
const char* const kEnabledKeys[ODClipboardImportDialog::kFormats] = {"enabledImportPICT", "enabledImportPDF",
                                                                     "enabledImportPNG", "enabledImportTIFF",
                                                                     "enabledImportICNS"};
const char* const kLabelKeys[ODClipboardImportDialog::kFormats] = {"pictLabel", "pdfLabel", "pngLabel", "tiffLabel",
                                                                   "icnsLabel"};
const char* const kTitles[ODClipboardImportDialog::kFormats] = {"PICT", "PDF", "PNG", "TIFF", "Icon Family"};

// Guards the array accesses below. The stored preference may be any integer, and -1, meaning
// nothing chosen, fails here too.
bool validIndex(std::int64_t index) { return index >= 0 && index < ODClipboardImportDialog::kFormats; }

std::int64_t storedLastType() { return ODUserDefaults::sharedUserDefaults()->integerForKey(kLastSelectionKey); }
void storeLastType(std::int64_t index) {
  ODUserDefaults::sharedUserDefaults()->setValueForKey(PropertyValue(index), kLastSelectionKey);
}

QString text(const char* english) { return QString::fromStdString(getLocalizedString(english)); }

}  // namespace

ODClipboardImportDialog::ODClipboardImportDialog() : ODWindowController(QStringLiteral("ODClipboardImportDialog")) {}

std::unique_ptr<ODClipboardImportDialog> ODClipboardImportDialog::clipboardImportDialog() {
  return std::make_unique<ODClipboardImportDialog>();
}

const std::vector<std::string>& ODClipboardImportDialog::pasteboardKeys() {
  static const std::vector<std::string> keys(kPasteboardKeys, kPasteboardKeys + kFormats);
  return keys;
}

std::int64_t ODClipboardImportDialog::importFormat(int index) const {
  return validIndex(index) ? importFormat_[std::size_t(index)] : 0;
}

std::string ODClipboardImportDialog::label(int index) const {
  return validIndex(index) ? importFormatLabel_[std::size_t(index)] : std::string();
}

// Tests presence, not size: a form listed with 0 bytes is enabled, though it gets no size label.
bool ODClipboardImportDialog::enabledImport(int index) const {
  return validIndex(index) && clipboardImages_.count(pasteboardKeys()[std::size_t(index)]) != 0;
}

void ODClipboardImportDialog::announce(const std::string& key) {
  announcements_.push_back(key);
  showState();
}

// With PDF (1) chosen, a click on TIFF sets state 3 to 1, clears state 1, and stores 3. Setting a
// state it already has returns early and stores nothing.
void ODClipboardImportDialog::setImportFormat(int index, std::int64_t state) {
  if (!validIndex(index) || importFormat_[std::size_t(index)] == state) return;
  // The five states act as one radio group; every click is remembered at once.
  importFormat_[std::size_t(index)] = state;
  // Has to run before the index is overwritten below, as it is the only record of which state to
  // clear.
  if (validIndex(lastImportFormatValue_) && lastImportFormatValue_ != index)
    importFormat_[std::size_t(lastImportFormatValue_)] = 0;
  lastImportFormatValue_ = index;
  storeLastType(index);
  // Announced last, since each announcement redraws the widgets and must find the new states
  // complete.
  for (const char* key : kStateKeys) announce(key);
}

void ODClipboardImportDialog::setUseLastSelection(std::int64_t value) {
  if (value == useLastSelection_) return;
  useLastSelection_ = value;
  announce("useLastSelection");
}

// Starts afresh from the clipboard map, so a choice left from an earlier showing does not survive.
void ODClipboardImportDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  importFormat_.fill(0);
  lastImportFormatValue_ = -1;
  const std::vector<std::string>& keys = pasteboardKeys();
  std::int64_t firstWithData = -1;
  for (int i = 0; i < kFormats; ++i) {
    const auto found = clipboardImages_.find(keys[std::size_t(i)]);
    const bool hasData = found != clipboardImages_.end() && found->second > 0;
    importFormatLabel_[std::size_t(i)] =
        hasData ? ODUtilities::sharedUtilities().bytesInStringLongLong(found->second, true) : std::string();
    if (hasData && firstWithData < 0) firstWithData = i;
  }
  const std::int64_t last = storedLastType();
  // The stored type wins if it is present, even with 0 bytes; otherwise the first form with data
  // is taken. With PDF and TIFF present and 2 stored, 1 is chosen. If neither applies the choice
  // stays -1 and OK stays off.
  if (validIndex(last) && enabledImport(int(last))) {
    lastImportFormatValue_ = last;
  } else if (firstWithData >= 0) {
    lastImportFormatValue_ = firstWithData;
    // Stored without waiting for a click, so that an OK pressed straight away finds the shown form
    // in the preferences.
    storeLastType(firstWithData);
  }
  if (validIndex(lastImportFormatValue_)) importFormat_[std::size_t(lastImportFormatValue_)] = 1;
  useLastSelection_ = useLastPasteboardSelection() ? 1 : 0;
  // Recorded directly instead of through announce, so the widgets are refreshed once rather than
  // for every key.
  for (int i = 0; i < kFormats; ++i) {
    announcements_.emplace_back(kStateKeys[i]);
    announcements_.emplace_back(kEnabledKeys[i]);
    announcements_.emplace_back(kLabelKeys[i]);
  }
  showState();
}

// The flag goes out here alone, so a dialog that is cancelled leaves it as it was.
void ODClipboardImportDialog::performOk() {
  setUseLastPasteboardSelection(useLastSelection_ != 0);
  ODWindowController::performOk();
}

bool ODClipboardImportDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(text("Import from Clipboard"));
  ODDialogLayout layout(window);
  layout.addText(text("The clipboard holds the picture in several forms. Choose the one to import:"));
  for (int i = 0; i < kFormats; ++i) {
    auto* radio = new QRadioButton(text(kTitles[i]), window);
    radio->setAccessibleName(text(kTitles[i]));
    auto* size = new QLabel(window);
    radios_[std::size_t(i)] = radio;
    sizeLabels_[std::size_t(i)] = size;
    layout.form()->addRow(radio, size);
    // clicked is not emitted by setChecked, so showState can set the buttons without storing a
    // choice. toggled would fire there as well.
    connect(radio, &QRadioButton::clicked, this, [this, i] {
      setImportFormat(i, 1);
      showState();
    });
  }
  useLastBox_ = layout.addCheckBox(text("Use this choice until the program quits"));
  connect(useLastBox_.data(), &QCheckBox::toggled, this, [this](bool on) { setUseLastSelection(on ? 1 : 0); });
  QDialogButtonBox* buttons = layout.addButtons(this);
  const QList<QAbstractButton*> accept = buttons->buttons();
  for (QAbstractButton* b : accept)
    if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) okButton_ = qobject_cast<QPushButton*>(b);
  return true;
}

// Pointers are checked because state can change before the window is built.
void ODClipboardImportDialog::showState() {
  for (int i = 0; i < kFormats; ++i) {
    if (QRadioButton* radio = radios_[std::size_t(i)]) {
      validateWithReason(radio, enabledImport(i), text("The clipboard holds no picture in this form"));
      // The states may also show no choice at all, which an exclusive group refuses.
      radio->setAutoExclusive(false);
      radio->setChecked(importFormat_[std::size_t(i)] == 1);
      radio->setAutoExclusive(true);
    }
    if (QLabel* size = sizeLabels_[std::size_t(i)]) size->setText(QString::fromStdString(label(i)));
  }
  if (useLastBox_) {
    // setChecked would otherwise emit toggled and come back through setUseLastSelection.
    const QSignalBlocker quiet(useLastBox_.data());
    useLastBox_->setChecked(useLastSelection_ != 0);
  }
  // OK answers the chosen form: only once one the clipboard has is chosen.
  validateWithReason(okButton_,
                     validIndex(lastImportFormatValue_) && enabledImport(int(lastImportFormatValue_)) &&
                         importFormat_[std::size_t(lastImportFormatValue_)] == 1,
                     text("Choose a form the clipboard holds first"));
}

// Reads items such as \"PDFData=2048,TIFFData=5\". Unknown keys are dropped, and a repeated key
// keeps its last size.
ODClipboardImportDialog::ClipboardImages clipboardImagesOfRequest(const std::string& request) {
  ODClipboardImportDialog::ClipboardImages images;
  const std::vector<std::string>& keys = ODClipboardImportDialog::pasteboardKeys();
  std::size_t start = 0;
  while (start <= request.size()) {
    // Without a further comma, find gives npos and min cuts it to the length; start then becomes
    // length + 1, which ends the loop.
    const std::size_t end = std::min(request.find(',', start), request.size());
    const std::string item = request.substr(start, end - start);
    const std::size_t equals = item.find('=');
    // An item without an equals sign is taken whole as the key and counts as present with 0 bytes.
    const std::string key = item.substr(0, equals);
    std::uint64_t size = 0;
    if (equals != std::string::npos) {
      const char* first = item.data() + equals + 1;
      const char* last = item.data() + item.size();
      // The whole text must be digits: \"12a\" stops early and is reset to 0. A number too large
      // leaves size at its initial 0.
      if (std::from_chars(first, last, size).ptr != last) size = 0;
    }
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) images[key] = size;
    start = end + 1;
  }
  return images;
}

// The result tells only OK (1) from any other ending (2); the chosen form is left in the
// preferences.
int runClipboardImportDialog(const std::string& request) {
  std::unique_ptr<ODClipboardImportDialog> dialog = ODClipboardImportDialog::clipboardImportDialog();
  dialog->setClipboardImages(clipboardImagesOfRequest(request));
  return dialog->runModalForHostWindow(nullptr) ? 1 : 2;
}

}  // namespace od
