/*
 * Builds two dialogs over state that lives elsewhere: a table of the shared track's points and a
 * menu of time zones. The table model holds only its column titles and asks the shared track
 * controller for row counts and cell text on demand, so a change of the points reaches the view
 * through a model reset, started by the reloadTable hook. The zone dialog keeps its number in
 * value_, and the menu follows it, so a zone can be set before the widgets exist. The last choice
 * goes to and from the user defaults under one key.
 */
#include "Metadata/Dialogs/TrackDialogs.h"

#include <QHeaderView>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <climits>
#include <QVBoxLayout>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Controllers/Windows/ODDialogLayout.h"

namespace od {
namespace {

/// The track's points as table rows, each cell's text made when the view shows it.
class TrackPointTableModel final : public QAbstractTableModel {
 public:
  // The titles must stay in the order of columnIdentifiers(): headers and the column count come
  // from this list, cell text from that one.
  explicit TrackPointTableModel(QObject* parent) : QAbstractTableModel(parent) {
    for (const char* t : {"Date", "Time", "Latitude", "Longitude", "Altitude", "Description"})
      titles_ << QString::fromStdString(getLocalizedString(t));
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    if (parent.isValid()) return 0;
    const auto track = ODGPXWindowController::sharedInstanceIfExists();
    return track ? int(std::min<std::size_t>(track->numberOfRows(), std::size_t(INT_MAX))) : 0;
  }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(titles_.size()); }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const auto track = ODGPXWindowController::sharedInstanceIfExists();
    const auto& columns = ODGPXWindow::columnIdentifiers();
    // Checked on each call, since the track can shrink or go away between a reset and the view's
    // next query.
    if (!track || std::size_t(index.row()) >= track->numberOfRows() || std::size_t(index.column()) >= columns.size())
      return {};
    return QString::fromStdString(track->valueForRow(std::size_t(index.row()), columns[std::size_t(index.column())]));
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < titles_.size())
      return titles_[section];
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  // Nothing stands between begin and end because no rows are held here; the reset makes the view
  // ask rowCount() again and drops its selection.
  void reload() {
    beginResetModel();
    endResetModel();
  }

 private:
  QStringList titles_;
};

}  // namespace

const std::vector<std::string>& ODGPXWindow::columnIdentifiers() {
  static const std::vector<std::string> kColumns = {"date",           "time",           "latitudeString",
                                                    "longitudeString", "altitudeString", "description"};
  return kColumns;
}

ODGPXWindow* ODGPXWindow::sharedInstance() {
  // Created on first use and never deleted, so the destructor does not run for this instance.
  static ODGPXWindow* window = new ODGPXWindow();
  return window;
}

ODGPXWindow::ODGPXWindow(QObject* parent)
    : ODWindowController(QString::fromStdString(ODGPXWindowController::windowNibName()), parent) {
  // The controller has one such hook, so a window constructed later takes over the reloads.
  ODGPXWindowController::sharedInstance()->reloadTable = [this] { reloadData(); };
}

// The hook captures this window and must not outlive it. Asking for the existing controller only
// keeps teardown from creating one.
ODGPXWindow::~ODGPXWindow() {
  if (auto track = ODGPXWindowController::sharedInstanceIfExists()) track->reloadTable = nullptr;
}

bool ODGPXWindow::buildWindow(QDialog* window) {
  window->setWindowTitle(QString::fromStdString(getLocalizedString("GPS Track")));
  ODDialogLayout layout(window);
  tableView_ = new QTableView(window);
  model_ = new TrackPointTableModel(tableView_);
  tableView_->setModel(model_);
  tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tableView_->horizontalHeader()->setStretchLastSection(true);
  // Rows of one height: the view never measures millions of them.
  tableView_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  tableView_->setMinimumSize(640, 320);
  layout.column()->addWidget(tableView_);
  // The view's row is used directly as the point's number, which holds as long as no sorting or
  // filtering model is put in between.
  QObject::connect(tableView_, &QTableView::doubleClicked, this, [](const QModelIndex& index) {
    if (index.isValid()) ODGPXWindowController::sharedInstance()->showGPXRecordInGoogleEarth(std::size_t(index.row()));
  });
  layout.addButtons(this, false);
  reloadData();
  return true;
}

// Does nothing until buildWindow() has made the model, which is why that method ends with a
// reload. The cast relies on model_ being set there only, to this one type.
void ODGPXWindow::reloadData() {
  if (auto* model = static_cast<TrackPointTableModel*>(model_.data())) model->reload();
}

// ---- Time zone --------------------------------------------------------------------------------

ODTimeZoneWindow::ODTimeZoneWindow(QObject* parent)
    : ODWindowController(QString::fromStdString(ODTimeZoneDialog::windowNibName()), parent) {}

bool ODTimeZoneWindow::buildWindow(QDialog* window) {
  window->setWindowTitle(QString::fromStdString(getLocalizedString("Time Zone of the Camera")));
  ODDialogLayout layout(window);
  layout.addText(QString::fromStdString(getLocalizedString("The camera's clock was set to the time zone:")));
  zoneMenu_ = new QComboBox(window);
  // Steps of 25 hundredths are quarter hours. For -550 the minutes are 550 * 60 / 100 = 330, shown
  // as "GMT -05:30". The sign is taken from v, since the hour part of -25 (15 minutes) is 0 and
  // would lose it.
  for (int v = -1200; v <= 1400; v += 25) {
    const int minutes = std::abs(v) * 60 / 100;
    zoneMenu_->addItem(QStringLiteral("GMT %1%2:%3")
                           .arg(v < 0 ? QStringLiteral("-") : QStringLiteral("+"))
                           .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                           .arg(minutes % 60, 2, 10, QLatin1Char('0')),
                       v);
  }
  layout.addRow(QString(), zoneMenu_);
  // Connected only after the menu is filled: the first item added to an empty combo box becomes
  // current, and that signal would overwrite the zone set earlier with -1200.
  QObject::connect(zoneMenu_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) value_.timeZone = zoneMenu_->itemData(index).toInt();
  });
  layout.addButtons(this, true);
  setTimeZone(value_.timeZone);
  return true;
}

// The value is stored before the menu is looked at, so a call ahead of buildWindow() is kept and
// applied when the menu is made. A zone missing from the menu, such as 573, is appended as "5.73"
// and selected.
void ODTimeZoneWindow::setTimeZone(SInt32 hundredths) {
  value_.timeZone = hundredths;
  if (!zoneMenu_) return;
  const int index = zoneMenu_->findData(hundredths);
  if (index >= 0) {
    zoneMenu_->setCurrentIndex(index);
  } else {
    // A stored zone between the offered ones is offered too.
    zoneMenu_->addItem(QString::number(hundredths / 100.0, 'f', 2), hundredths);
    zoneMenu_->setCurrentIndex(zoneMenu_->count() - 1);
  }
  value_.timeZone = hundredths;
}

void ODTimeZoneWindow::prepareToShow() {
  ODWindowController::prepareToShow();
  ODUserDefaultsStore* store = ODBContextManager::sharedInstance()->stdUserDefaults();
  if (store) setTimeZone(SInt32(store->integerForKey("ODGPXLastTimeZone")));
}

// Writes the choice before the base class finishes the OK, so the key is already up to date when
// the dialog ends.
void ODTimeZoneWindow::performOk() {
  ODUserDefaultsStore* store = ODBContextManager::sharedInstance()->stdUserDefaults();
  if (store) store->setInteger(value_.timeZone, "ODGPXLastTimeZone");
  ODWindowController::performOk();
}

bool ODTimeZoneWindow::runForHost(QWidget* host) { return runModalForHostWindow(host); }

}  // namespace od
