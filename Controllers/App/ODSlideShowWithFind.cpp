/*
 * Runs a slide show, or a copy to a folder, over the files that a search finds.
 * runSlideShowWithFind() first shows a modal dialog, whose controls are written to the user
 * defaults when it is confirmed; the criteria are then read back from there, except for the search
 * string, which the dialog object holds itself. A progress window next runs the search and hands
 * its paths to a finish block posted to the main thread. That block filters the paths by the
 * regular expression, if one is switched on, and then starts the show or the copy. One static slot
 * owns the progress window, so one search runs at a time.
 */
#include "Controllers/App/ODSlideShowWithFind.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "Backend/Formats/Save/ODLoadTypesCollection.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Controllers/App/ODAlertDialog.h"
#include "Controllers/App/ODMenuHelper.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Controllers/Windows/ODWindowController.h"
#include "Platform/Foundation/UserDefaults.h"
#include "SlideShow/ODSlideShowController.h"
#include "SlideShow/ODSlideShowFind.h"

namespace od {
namespace {

namespace fs = std::filesystem;

QString findText(const char* english) { return QString::fromStdString(getLocalizedString(english)); }
UserDefaults& findDefaults() { return UserDefaults::standardUserDefaults(); }

/// The search dialog: where, the name, the format, the rating, the labels, the regular
/// expression and the order; its settings can be saved to and loaded from files.
class ODSlideShowWithFindController final : public ODWindowController {
 public:
  ODSlideShowWithFindController() : ODWindowController(QStringLiteral("ODSlideShowWithFindController")) {}

  /// The stored search folder, only while something is there.
  static std::string searchPath() {
    // A stored folder that has since been removed counts as none: the result is then empty, and
    // the progress window turns on setSearchThisMac() for an empty path. The error_code overload
    // of exists() keeps a file system error from throwing.
    const std::string path = findDefaults().stringForKey("ODSlideShowFindFilesSearchPath").value_or(std::string());
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec) ? path : std::string();
  }
  // Apart from the search string, this reads the user defaults and not the controls, so it gives
  // the dialog's choices only after storeDefaults() has run.
  ODSlideShowFindCriteria criteria() const {
    ODSlideShowFindCriteria c;
    c.searchString = searchString_;
    c.formatExtensions =
        ODLoadTypesCollection::sharedCollection().formatExtensionsFromFormatType(std::int32_t(
            findDefaults().integerForKey("lastOpenFileTypeIndex")));
    c.rating = long(findDefaults().integerForKey("ODSlideShowFindFilesRating"));
    c.labels = long(findDefaults().integerForKey("ODSlideShowFindFilesLabels"));
    return c;
  }
  bool isRandomOrder() const { return findDefaults().boolForKey("ODUseRandomOrderForSlideShow"); }
  // The order number counts from 1, and 1 is also the answer when nothing is stored. A stored
  // value comes back unchecked, so both callers apply their own lower bound of 1.
  long startIndex() const {
    return findDefaults().objectForKey("ODOrderForSlideShowIndex").isNull()
               ? 1
               : long(findDefaults().integerForKey("ODOrderForSlideShowIndex"));
  }
  // 0 for the slide show, 1 for copying the found files to a folder; it is set by confirm() and
  // has meaning only once the dialog was accepted.
  int runMode() const { return runMode_; }

 protected:
  // Builds the controls and connects them, and ends with showDefaults(), which needs the controls
  // it fills to exist already.
  bool buildWindow(QDialog* window) override {
    window->setObjectName(QStringLiteral("ODSlideShowWithFindController"));
    window->setWindowTitle(findText("Slide Show with Find"));
    auto* layout = new QVBoxLayout(window);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    auto* whereRow = new QHBoxLayout;
    where_ = new QLineEdit(QString::fromStdString(searchPath()), window);
    where_->setPlaceholderText(findText("Home folder"));
    where_->setAccessibleName(findText("Search in"));
    auto* choose = new QPushButton(findText("Choose…"), window);
    whereRow->addWidget(where_, 1);
    whereRow->addWidget(choose);
    form->addRow(findText("Search in:"), whereRow);
    connect(choose, &QPushButton::clicked, this, [this, window] {
      const QString folder = QFileDialog::getExistingDirectory(window, findText("Select a Folder : Search"),
                                                               where_->text(), QFileDialog::DontUseNativeDialog);
      // Cancelling the folder panel gives an empty string, which must not wipe the path already in
      // the field.
      if (!folder.isEmpty()) where_->setText(folder);
    });

    name_ = new QLineEdit(QString::fromStdString(searchString_), window);
    name_->setAccessibleName(findText("Name contains"));
    form->addRow(findText("Name contains:"), name_);

    format_ = new QComboBox(window);
    format_->setAccessibleName(findText("Format"));
    // Each entry's item data is the format's index: showDefaults() finds the entry by that data
    // and storeDefaults() writes it back, so the position in the list is free to differ from the
    // stored number.
    ODMenuHelper::fillPopUp(format_, ODMenuHelper::openFileFormats(),
                            int(findDefaults().integerForKey("lastOpenFileTypeIndex")));
    form->addRow(findText("Format:"), format_);

    rating_ = new QSpinBox(window);
    rating_->setRange(0, 5);
    rating_->setAccessibleName(findText("Minimum rating"));
    // Clamped while still 64 bits wide, before the narrowing to int; a stored 7 shows as 5.
    rating_->setValue(int(std::clamp<std::int64_t>(findDefaults().integerForKey("ODSlideShowFindFilesRating"), 0, 5)));
    form->addRow(findText("Minimum rating:"), rating_);

    auto* labelRow = new QHBoxLayout;
    // A name's place in this array is its bit number in the stored label mask, so reordering the
    // names would change the meaning of masks already saved.
    static const char* const kLabelNames[8] = {"None", "Gray", "Green", "Purple", "Blue", "Yellow", "Red", "Orange"};
    for (int tag = 0; tag < 8; ++tag) {
      labels_[tag] = new QCheckBox(findText(kLabelNames[tag]), window);
      labelRow->addWidget(labels_[tag]);
    }
    auto* all = new QPushButton(findText("All"), window);
    labelRow->addWidget(all);
    form->addRow(findText("Labels:"), labelRow);
    connect(all, &QPushButton::clicked, this, [this] {
      // All on, or all off when every label is on already.
      const bool on = currentLabels() != 255;
      for (QCheckBox* box : labels_) box->setChecked(on);
    });

    regex_ = new QCheckBox(findText("Match path by regular expression:"), window);
    regexText_ = new QLineEdit(window);
    regexText_->setAccessibleName(findText("Regular expression"));
    form->addRow(regex_, regexText_);
    random_ = new QCheckBox(findText("Random order"), window);
    start_ = new QSpinBox(window);
    start_->setRange(1, 1000000);
    start_->setAccessibleName(findText("Start with file"));
    form->addRow(random_, start_);

    auto* buttons = new QHBoxLayout;
    auto* save = new QPushButton(findText("Save Settings…"), window);
    auto* open = new QPushButton(findText("Open Settings…"), window);
    auto* copy = new QPushButton(findText("Copy to Folder…"), window);
    auto* cancel = new QPushButton(findText("Cancel"), window);
    auto* ok = new QPushButton(findText("Start Slide Show"), window);
    // Return in the dialog starts the slide show; copying takes a click on its own button.
    ok->setDefault(true);
    buttons->addWidget(save);
    buttons->addWidget(open);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(copy);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, [this, window] { saveSettings(window); });
    connect(open, &QPushButton::clicked, this, [this, window] { openSettings(window); });
    connect(cancel, &QPushButton::clicked, this, [this] { cancelClick(); });
    connect(ok, &QPushButton::clicked, this, [this] { confirm(0); });
    connect(copy, &QPushButton::clicked, this, [this] { confirm(1); });
    showDefaults();
    return true;
  }

 private:
  // Packs the check boxes into a mask, one bit per tag. Gray (tag 1) and Red (tag 6) give 2 + 64 =
  // 66; all eight give 255, the value the All button tests for.
  long currentLabels() const {
    long bits = 0;
    for (int tag = 0; tag < 8; ++tag)
      if (labels_[tag]->isChecked()) bits |= 1L << tag;
    return bits;
  }
  /// The controls from the user defaults (after loading, or a settings file).
  void showDefaults() {
    UserDefaults& d = findDefaults();
    where_->setText(QString::fromStdString(searchPath()));
    name_->setText(QString::fromStdString(searchString_));
    const long bits = long(d.integerForKey("ODSlideShowFindFilesLabels"));
    // The reverse of currentLabels(): a stored 66 ticks tags 1 and 6 and clears the other six.
    for (int tag = 0; tag < 8; ++tag) labels_[tag]->setChecked(bits & (1L << tag));
    const int at = format_->findData(int(d.integerForKey("lastOpenFileTypeIndex")));
    // findData() gives -1 for a format index that is not in the list; the current choice then
    // stays.
    if (at >= 0) format_->setCurrentIndex(at);
    regex_->setChecked(d.boolForKey("ODSlideshowMatchByRegex"));
    regexText_->setText(QString::fromStdString(d.stringForKey("ODSlideshowMatchByRegexString").value_or("")));
    random_->setChecked(isRandomOrder());
    // Clamped as a long before the narrowing to int, to the same range as the spin box.
    start_->setValue(int(std::clamp<long>(startIndex(), 1, 1000000)));
  }
  /// The controls into the user defaults.
  void storeDefaults() {
    UserDefaults& d = findDefaults();
    // The search string goes to the member and not to the user defaults, so a newly made dialog
    // starts with an empty name field.
    searchString_ = name_->text().toStdString();
    // Stored as typed, with no check that it exists; searchPath() makes that check at each
    // reading.
    d.setObject(PropertyValue(where_->text().toStdString()), "ODSlideShowFindFilesSearchPath");
    d.setInteger(format_->currentData().toInt(), "lastOpenFileTypeIndex");
    d.setInteger(rating_->value(), "ODSlideShowFindFilesRating");
    d.setInteger(currentLabels(), "ODSlideShowFindFilesLabels");
    d.setBool(regex_->isChecked(), "ODSlideshowMatchByRegex");
    d.setObject(PropertyValue(regexText_->text().toStdString()), "ODSlideshowMatchByRegexString");
    d.setBool(random_->isChecked(), "ODUseRandomOrderForSlideShow");
    d.setInteger(start_->value(), "ODOrderForSlideShowIndex");
  }
  // The settings have to be stored before the dialog is accepted, since runSlideShowWithFind()
  // takes the criteria, order and start index from the user defaults after the modal run.
  void confirm(int mode) {
    storeDefaults();
    runMode_ = mode;
    okClick();
  }
  void saveSettings(QWidget* host) {
    // The writer is passed just the file name and the search string, so the other controls are put
    // into the user defaults first. They stay stored even if the file panel is then cancelled.
    storeDefaults();
    QFileDialog panel(host, findText("Save Settings"), QString::fromStdString(slideFindSettingsFolder()),
                      QStringLiteral("*.slidefind"));
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    // Added by the panel when the name has no suffix: "trip" is saved as "trip.slidefind".
    panel.setDefaultSuffix(QStringLiteral("slidefind"));
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
    if (const auto error = writeSlideFindSettings(panel.selectedFiles().front().toStdString(), searchString_))
      ODAlertDialog::tellUser(getLocalizedString("The settings could not be saved."), *error);
  }
  void openSettings(QWidget* host) {
    const QString file = QFileDialog::getOpenFileName(host, findText("Open Settings"),
                                                      QString::fromStdString(slideFindSettingsFolder()),
                                                      QStringLiteral("*.slidefind"), nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    if (file.isEmpty()) return;
    // The search string is filled through the pointer because it lives in this object. On an error
    // the method returns before showDefaults(), leaving the controls as they were.
    if (const auto error = readSlideFindSettings(file.toStdString(), &searchString_)) {
      ODAlertDialog::tellUser(getLocalizedString("The settings could not be opened."), *error);
      return;
    }
    showDefaults();
  }

  std::string searchString_;
  int runMode_ = 0;
  // The controls are children of the window, which deletes them. They are null until buildWindow()
  // has run, so the methods that read or fill them must not be called earlier.
  QLineEdit *where_ = nullptr, *name_ = nullptr, *regexText_ = nullptr;
  QComboBox* format_ = nullptr;
  QSpinBox *rating_ = nullptr, *start_ = nullptr;
  QCheckBox* labels_[8] = {};
  QCheckBox *regex_ = nullptr, *random_ = nullptr;
};

/// The window that shows the search running: the count found, Stop, and when nothing
/// was found the offer to search again.
class ODSearchProgressController final : public ODMetadataQueryControllerDelegate {
 public:
  using Finish = std::function<void(const std::vector<std::string>& paths, bool searchAgain)>;
  // Prepares the search and the window but starts neither; run() does that. The finish block is
  // called at most once, through end().
  ODSearchProgressController(const std::string& searchPath, Finish finish)
      : search_(ODMetadataQueryController::create()), finish_(std::move(finish)) {
    search_->searchPath = searchPath;
    search_->setSearchThisMac(searchPath.empty());
    search_->setDelegate(this);
    window_.setWindowTitle(findText("Searching"));
    auto* layout = new QVBoxLayout(&window_);
    progressLabel_ = new QLabel(QString::fromStdString(stringCount(0)), &window_);
    progressIndicator_ = new QProgressBar(&window_);
    // An empty range makes Qt draw a busy bar, as the number of files to come is unknown.
    progressIndicator_->setRange(0, 0);
    infoLabel1_ = new QLabel(findText("Searching in ") + QString::fromStdString(search_->searchPathName()), &window_);
    infoLabel2_ = new QLabel(findText("No files were found. Change the search and try again."), &window_);
    infoLabel2_->hide();
    auto* buttons = new QHBoxLayout;
    searchAgainButton_ = new QPushButton(findText("Search Again"), &window_);
    searchAgainButton_->hide();
    stopAndRunButton_ = new QPushButton(findText("Stop"), &window_);
    buttons->addStretch(1);
    buttons->addWidget(searchAgainButton_);
    buttons->addWidget(stopAndRunButton_);
    layout->addWidget(infoLabel1_);
    layout->addWidget(infoLabel2_);
    layout->addWidget(progressLabel_);
    layout->addWidget(progressIndicator_);
    layout->addLayout(buttons);
    QObject::connect(stopAndRunButton_, &QPushButton::clicked, &window_, [this] { end({}, false); });
    QObject::connect(searchAgainButton_, &QPushButton::clicked, &window_, [this] { end({}, true); });
    // Escape and the window's close button reject the dialog, which counts as Stop.
    QObject::connect(&window_, &QDialog::rejected, &window_, [this] { end({}, false); });
  }
  void run(const ODSlideShowFindCriteria& criteria) {
    // Shown before the search starts: if the search finished within the call below, end() would
    // hide the window, and a later show() would bring it back.
    window_.show();
    search_->startSearchWithCriteria(criteria);
  }
  void searchControllerGatheringProgress(ODMetadataQueryController&, const std::vector<std::string>& paths) override {
    progressLabel_->setText(QString::fromStdString(stringCount(paths.size())));
  }
  void searchControllerDidFinish(ODMetadataQueryController&, const std::vector<std::string>& paths) override {
    // A real range ends the busy animation.
    progressIndicator_->setRange(0, 1);
    progressLabel_->setText(QString::fromStdString(stringCount(paths.size())));
    // With results the window closes itself at once. With none it stays open, and end() waits for
    // the user to choose Search Again or Stop.
    if (!paths.empty()) {
      end(paths, false);
      return;
    }
    infoLabel1_->hide();
    infoLabel2_->show();
    searchAgainButton_->show();
  }

 private:
  static std::string stringCount(std::size_t count) {
    std::string text = getLocalizedString("Files found: %ld");
    // Replaces the three characters of the placeholder, so 12 files read "Files found: 12"; a
    // translation lacking the placeholder is shown unchanged.
    if (const std::size_t at = text.find("%ld"); at != std::string::npos) text.replace(at, 3, std::to_string(count));
    return text;
  }
  // The single way out for Stop, Search Again, closing and a successful search. Stop and closing
  // pass no paths, so the finish block then does nothing beyond releasing this object.
  void end(const std::vector<std::string>& paths, bool again) {
    if (ended_) return;
    // Set before stopSearch() and hide(), so that a callback or signal they might cause finds the
    // work already done and returns.
    ended_ = true;
    search_->stopSearch();
    window_.hide();
    // The caller lets this window go in its block: it runs after this call returns.
    Finish finish = std::move(finish_);
    // The block captures copies and not this object, because finish destroys it. The paths are
    // copied too, since the reference may point into the search that goes with it.
    performOnMainThread([finish, paths, again] { finish(paths, again); });
  }
  std::shared_ptr<ODMetadataQueryController> search_;
  Finish finish_;
  // Held by value, so the labels, bar and buttons below, being its children, are deleted together
  // with this object.
  QDialog window_;
  QLabel *progressLabel_ = nullptr, *infoLabel1_ = nullptr, *infoLabel2_ = nullptr;
  QProgressBar* progressIndicator_ = nullptr;
  QPushButton *searchAgainButton_ = nullptr, *stopAndRunButton_ = nullptr;
  bool ended_ = false;
};

// Owns the progress window for as long as a search runs; being non-null is also the sign that one
// is running.
std::unique_ptr<ODSearchProgressController>& searchProgress() {
  static std::unique_ptr<ODSearchProgressController> running;
  return running;
}

}  // namespace

void runSlideShowWithFind() {
  // A second call during a search, or while its empty result is still on screen, does nothing.
  if (searchProgress()) return;
  ODSlideShowWithFindController dialog;
  if (!dialog.runModalForHostWindow(nullptr)) return;
  const ODSlideShowFindCriteria criteria = dialog.criteria();
  const bool random = dialog.isRandomOrder();
  // Turns the 1-based number into a 0-based index: 5 becomes 4, and a stored 0 or negative number
  // is raised to 1 and becomes 0. Without the bound, the subtraction could go below zero and wrap
  // in the unsigned type.
  const std::size_t first = std::size_t(std::max(1L, dialog.startIndex()) - 1);
  const int mode = dialog.runMode();
  // The search goes on after this function has returned and the dialog is gone, so the block
  // captures the order, start index and mode by value.
  searchProgress() = std::make_unique<ODSearchProgressController>(
      ODSlideShowWithFindController::searchPath(), [random, first, mode](std::vector<std::string> paths, bool again) {
        // Destroys the progress window and frees the slot, without which a new search would be
        // turned away. The captures remain valid because end() has already moved this block out of
        // the window object.
        searchProgress().reset();
        // The expression is matched against the paths already found and is no part of the search
        // criteria; both settings are read now, from the user defaults.
        if (!paths.empty() && findDefaults().boolForKey("ODSlideshowMatchByRegex")) {
          paths = filterPathsByRegex(paths, findDefaults().stringForKey("ODSlideshowMatchByRegexString").value_or(""));
          if (paths.empty()) {
            ODAlertDialog::tellUser(getLocalizedString("Sorry, your Regex match string matched not any found file."));
            again = false;
          }
        }
        if (!paths.empty()) {
          if (mode != 0) {
            // Copying uses neither the random order nor the start index. Without a document
            // controller, or when the folder panel is cancelled, nothing is copied.
            if (ODDocumentController* documents = ODDocumentController::sharedDocumentController())
              if (auto folder = QFileDialog::getExistingDirectory(nullptr, findText("Select a Folder : Copy List to Folder"),
                                                                  QString(), QFileDialog::DontUseNativeDialog);
                  !folder.isEmpty())
                documents->copyListToFolder(paths, folder.toStdString());
          } else {
            // The start index is held to the last file found: a start of 9 with 4 paths becomes 3.
            // The subtraction cannot wrap, as this branch is reached only with at least one path.
            ODSlideShowController::startSharedSlideShowForPaths(paths, random, std::nullopt, false,
                                                                std::min(first, paths.size() - 1), false, false);
          }
        }
        // Posted rather than called, so that this block returns before the next modal dialog
        // opens.
        if (again) performOnMainThread([] { runSlideShowWithFind(); });
      });
  searchProgress()->run(criteria);
}

}  // namespace od
