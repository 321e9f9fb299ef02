/*
 * Shows the watched folders as radio buttons with their counts and lets the user add or remove
 * one. The store holds the list: adding and removing read it, change the copy, save it back, and
 * then reload() brings the rows in line. The locations monitor is told separately, to scan a new
 * folder or to drop a removed one. Verification results arrive as notifications, which a timer
 * gathers into occasional reloads while the view is visible. Callbacks that may outlive the view
 * hold a weak pointer to alive_ and test it before they touch the view.
 */
#include "Browser/Views/ODVerifierLocationsView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "Browser/ImageVerifier/ODImageVerifierDBManager.h"
#include "Browser/ImageVerifier/ODLocationsMonitor.h"
#include "Browser/ImageVerifier/ODVerifyController.h"
#include "Browser/Views/ODBrowserViewFileCommands.h"
#include "Platform/Foundation/URLBookmarks.h"

namespace od {

std::string verifierCountsText(long long checked, long long corrupted, long long warning) {
  return "checked " + std::to_string(checked) + ", corrupted " + std::to_string(corrupted) + ", warning " +
         std::to_string(warning);
}

ODVerifierLocationsView::ODVerifierLocationsView(QWidget* parent) : QWidget(parent) {
  setObjectName("ODVerifierTree");
  setAcceptDrops(true);
  // The pane sets the width: the buttons never hold the window wider than it was.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setMinimumSize(0, 0);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  rowsBox_ = new QWidget(scroll);
  rowsBox_->setAccessibleName("Image Verification Locations");
  rows_ = new QVBoxLayout(rowsBox_);
  rows_->setContentsMargins(0, 0, 0, 0);
  // The stretch stays the last item of the layout and keeps the rows at the top; reload() inserts
  // each row just before it.
  rows_->addStretch(1);
  scroll->setWidget(rowsBox_);
  layout->addWidget(scroll, 1);
  group_ = new QButtonGroup(this);
  // At most one row is checked, so selectedLocation() can return the first checked one it meets.
  group_->setExclusive(true);
  auto* buttons = new QHBoxLayout;
  add_ = new QPushButton(tr("Add…"), this);
  remove_ = new QPushButton(tr("Remove"), this);
  remove_->setEnabled(false);
  buttons->addWidget(add_);
  buttons->addWidget(remove_);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  connect(add_, &QPushButton::clicked, this, [this] {
    if (const auto folder = chooseFolderInPanel(tr("Add Folder to Image Verification").toStdString(), {}, window()))
      addLocation(*folder);
  });
  connect(remove_, &QPushButton::clicked, this, [this] { removeSelectedLocation(); });
  connect(group_, &QButtonGroup::buttonToggled, this, [this] { remove_->setEnabled(group_->checkedButton()); });
  // Results arrive file by file: the counts are read again at most twice a second.
  refresh_ = new QTimer(this);
  // The timer is started only when it is not already running. A steady stream of results therefore
  // cannot keep pushing the reload back: the first one starts the 500 ms and the rest fall into
  // the same wait.
  refresh_->setSingleShot(true);
  refresh_->setInterval(500);
  connect(refresh_, &QTimer::timeout, this, [this] { reload(); });
  token_ = ODNotificationCenter::defaultCenter().addObserver(
      kODVerifyItemUpdatedNotification, [this, alive = std::weak_ptr<bool>(alive_)](const ODNotificationCenter::Notification&) {
        // Results that come while the view is hidden are dropped here; showEvent() reads
        // everything again.
        if (alive.lock() && isVisible() && !refresh_->isActive()) refresh_->start();
      });
}

ODVerifierLocationsView::~ODVerifierLocationsView() {
  *alive_ = false;
  ODNotificationCenter::defaultCenter().removeObserver(token_);
}

// Keeps the store's order. A bookmark that does not resolve to a path is left out, and without a
// store the list is empty.
std::vector<std::string> ODVerifierLocationsView::locations() const {
  std::vector<std::string> folders;
  if (ODImageVerifierDBManager* store = ODImageVerifierDBManager::sharedManager())
    for (const auto& bookmark : store->imageVerifierFolderBookmarks())
      if (auto path = pathByResolvingBookmarkData(bookmark)) folders.push_back(*path);
  return folders;
}

void ODVerifierLocationsView::saveLocations(const std::vector<std::string>& folders) {
  if (ODImageVerifierDBManager* store = ODImageVerifierDBManager::sharedManager()) {
    store->saveImageVerifierFolders(folders);
    store->drain();
  }
}

// Ignores a path that is not a directory or cannot be examined, and one already in the list,
// compared as an exact string.
void ODVerifierLocationsView::addLocation(const std::string& folder) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return;
  std::vector<std::string> folders = locations();
  if (std::find(folders.begin(), folders.end(), folder) != folders.end()) return;
  folders.push_back(folder);
  saveLocations(folders);
  // The row appears at once with the counts known so far; the callback below reloads again when
  // the scan has results.
  reload();
  // The folder is scanned, then the checker starts on what it found.
  ODLocationsMonitor::locationsMonitor().restoreLocationsAndRefresh(
      {folder}, [alive = std::weak_ptr<bool>(alive_), this](const ODChangeRecord&) {
        // The checker is started even if the view has gone meanwhile; only the reload needs the
        // view.
        ODImageVerifierDriver::shared().arm(0);
        if (alive.lock()) reload();
      });
}

// Returns an empty string when no row is checked, which removeSelectedLocation() takes as nothing
// to do.
std::string ODVerifierLocationsView::selectedLocation() const {
  for (const auto& [folder, row] : shown_)
    if (row->isChecked()) return folder;
  return {};
}

void ODVerifierLocationsView::removeSelectedLocation() {
  const std::string folder = selectedLocation();
  if (folder.empty()) return;
  std::vector<std::string> folders = locations();
  folders.erase(std::remove(folders.begin(), folders.end(), folder), folders.end());
  saveLocations(folders);
  ODLocationsMonitor::locationsMonitor().removeRootLocation(folder);
  reload();
}

void ODVerifierLocationsView::reload() {
  ODImageVerifierDBManager* store = ODImageVerifierDBManager::sharedManager();
  const std::vector<std::string> folders = locations();
  // The rows are made again only when the folders changed; otherwise only their lines.
  bool same = folders.size() == shown_.size();
  // The order counts too: the same folders in another order make the rows anew.
  for (std::size_t i = 0; same && i < folders.size(); ++i) same = shown_[i].first == folders[i];
  if (!same) {
    // Read before the rows are deleted, because the selection lives only in their checked state.
    const std::string selected = selectedLocation();
    for (auto& [folder, row] : shown_) {
      group_->removeButton(row);
      delete row;
    }
    shown_.clear();
    for (const std::string& folder : folders) {
      auto* row = new QRadioButton(rowsBox_);
      // Checked before it joins the group, so the group's buttonToggled does not report it. The
      // Remove button is therefore set explicitly at the end of reload().
      row->setChecked(folder == selected);
      group_->addButton(row);
      rows_->insertWidget(rows_->count() - 1, row);
      shown_.emplace_back(folder, row);
    }
  }
  for (auto& [folder, row] : shown_) {
    const ODFolderStats stats = store ? store->fetchFolderStats(folder) : ODFolderStats{};
    const QString text = QString::fromStdString(
        folder + " \u2014 " + verifierCountsText(stats.totals.checked, stats.totals.corrupted, stats.totals.warning));
    // Unchanged text is not set again, which spares a layout and repaint on each refresh.
    if (row->text() != text) row->setText(text);
  }
  remove_->setEnabled(group_->checkedButton());
}

void ODVerifierLocationsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  reload();
}

void ODVerifierLocationsView::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ODVerifierLocationsView::dropEvent(QDropEvent* event) {
  // Each folder is added, saved and scanned by itself. Dropped files are let in by
  // dragEnterEvent() but fall out in addLocation().
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) addLocation(url.toLocalFile().toStdString());
  event->acceptProposedAction();
}

}  // namespace od
