#include "Browser/Metadata/ODBrowserFileInfoDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "Extensions/Foundation/ODUnavailableAction.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Browser/Metadata/ODMetadataRules.h"
#include "Controllers/Windows/ODDialogLayout.h"

namespace od {

namespace {

// The field groups of the tabs: [first, end) of the state's fields.
struct FieldGroup {
  const char* title;
  int first, end;
};
// Each group ends where the next begins, so a field added inside a range of the state shows up in
// that tab without a change here; kFieldTitles needs its title at the same index.
constexpr FieldGroup kGroups[] = {
    {"Description", ODFileInfoState::caption, ODFileInfoState::byline},
    {"Origin", ODFileInfoState::byline, ODFileInfoState::copyright},
    {"Copyright", ODFileInfoState::copyright, ODFileInfoState::contactCity},
    {"Contact", ODFileInfoState::contactCity, ODFileInfoState::kFieldCount},
};

// The fields' titles, in the state's order.
constexpr const char* kFieldTitles[ODFileInfoState::kFieldCount] = {
    "Caption", "Caption Writer", "Headline", "Title", "Event", "Keywords", "People", "Category",
    "Supplemental Categories", "By-line", "By-line Title", "Credit", "Source", "Status", "Special Instructions",
    "Date Created", "City", "Province/State", "Country", "Reference", "Location", "Copyright Notice", "URL",
    "Rights Usage Terms", "Contact City", "Contact Country", "Contact Address", "Contact ZIP", "Contact Region",
    "Contact E-Mail", "Contact Phone", "Contact URL"};

// The options the IPTC writer reads, with their titles and their defaults.
constexpr const char* kOptionKeys[ODFileInfoDialog::kOptionCount] = {
    "ODIPTCRemoveXMP", "ODIPTCRemoveEXIF", "ODIPTCRemoveEXIFDescription", "ODIPTCAddANPAResource",
    "ODIPTCAddKeywordsAsFinderTags"};
// Matched to kOptionKeys by index, so both lists must keep one order.
constexpr const char* kOptionTitles[ODFileInfoDialog::kOptionCount] = {
    "Remove XMP data from JPEG files", "Remove EXIF data from JPEG files", "Remove EXIF image description",
    "Add IPTC resource", "Add keywords as file tags"};
// Only the file tags are set from the keywords unless the user says otherwise.
constexpr bool optionDefault(int option) { return option == ODFileInfoDialog::addKeywordsAsFinderTags; }

}  // namespace

// setDocData also creates state_, which later methods use without a null check, and it reads
// openFileURL_, so that member is set first.
ODFileInfoDialog::ODFileInfoDialog(const std::shared_ptr<ODImageDocumentDataBridge>& data, std::string fileURL,
                                   QString nibName)
    : ODWindowController(std::move(nibName)), openFileURL_(std::move(fileURL)) {
  setDocData(data);
}

ODFileInfoDialog::~ODFileInfoDialog() = default;

// The state is replaced along with the data, so values not yet saved from the old one are gone;
// callers save first. A record is created when the data has none; null data is allowed and still
// gets a state.
void ODFileInfoDialog::setDocData(const std::shared_ptr<ODImageDocumentDataBridge>& data) {
  docData_ = data;
  if (docData_ && !docData_->iptcPtr()) docData_->createIPTCPtr();
  state_ = std::make_unique<ODFileInfoState>(docData_, openFileURL_);
}

// The calls fix the order of the column: the tabs at index 0, the row from addControls beneath
// them, then the options view. Widgets are made without a parent and pass to the window through
// the layouts that take them.
bool ODFileInfoDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(tr("File Info"));
  ODDialogLayout layout(window);
  tabs_ = new QTabWidget;
  for (const FieldGroup& g : kGroups) {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    for (int f = g.first; f < g.end; ++f) {
      auto* edit = new QLineEdit;
      edit->setObjectName(QString::fromLatin1(ODFileInfoState::fieldName(f)));
      edit->setAccessibleName(tr(kFieldTitles[f]));
      fields_[std::size_t(f)] = edit;
      form->addRow(tr(kFieldTitles[f]) + ":", rowWidget(f, edit));
    }
    tabs_->addTab(page, tr(g.title));
  }
  layout.column()->insertWidget(0, tabs_);
  addControls(window);
  // The options: the record's two values that are no texts.
  optionsView_ = new QWidget;
  optionsView_->setObjectName(QStringLiteral("optionsView"));
  auto* options = new QFormLayout(optionsView_);
  priority_ = new QComboBox;
  // The stored number travels as item data because it is not always the index plus one: "Normal"
  // at index 4 is 5, but "None" at index 8 is 10.
  const std::pair<const char*, int> priorities[] = {{"High", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"Normal", 5},
                                                    {"6", 6},    {"7", 7}, {"Low", 8}, {"None", 10}};
  for (const auto& [title, value] : priorities) priority_->addItem(tr(title), value);
  copyrightStatus_ = new QComboBox;
  copyrightStatus_->addItem(tr("Unknown"), 0);
  copyrightStatus_->addItem(tr("Public Domain"), 1);
  copyrightStatus_->addItem(tr("Copyrighted"), 2);
  priority_->setAccessibleName(tr("Urgency"));
  copyrightStatus_->setAccessibleName(tr("Copyright Status"));
  options->addRow(tr("Urgency:"), rowWidget(kPriorityRow, priority_));
  options->addRow(tr("Copyright Status:"), rowWidget(kCopyrightStatusRow, copyrightStatus_));
  for (int o = 0; o < kOptionCount; ++o) {
    options_[std::size_t(o)] = new QCheckBox(tr(kOptionTitles[o]));
    options_[std::size_t(o)]->setObjectName(QString::fromLatin1(kOptionKeys[o]));
    options->addRow(options_[std::size_t(o)]);
  }
  layout.column()->addWidget(optionsView_);
  layout.addButtons(this);
  return true;
}

const char* ODFileInfoDialog::optionKey(int option) {
  return option >= 0 && option < kOptionCount ? kOptionKeys[option] : "";
}

void ODFileInfoDialog::readIPTCData() {
  ODUserDefaultsStore* defaults = ODBContextManager::sharedInstance()->stdUserDefaults();
  for (int o = 0; o < kOptionCount; ++o) {
    if (!options_[std::size_t(o)] || !defaults) continue;
    // A value never stored is told apart from a stored false: the file tags option starts checked,
    // yet stays unchecked once the user has turned it off and saved.
    const bool stored = defaults->objectForKey(kOptionKeys[o]).isNull() ? optionDefault(o)
                                                                        : defaults->boolForKey(kOptionKeys[o]);
    options_[std::size_t(o)]->setChecked(stored);
  }
  state_->iptcPtrToData();
  showStateValues();
}

void ODFileInfoDialog::showStateValues() {
  for (int f = 0; f < ODFileInfoState::kFieldCount; ++f)
    if (fields_[std::size_t(f)]) fields_[std::size_t(f)]->setText(QString::fromStdString(state_->value(f)));
  // findData gives -1 for a number not in the list; the first entry is then chosen, since an empty
  // selection would be saved as 0.
  if (priority_) priority_->setCurrentIndex(std::max(0, priority_->findData(int(state_->priority()))));
  if (copyrightStatus_)
    copyrightStatus_->setCurrentIndex(std::max(0, copyrightStatus_->findData(int(state_->copyrightStatus()))));
}

void ODFileInfoDialog::saveIPTCData() {
  if (ODUserDefaultsStore* defaults = ODBContextManager::sharedInstance()->stdUserDefaults())
    for (int o = 0; o < kOptionCount; ++o)
      if (options_[std::size_t(o)]) defaults->setBool(options_[std::size_t(o)]->isChecked(), kOptionKeys[o]);
  // The options belong to the user and not to the file, so they are stored above even when no
  // image data is set.
  if (!docData_) return;
  for (int f = 0; f < ODFileInfoState::kFieldCount; ++f)
    if (fields_[std::size_t(f)]) state_->setValue(f, fields_[std::size_t(f)]->text().toStdString());
  if (priority_) state_->setPriority(priority_->currentData().toInt());
  if (copyrightStatus_) state_->setCopyrightStatus(copyrightStatus_->currentData().toInt());
  state_->iptcPtrFromData();
}

void ODFileInfoDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  state_->prepareToShow();
  readIPTCData();
  // A remembered index past the last tab is cut down to it: with 4 tabs, 6 becomes 3.
  if (tabs_) tabs_->setCurrentIndex(int(std::min<std::int64_t>(state_->tabIndex(), tabs_->count() - 1)));
}

void ODFileInfoDialog::performOk() {
  saveIPTCData();
  if (tabs_) state_->setTabIndex(tabs_->currentIndex());
  state_->performOk();
  ODWindowController::performOk();
}

// ---- The browser's dialog ---------------------------------------------------------------------

std::unique_ptr<ODBrowserFileInfoDialog> ODBrowserFileInfoDialog::browserFileInfoDialogWithImageData(
    const std::shared_ptr<ODImageDocumentDataBridge>& data, const std::string& file,
    const std::vector<std::string>& availableFiles) {
  return std::make_unique<ODBrowserFileInfoDialog>(data, file, availableFiles);
}

ODBrowserFileInfoDialog::ODBrowserFileInfoDialog(const std::shared_ptr<ODImageDocumentDataBridge>& data,
                                                 const std::string& file, const std::vector<std::string>& availableFiles)
    : ODFileInfoDialog(data, file, QStringLiteral("ODBrowserFileInfoDialog")), files_(availableFiles) {}

// Both neighbours depend on the list and on the open file, so a change of either re-checks the
// buttons.
void ODBrowserFileInfoDialog::setFiles(const std::vector<std::string>& files) {
  files_ = files;
  updateButtons();
}

void ODBrowserFileInfoDialog::setOpenFileURL(const std::string& url) {
  ODFileInfoDialog::setOpenFileURL(url);
  updateButtons();
}

std::optional<std::string> ODBrowserFileInfoDialog::nextFile() const { return neighbourFile(files_, openFileURL(), 1); }
std::optional<std::string> ODBrowserFileInfoDialog::previousFile() const {
  return neighbourFile(files_, openFileURL(), -1);
}

void ODBrowserFileInfoDialog::addControls(QDialog* window) {
  auto* row = new QHBoxLayout;
  disclosure_ = makeFileInfoOptionsDisclosure([this](bool on) { optionsToggle(on); });
  previous_ = new QPushButton(tr("Previous"));
  previous_->setObjectName(QStringLiteral("previousButton"));
  next_ = new QPushButton(tr("Next"));
  next_->setObjectName(QStringLiteral("nextButton"));
  // Push buttons in a QDialog are auto-default, so without this Return in a text field could press
  // one of them and change the file.
  for (QPushButton* b : {previous_.data(), next_.data()}) b->setAutoDefault(false);
  // The neighbour is looked up at the click and not captured, because the list and the open file
  // can change while the window stays open.
  connect(previous_, &QPushButton::clicked, this, [this] {
    if (const auto file = previousFile()) saveCurrentAndSwitchToFile(*file);
  });
  connect(next_, &QPushButton::clicked, this, [this] {
    if (const auto file = nextFile()) saveCurrentAndSwitchToFile(*file);
  });
  row->addWidget(disclosure_);
  row->addStretch();
  row->addWidget(previous_);
  row->addWidget(next_);
  // Index 1 lies directly beneath the tabs, which are already at index 0 when this runs.
  if (auto* column = qobject_cast<QVBoxLayout*>(window->layout())) column->insertLayout(1, row);
  updateButtons();
}

void ODBrowserFileInfoDialog::updateButtons() {
  validateWithReason(previous_, previousFile().has_value(), QObject::tr("This is the first file"));
  validateWithReason(next_, nextFile().has_value(), QObject::tr("This is the last file"));
}

namespace {

// The window's frame with y upward from the bottom of its screen's available area, as
// the options rule counts it, and back.
ODMetaRect upwardFrame(const QWidget& w) {
  const QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 0, 0);
  const QRect g = w.geometry();
  // QRect::bottom() is the last row inside the area, hence the + 1. With an area of 1000 rows from
  // 0 and a window at y 200, 300 high, the upward y is 1000 - 500 = 500; setUpwardFrame turns it
  // back with 1000 - 500 - 300 = 200.
  return {double(g.x()), double(area.bottom() + 1 - (g.y() + g.height())), double(g.width()), double(g.height())};
}

void setUpwardFrame(QWidget& w, const ODMetaRect& frame) {
  const QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 0, 0);
  const int height = int(frame.height);
  w.setGeometry(int(frame.x), area.bottom() + 1 - int(frame.y) - height, int(frame.width), height);
}

}  // namespace

// The button is the context object of its own connection, so the connection ends with it. It is
// returned without a parent, and the caller has to put it into a layout.
QToolButton* makeFileInfoOptionsDisclosure(std::function<void(bool)> toggled) {
  auto* disclosure = new QToolButton;
  disclosure->setObjectName(QStringLiteral("optionsDisclosure"));
  disclosure->setCheckable(true);
  disclosure->setArrowType(Qt::RightArrow);
  disclosure->setText(QObject::tr("Options"));
  disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  QObject::connect(disclosure, &QToolButton::toggled, disclosure, [disclosure, toggled](bool on) {
    disclosure->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    toggled(on);
  });
  return disclosure;
}

void collapseFileInfoOptions(QDialog* w, QWidget* options, QToolButton* disclosure) {
  if (disclosure) {
    // With signals blocked, unchecking does not run the toggled handler, which would itself hide
    // the area and resize the window; the arrow is therefore set back by hand.
    const QSignalBlocker block(disclosure);
    disclosure->setChecked(false);
    disclosure->setArrowType(Qt::RightArrow);
  }
  if (!w || !options || options->isHidden()) return;
  // Collapsed at first: the window loses the area's height (its place stays).
  options->hide();
  const QPoint place = w->pos();
  w->adjustSize();
  w->move(place);
}

void toggleFileInfoOptions(QDialog* w, QWidget* options, bool on) {
  if (!w || !options) return;
  // The height comes from the size hint, since a hidden area may have no laid-out height yet, plus
  // one layout spacing: a hint of 120 and a spacing of 6 give 126.
  const double h = options->sizeHint().height() + (w->layout() ? w->layout()->spacing() : 0);
  if (on) {
    setUpwardFrame(*w, frameWithOptions(upwardFrame(*w), h, true));
    options->show();
  } else {
    // Hiding comes first and the minimum height is lifted, as either could keep the window from
    // getting shorter.
    options->hide();
    w->setMinimumHeight(0);
    setUpwardFrame(*w, frameWithOptions(upwardFrame(*w), h, false));
  }
}

void ODBrowserFileInfoDialog::prepareToShow() {
  ODFileInfoDialog::prepareToShow();
  updateButtons();
  collapseFileInfoOptions(window(), optionsView(), disclosure_);
}

void ODBrowserFileInfoDialog::optionsToggle(bool on) { toggleFileInfoOptions(window(), optionsView(), on); }

// The old file is finished before anything moves on: the delegate may ask the dialog for
// openFileURL() to know where to write, so the address is changed only after it has been told.
void ODBrowserFileInfoDialog::saveCurrentAndSwitchToFile(const std::string& file) {
  saveIPTCData();
  if (delegate_) {
    delegate_->browserFileInfoDialogDidChangeFileInfoForImageData(this, docData());
    delegate_->browserFileInfoDialogDidChangeCurrentFile(this, file);
  }
  std::shared_ptr<ODImageDocumentDataBridge> data =
      delegate_ ? delegate_->browserFileInfoDialogImageDataForPath(this, file) : nullptr;
  // Set before the data, because setDocData passes the address on to the new state.
  setOpenFileURL(file);
  setDocData(data);
  // No data: the fields show empty and storing them later does nothing.
  if (data) {
    readIPTCData();
  } else {
    for (int f = 0; f < ODFileInfoState::kFieldCount; ++f)
      if (QLineEdit* e = field(f)) e->clear();
  }
}

// The entered values have to be in the record before the delegate writes it; the save inside the
// base performOk would come too late for that.
void ODBrowserFileInfoDialog::performOk() {
  saveIPTCData();
  if (delegate_ && docData()) delegate_->browserFileInfoDialogDidChangeFileInfoForImageData(this, docData());
  ODFileInfoDialog::performOk();
}

}  // namespace od

#include "Browser/Controllers/ODBrowserContainer.h"

namespace od {

namespace {

// The browser answers the dialog: it loads each file's data, writes the IPTC of each
// file left, and selects the file shown.
class ODBrowserContainerFileInfoDelegate : public ODBrowserFileInfoDialogDelegate {
 public:
  explicit ODBrowserContainerFileInfoDelegate(ODBrowserContainer& container) : container_(container) {}
  std::shared_ptr<ODImageDocumentDataBridge> browserFileInfoDialogImageDataForPath(ODBrowserFileInfoDialog*,
                                                                                  const std::string& path) override {
    return container_.fileInfoImageDataForPath(path);
  }
  void browserFileInfoDialogDidChangeFileInfoForImageData(
      ODBrowserFileInfoDialog* dialog, const std::shared_ptr<ODImageDocumentDataBridge>& data) override {
    if (!data) return;
    // The data's own file wins; the dialog's address serves only when the data has none, and with
    // neither nothing is written.
    const std::string file = !data->fileURL().empty() ? data->fileURL() : dialog->openFileURL();
    if (!file.empty()) container_.writeFileInfoFromImageData(data, {file});
  }
  void browserFileInfoDialogDidChangeCurrentFile(ODBrowserFileInfoDialog*, const std::string& path) override {
    container_.fileInfoDidChangeCurrentFile(path);
  }

 private:
  ODBrowserContainer& container_;
};

}  // namespace

void runBrowserFileInfoDialog(ODBrowserContainer& container, const std::shared_ptr<ODImageDocumentDataBridge>& data,
                              const std::string& file, const std::vector<std::string>& files, QWidget* host) {
  // Declared before the dialog, so it is destroyed after it and its address stays valid for the
  // whole modal run.
  ODBrowserContainerFileInfoDelegate delegate(container);
  const std::unique_ptr<ODBrowserFileInfoDialog> dialog =
      ODBrowserFileInfoDialog::browserFileInfoDialogWithImageData(data, file, files);
  dialog->setDelegate(&delegate);
  dialog->runModalForHostWindow(host);
  dialog->setDelegate(nullptr);
}

}  // namespace od
