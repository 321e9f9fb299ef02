/*
 * Runs a search for duplicate or similar files through its windows: settings, progress, results
 * and an automatic choice. findDuplicateFilesInFolder() opens the first three in that order and
 * stops when the settings or the progress dialog is cancelled. The progress dialog owns a
 * comparator, starts it in exec() and shows what it reports through a delegate; its destructor
 * waits for the comparator to end. In the results dialog, buttons, keys and table selection call
 * rules_, whose change handler runs refresh(), which fills the window again from rules_.
 */
#include "Browser/Views/Duplicates/ODEditFindDuplicateDialogs.h"

#include <algorithm>

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/Caches/ODPreviewLoader.h"
#include "Browser/Views/ODEditFindDuplicateFilesDialog.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {

namespace {

// The English text doubles as the lookup key, so changing a wording here also changes which
// translation is looked for.
QString findText(const char* english) { return QString::fromStdString(getLocalizedString(english)); }

/// The preview size of both sides, in points.
constexpr int kPreviewWidth = 260;
constexpr int kPreviewHeight = 200;
/// The preview ways of the results: resource preview, system decoder, own decoder, icon.
constexpr std::uint32_t kResultsPreviewMask = 90;

}  // namespace

// ---- Histogram ---------------------------------------------------------------------------

ODFileCompareDataHistogramView::ODFileCompareDataHistogramView(QWidget* parent) : QWidget(parent) {
  setMinimumSize(200, 120);
  setAccessibleName(findText("Histogram"));
}

// The path is built before the lock is taken, so a paint is held up only for the move. An outline
// without points gives an empty path, which clears the old histogram.
void ODFileCompareDataHistogramView::obtainHistogramsFromData(const std::optional<std::vector<std::uint8_t>>& data) {
  QPainterPath path;
  const std::vector<std::pair<double, double>> points = histogramOutline(data);
  if (!points.empty()) {
    path.moveTo(points.front().first, points.front().second);
    for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i].first, points[i].second);
    path.closeSubpath();
  }
  {
    std::lock_guard guard(lock_);
    histogram_ = std::move(path);
  }
  update();
}

bool ODFileCompareDataHistogramView::isEmpty() const {
  std::lock_guard guard(lock_);
  return histogram_.isEmpty();
}

void ODFileCompareDataHistogramView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QPainterPath path;
  {
    // A copy is taken so that the lock is not held while drawing.
    std::lock_guard guard(lock_);
    path = histogram_;
  }
  // The histogram in the bounds inset by one point, y upwards.
  const QRectF inner = QRectF(rect()).adjusted(1, 1, -1, -1);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  // Maps the path's 512 by 512 units to the inner bounds, with the origin at the bottom left. The
  // move comes first because it is in pixels. In a widget 202 wide the inner width is 200, so one
  // unit across is 200 / 512, about 0.39. The negative factor turns y upward.
  painter.translate(inner.left(), inner.bottom());
  painter.scale(inner.width() / 512.0, -inner.height() / 512.0);
  // Width 0 is a cosmetic pen: it stays one pixel wide although the two axes can be scaled
  // differently.
  painter.setPen(QPen(Qt::black, 0));
  painter.drawPath(path);
  painter.restore();
  painter.setRenderHint(QPainter::Antialiasing, false);
  const ODCompareHistogramGrid grid = compareHistogramGrid(width(), height());
  QPen dashed(Qt::gray, 1);
  dashed.setDashPattern({2, 2});
  painter.setPen(dashed);
  for (double x : grid.xs) painter.drawLine(QPointF(x, 0), QPointF(x, height()));
  for (double y : grid.ys) painter.drawLine(QPointF(0, height() - y), QPointF(width(), height() - y));
  painter.setPen(QPen(Qt::gray, 1));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- Progress ----------------------------------------------------------------------------

/// The comparator's delegate: forwards to the dialog while it exists.
struct ODEditFindDuplicateExactDialog::Delegate : ODFileComparatorDelegate {
  // Turns null by itself when the dialog is destroyed; from then on the calls below do nothing.
  QPointer<ODEditFindDuplicateExactDialog> dialog;
  void fileComparatorDidChangeCurrentStep(ODFileComparator&, std::int64_t step) override {
    if (dialog) dialog->setCurrentStep(step);
  }
  void fileComparatorDidChangeCurrentFilesCount(ODFileComparator&, std::int64_t count) override {
    if (dialog) dialog->setCurrentFilesCount(count);
  }
  void fileComparatorDidChangeCurrentImage(ODFileComparator&, CGImageRef image) override {
    if (dialog) dialog->didChangeCurrentImage(image);
  }
  void fileComparatorDidChangeCurrentData(ODFileComparator&, const std::optional<std::vector<std::uint8_t>>& data) override {
    if (dialog) dialog->didChangeCurrentData(data);
  }
  void fileComparatorDidFinish(ODFileComparator&, bool canceled) override {
    if (dialog) dialog->didFinish(canceled);
  }
};

ODEditFindDuplicateExactDialog::ODEditFindDuplicateExactDialog(const std::string& rootPath, QWidget* parent)
    : ODEditFindDuplicateExactDialog(rootPath, false, parent) {}

ODEditFindDuplicateExactDialog::ODEditFindDuplicateExactDialog(const std::string& rootPath, bool similar,
                                                               QWidget* parent)
    : QDialog(parent), comparator_(ODFileComparator::initAtRootPath(rootPath)), delegate_(std::make_shared<Delegate>()) {
  setWindowTitle(findText(similar ? "Finding Similar Images" : "Finding Duplicate Files"));
  setObjectName(similar ? QStringLiteral("ODEditFindDuplicateSimilarDialog")
                        : QStringLiteral("ODEditFindDuplicateExactDialog"));
  delegate_->dialog = this;
  comparator_->setDelegate(delegate_);
  auto* layout = new QVBoxLayout(this);
  auto* rows = new QGridLayout;
  const char* titles[3] = {"Listing files", similar ? "Loading pictures" : "Comparing sizes",
                           similar ? "Comparing pictures" : "Comparing contents"};
  // The rows' parts by the names the dialog's callers and tests know them by.
  const char* indicatorNames[3] = {"indicator0", "indicator1", "indicator2"};
  const char* checkNames[3] = {"checkBox0", "checkBox1", "checkBox2"};
  const char* labelNames[3] = {"label0", "label1", "label2"};
  // Row i holds step i: bar, check mark, title, count. The range 0 to 1 gives a bar at rest, and
  // the check mark stays hidden until setCurrentStep() finds the step done.
  for (int i = 0; i < 3; ++i) {
    indicators_[i] = new QProgressBar(this);
    indicators_[i]->setObjectName(QString::fromLatin1(indicatorNames[i]));
    indicators_[i]->setRange(0, 1);
    indicators_[i]->setTextVisible(false);
    indicators_[i]->setFixedWidth(60);
    checks_[i] = new QLabel(QStringLiteral("\u2713"), this);
    checks_[i]->setObjectName(QString::fromLatin1(checkNames[i]));
    checks_[i]->setAccessibleName(findText(titles[i]) + findText(" done"));
    checks_[i]->hide();
    labels_[i] = new QLabel(this);
    labels_[i]->setObjectName(QString::fromLatin1(labelNames[i]));
    labels_[i]->setAccessibleName(findText(titles[i]));
    labels_[i]->setMinimumWidth(60);
    rows->addWidget(indicators_[i], i, 0);
    rows->addWidget(checks_[i], i, 1);
    rows->addWidget(new QLabel(findText(titles[i]), this), i, 2);
    rows->addWidget(labels_[i], i, 3);
  }
  layout->addLayout(rows);
  // Left empty here; the similar dialog puts its picture and histogram into it.
  extra_ = new QWidget(this);
  layout->addWidget(extra_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

// The order matters. The delegate goes first, so that no report is sent to a dialog being torn
// down; cancel() comes before the wait, which could otherwise last until the whole search is done.
ODEditFindDuplicateExactDialog::~ODEditFindDuplicateExactDialog() {
  comparator_->setDelegate({});
  comparator_->cancel();
  comparator_->waitUntilFinished();
}

// Called by exec() just before the start, so the type is the one stored at that moment. The
// tolerance is 0, while the similar dialog takes its own from the settings.
void ODEditFindDuplicateExactDialog::prepareToShow() {
  comparator_->setCompareType(std::int32_t(ODFindDuplicateSettings::stored().findKind));
  comparator_->setTolerance(0);
}

int ODEditFindDuplicateExactDialog::exec() {
  // The search starts once for each dialog: a second exec() only shows the window again. The
  // settings have to reach the comparator before start().
  if (!started_) {
    started_ = true;
    prepareToShow();
    comparator_->start();
  }
  return QDialog::exec();
}

// applyDuplicateStep() turns the step number into marks_, and the rows are drawn from marks_
// alone. shownStep_ is kept so that the counts that follow go to the right row.
void ODEditFindDuplicateExactDialog::setCurrentStep(std::int64_t step) {
  shownStep_ = step;
  applyDuplicateStep(marks_, step);
  for (int i = 0; i < 3; ++i) {
    // A busy bar stands for the spinning indicator; a finished step hides it.
    indicators_[i]->setRange(0, marks_.spinning[i] ? 0 : 1);
    indicators_[i]->setVisible(!marks_.done[i]);
    checks_[i]->setVisible(marks_.done[i]);
  }
}

void ODEditFindDuplicateExactDialog::setCurrentFilesCount(std::int64_t count) {
  // The count belongs to the step announced before it: the calls arrive in their order,
  // while the comparator itself may be steps further by now.
  const std::int64_t step = shownStep_;
  // There are three labels, so a count under a step outside 0 to 2 is dropped.
  if (step >= 0 && step < 3) labels_[step]->setText(QString::number(count));
}

// Both accept() and reject() end here, so ended_ is set whichever way the dialog closes.
void ODEditFindDuplicateExactDialog::done(int result) {
  ended_ = true;
  QDialog::done(result);
}

// accept() passes through done(), which sets ended_, so a second report of the end returns at
// once.
void ODEditFindDuplicateExactDialog::didFinish(bool) {
  // Once the user ended the dialog (Cancel), its answer stands.
  if (ended_) return;
  // Also a cancelled run ends with OK: the caller takes what was found.
  if (isVisible()) accept();
  else setResult(QDialog::Accepted);
}

ODEditFindDuplicateSimilarDialog::ODEditFindDuplicateSimilarDialog(const std::string& rootPath, QWidget* parent)
    : ODEditFindDuplicateExactDialog(rootPath, true, parent) {
  auto* row = new QHBoxLayout(extraArea());
  row->setContentsMargins(0, 0, 0, 0);
  image_ = new QLabel(extraArea());
  image_->setFixedSize(200, 200);
  image_->setAlignment(Qt::AlignCenter);
  image_->setAccessibleName(findText("Picture"));
  histogram_ = new ODFileCompareDataHistogramView(extraArea());
  row->addWidget(image_);
  row->addWidget(histogram_, 1);
}

void ODEditFindDuplicateSimilarDialog::prepareToShow() {
  const ODFindDuplicateSettings settings = ODFindDuplicateSettings::stored();
  // Read once before the search; with it on, didChangeCurrentData() drops the data and the
  // histogram stays empty.
  moreMemory_ = settings.duplicateUseMoreMemory != 0;
  comparator()->setCompareType(1);
  comparator()->setTolerance(similarSearchTolerance(settings));
}

void ODEditFindDuplicateSimilarDialog::didChangeCurrentImage(CGImageRef image) {
  image_->setPixmap(QPixmap::fromImage(imageWithCGImage(image)));
}

void ODEditFindDuplicateSimilarDialog::didChangeCurrentData(const std::optional<std::vector<std::uint8_t>>& data) {
  if (!moreMemory_) histogram_->obtainHistogramsFromData(data);
}

// ---- Automatic mode ----------------------------------------------------------------------

ODEditFindDuplicateAutomaticDialog::ODEditFindDuplicateAutomaticDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(findText("Automatic Mode"));
  setObjectName(QStringLiteral("ODEditFindDuplicateAutomaticDialog"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(findText("In every group keep:"), this));
  modes_ = new QButtonGroup(this);
  const char* titles[4] = {"The largest file", "The smallest file", "The newest file (creation date)",
                           "The oldest file (creation date)"};
  // The index is the button's id, and deleteMode() hands that id on as the mode, so the order of
  // the titles has to match the modes. A title moved within the list would be shown for another
  // mode.
  for (int i = 0; i < 4; ++i) {
    auto* button = new QRadioButton(findText(titles[i]), this);
    modes_->addButton(button, i);
    layout->addWidget(button);
  }
  layout->addWidget(new QLabel(findText("The other files of every group are deleted."), this));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // One button is checked from the start, and an exclusive group keeps one checked, so
  // deleteMode() does not return the -1 that stands for no choice.
  setDeleteMode(0);
}

std::int32_t ODEditFindDuplicateAutomaticDialog::deleteMode() const { return modes_->checkedId(); }

void ODEditFindDuplicateAutomaticDialog::setDeleteMode(std::int32_t mode) {
  // An unknown mode finds no button and leaves the choice as it was.
  if (QAbstractButton* button = modes_->button(mode)) button->setChecked(true);
}

// ---- Results -----------------------------------------------------------------------------

ODEditFindDuplicateResultsDialog::ODEditFindDuplicateResultsDialog(const std::vector<ODFileGroup>& groups,
                                                                   QWidget* parent, ODDuplicateResultsServices services)
    : QDialog(parent), rules_(groups, std::move(services)) {
  setWindowTitle(findText("Duplicate Files"));
  setObjectName(QStringLiteral("ODEditFindDuplicateResultsDialog"));
  auto* layout = new QHBoxLayout(this);
  table_ = new QTableWidget(0, 2, this);
  table_->setHorizontalHeaderLabels({findText("Name"), findText("Count")});
  table_->setAccessibleName(findText("Groups"));
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  table_->setMinimumWidth(240);
  layout->addWidget(table_);
  auto* right = new QVBoxLayout;
  auto* sides = new QHBoxLayout;
  sides->addWidget(makeSide(left_, findText("Left"), "left"));
  sides->addWidget(makeSide(right_, findText("Right"), "right"));
  right->addLayout(sides);
  auto* steps = new QHBoxLayout;
  const auto makeButton = [this](const char* title, const char* name) {
    auto* b = new QPushButton(findText(title), this);
    b->setObjectName(QString::fromLatin1(name));
    // A dialog otherwise lets the Enter key press one of its buttons, and some of these delete
    // files.
    b->setAutoDefault(false);
    return b;
  };
  backward_ = makeButton("Previous", "backward");
  pair_ = new QLabel(this);
  pair_->setAccessibleName(findText("Pair"));
  pair_->setObjectName(QStringLiteral("duplicatesCountTextField"));
  forward_ = makeButton("Next", "forward");
  aliases_ = makeButton("Make Aliases on Desktop", "createAliasButton");
  steps->addWidget(backward_);
  steps->addWidget(pair_);
  steps->addWidget(forward_);
  steps->addStretch(1);
  steps->addWidget(aliases_);
  right->addLayout(steps);
  auto* actions = new QHBoxLayout;
  deleteLeft_ = makeButton("Delete Left", "deleteLeft");
  deleteRight_ = makeButton("Delete Right", "deleteRight");
  automatic_ = makeButton("Automatic\u2026", "showAutomaticModeDialog");
  auto* close = makeButton("Close", "ok");
  actions->addWidget(deleteLeft_);
  actions->addWidget(deleteRight_);
  actions->addStretch(1);
  actions->addWidget(automatic_);
  actions->addWidget(close);
  right->addLayout(actions);
  layout->addLayout(right, 1);

  connect(backward_, &QPushButton::clicked, this, [this] { rules_.backward(); });
  connect(forward_, &QPushButton::clicked, this, [this] { rules_.forward(); });
  connect(deleteLeft_, &QPushButton::clicked, this, [this] { rules_.deleteLeft(); });
  connect(deleteRight_, &QPushButton::clicked, this, [this] { rules_.deleteRight(); });
  connect(aliases_, &QPushButton::clicked, this, [this] { rules_.createAliasesOnDesktop(); });
  connect(automatic_, &QPushButton::clicked, this, [this] { showAutomaticModeDialog(); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
    // refresh() changes rows and selection itself. Without this check its selectRow() would come
    // back here and throw the pair index back to 0.
    if (refreshing_) return;
    const QList<QTableWidgetSelectionRange> ranges = table_->selectedRanges();
    if (!ranges.isEmpty()) rules_.setGroupIndexPairIndex(ranges.front().topRow(), 0);
  });
  // Set after all widgets exist, since refresh() writes to them. rules_ was built before it had a
  // handler, so the first filling is called by hand.
  rules_.setChangeHandler([this] { refresh(); });
  refresh();
  resize(900, 520);
}

// Finds a button by the object name from makeButton(), for example deleteLeft; an unknown name
// gives null.
QPushButton* ODEditFindDuplicateResultsDialog::button(const char* name) const {
  return findChild<QPushButton*>(QString::fromLatin1(name));
}

// Creates one half of the comparison and stores its labels in side, for fillSide() to fill later.
// Qt's parent chain owns the widgets; side only points to them. prefix keeps the object names of
// the halves apart, as in leftFileName and rightFileName.
QWidget* ODEditFindDuplicateResultsDialog::makeSide(Side& side, const QString& title, const char* prefix) {
  auto* box = new QGroupBox(title, this);
  auto* column = new QVBoxLayout(box);
  side.preview = new QLabel(box);
  side.preview->setFixedSize(kPreviewWidth, kPreviewHeight);
  side.preview->setAlignment(Qt::AlignCenter);
  side.preview->setAccessibleName(title + findText(" preview"));
  // leftPreview, rightPreview and the texts leftFileName ... rightModificationDate.
  side.preview->setObjectName(QString::fromLatin1(prefix) + QStringLiteral("Preview"));
  column->addWidget(side.preview);
  const char* names[6] = {"Name", "Folder", "Pixels", "Size", "Created", "Modified"};
  // The same six places in the same order as in names and in fillSide(); the three lists have to
  // change together.
  const char* keys[6] = {"FileName", "Directory", "Pixels", "FileSize", "CreationDate", "ModificationDate"};
  auto* form = new QGridLayout;
  for (int i = 0; i < 6; ++i) {
    side.texts[i] = new QLabel(box);
    side.texts[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
    side.texts[i]->setObjectName(QString::fromLatin1(prefix) + QString::fromLatin1(keys[i]));
    side.texts[i]->setAccessibleName(title + " " + findText(names[i]));
    side.texts[i]->setWordWrap(i < 2);
    form->addWidget(new QLabel(findText(names[i]) + ":", box), i, 0);
    form->addWidget(side.texts[i], i, 1);
  }
  column->addLayout(form);
  column->addStretch(1);
  return box;
}

// Loads the preview on first use and keeps it in the wrapper, so stepping back to a pair does not
// load it again. If loading fails, the wrapper still has no image and the next refresh tries once
// more.
QImage ODEditFindDuplicateResultsDialog::imageForWrapper(ODFileCompareWrapper& wrapper) {
  if (!wrapper.image()) {
    // The preview is asked for in device pixels: at a scale of 2 that is 520 by 400.
    const double scale = devicePixelRatioF();
    std::uint32_t mask = kResultsPreviewMask;
    ODPreviewInformation information;
    CGImageRef image = ODPreviewLoader::newPreviewImageFromPath(
        wrapper.path(), CGSizeMake(kPreviewWidth * scale, kPreviewHeight * scale), false, &mask, &information, false);
    if (image) {
      wrapper.setImage(image);
      // Gives up the reference the loader returned, now that the wrapper has been given the image;
      // without this the loaded previews would leak.
      CGImageRelease(image);
    }
    const auto found = information.find(kODPreviewImagePropertyExifDimensionsKey);
    if (found != information.end() && found->second.asString()) wrapper.setDimensions(*found->second.asString());
  }
  QImage picture = imageWithCGImage(wrapper.image());
  // Tells Qt how dense the pixels are, so that 520 of them at a scale of 2 fill the label's 260
  // points instead of twice that.
  picture.setDevicePixelRatio(devicePixelRatioF());
  return picture;
}

void ODEditFindDuplicateResultsDialog::fillSide(Side& side, const ODFileCompareWrapper::Ptr& wrapper) {
  // The preview comes before the texts because imageForWrapper() may store dimensions in the
  // wrapper that sideTexts() is then given. Without a wrapper the picture is cleared.
  side.preview->setPixmap(wrapper ? QPixmap::fromImage(imageForWrapper(*wrapper)) : QPixmap());
  const ODDuplicateSideTexts t = ODFindDuplicateResults::sideTexts(wrapper.get());
  const std::string* values[6] = {&t.fileName, &t.directory, &t.pixels, &t.fileSize, &t.creationDate,
                                  &t.modificationDate};
  for (int i = 0; i < 6; ++i) side.texts[i]->setText(QString::fromStdString(*values[i]));
}

void ODEditFindDuplicateResultsDialog::refresh() {
  // Raised while the table is changed, so that the selection handler does not take these changes
  // for a choice of the user; it goes down only after selectRow().
  refreshing_ = true;
  table_->setRowCount(int(rules_.numberOfRows()));
  for (std::size_t row = 0; row < rules_.numberOfRows(); ++row) {
    const char* columns[2] = {"name", "count"};
    for (int c = 0; c < 2; ++c) {
      QTableWidgetItem* item = table_->item(int(row), c);
      if (!item) table_->setItem(int(row), c, item = new QTableWidgetItem);
      item->setText(QString::fromStdString(rules_.objectValue(columns[c], row).value_or(std::string())));
    }
  }
  // A negative index means no group, and the table's selection is then left alone.
  if (rules_.groupIndex() >= 0 && table_->currentRow() != rules_.groupIndex())
    table_->selectRow(int(rules_.groupIndex()));
  refreshing_ = false;
  fillSide(left_, rules_.leftWrapper());
  fillSide(right_, rules_.rightWrapper());
  pair_->setText(QString::fromStdString(rules_.pairIndexString()));
  validateWithReason(forward_, rules_.forwardActionAvailable(), findText("This is the group's last pair"));
  validateWithReason(backward_, rules_.backwardActionAvailable(), findText("This is the group's first pair"));
  validateWithReason(deleteLeft_, rules_.deleteLeftActionAvailable(), findText("Select a group first"));
  validateWithReason(deleteRight_, rules_.deleteRightActionAvailable(), findText("Select a group first"));
  validateWithReason(automatic_, rules_.automaticModeActionAvailable(), findText("No duplicates were found"));
  // Available for any selected group; one that already has aliases only changes the button's text.
  validateWithReason(aliases_, rules_.groupIndex() >= 0, findText("Select a group first"));
  aliases_->setText(findText(rules_.isSelectedGroupAliased() ? "Aliases Made" : "Make Aliases on Desktop"));
}

void ODEditFindDuplicateResultsDialog::keyPressEvent(QKeyEvent* event) {
  // With the focus in the table the arrow keys are left to it; otherwise they step through the
  // pairs. Other keys, such as Escape, go on to QDialog.
  if (event->key() == Qt::Key_Right && !table_->hasFocus()) return rules_.forward();
  if (event->key() == Qt::Key_Left && !table_->hasFocus()) return rules_.backward();
  QDialog::keyPressEvent(event);
}

void ODEditFindDuplicateResultsDialog::showAutomaticModeDialog() {
  ODEditFindDuplicateAutomaticDialog dialog(this);
  // Cancel leaves the files and this window as they are. After OK the deletion runs at once and
  // this window closes too.
  if (dialog.exec() != QDialog::Accepted) return;
  rules_.deleteFilesInMode(dialog.deleteMode());
  accept();
}

// ---- The command -------------------------------------------------------------------------

void findDuplicateFilesInFolder(const std::string& folder, QWidget* window) {
  if (folder.empty() || !ODEditFindDuplicateFilesDialog::runStored(window)) return;
  std::unique_ptr<ODEditFindDuplicateExactDialog> progress;
  // Kind 1 is the similar search, the same value that dialog sets as its compare type; any other
  // kind uses the exact dialog, which passes the stored kind on itself.
  if (ODFindDuplicateSettings::stored().findKind == 1)
    progress = std::make_unique<ODEditFindDuplicateSimilarDialog>(folder, window);
  else
    progress = std::make_unique<ODEditFindDuplicateExactDialog>(folder, window);
  if (progress->exec() != QDialog::Accepted) return;
  // Copied out before reset(), because the progress dialog is then gone. Its destructor also waits
  // for the comparator, so the search has ended before anything else opens.
  const std::vector<ODFileGroup> groups = progress->results();
  progress.reset();
  // A search that found no pair says so, rather than opening an empty results window.
  if (std::none_of(groups.begin(), groups.end(), [](const ODFileGroup& group) { return group.size() > 1; })) {
    // Groups of one file do not count: sizes 1 and 1 end here, while 1 and 2 open the results.
    HostAlert alert;
    alert.message = getLocalizedString("No duplicates were found.");
    alert.buttons = {getLocalizedString("OK")};
    hostServices().alert(alert);
    return;
  }
  ODEditFindDuplicateResultsDialog results(groups, window);
  results.exec();
}

}  // namespace od
