/*
 * Lets the user set a number of colours, the bound and colour of each, and save or load the whole
 * set as a file. definition() describes the number rows to the base dialog, while the colour wells
 * and buttons are added by buildExtraView. The user defaults are the shared state: colours are
 * read from there on each use, and files are written from and loaded into them. A new colour or a
 * loaded file is therefore stored first, then showColours refreshes the wells, and post announces
 * the change last.
 */
#include "Effects/Dialogs/Widgets/ODFilterFourColorDialog.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPixmap>
#include <QVBoxLayout>
#include <cmath>

#include "Effects/Dialogs/States/ODFourColorRules.h"
#include "Effects/Entries/EffectSettings.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {
namespace {

using FourColour = ODFourColorRules;

// Passed as the reader to the rules' functions, so that they see the values stored at the moment
// of the call.
PropertyValue stored(const std::string& key) { return UserDefaults::standardUserDefaults().objectForKey(key); }

// Only a registered default held as an integer counts. A missing one, or one of another type,
// gives the fallback.
double registeredNumber(const std::string& key, double otherwise) {
  const PropertyValue v = registeredDefault(key);
  if (const std::int64_t* i = v.asInteger()) return double(*i);
  return otherwise;
}

// A free function, because its result is needed to construct the base class, before the dialog
// itself exists.
ODSettingsDialog::Definition definition() {
  ODSettingsDialog::Definition d;
  d.windowName = QStringLiteral("ODFilterFourColorDialog");
  d.title = QObject::tr("Four Colours");
  d.notification = "ODFilterFourColorDidChange";
  d.showPreviewKey = "ODFilterFourColorShowPreview";
  d.fields.push_back(ODDialogField::numberRow(FourColour::countKey(), QObject::tr("Colours:"), FourColour::kMinCount,
                                              FourColour::kMaxCount, 4, 0, ODFieldStore::userDefault(FourColour::countKey(), 4)));
  for (int n = 1; n <= FourColour::kColours; ++n) {
    const std::string key = FourColour::boundKey(n);
    // The fallback for the first four bounds is the reset value; later ones continue upwards from
    // 201, so bound 5 gets 201 and bound 6 gets 202. The same number serves as the row's default
    // and as the fallback of its stored value.
    const double registered = registeredNumber(key, n <= 4 ? FourColour::kResetBounds[n - 1] : 200 + n - 4);
    ODDialogField row = ODDialogField::numberRow(key, QObject::tr("Bound %1:").arg(n), 0, 255, registered, 0,
                                                 ODFieldStore::userDefault(key, registered));
    // Tags count from 0 while bounds count from 1: bound 1 has tag 0.
    row.tag = n - 1;
    // The row works in doubles but the stepping rule in whole numbers, so the value is rounded to
    // the nearest integer rather than truncated.
    row.arrow = [](double v, bool up, int steps) { return double(FourColour::steppedBound(int(std::lround(v)), up, steps)); };
    d.fields.push_back(std::move(row));
  }
  return d;
}

// The pixmap has the same 24 by 16 size as the wells' icons, so it is shown unscaled.
QPixmap swatch(EffectColor c) {
  QPixmap p(24, 16);
  p.fill(QColor::fromRgbF(float(c.red), float(c.green), float(c.blue)));
  return p;
}

}  // namespace

ODFilterFourColorDialog::ODFilterFourColorDialog() : ODSteppedSettingsDialog(definition()) {}

std::int64_t ODFilterFourColorDialog::colorAmount(int n) const { return integerValue(FourColour::boundKey(n)); }

void ODFilterFourColorDialog::setColorAmount(int n, std::int64_t bound) { setValue(FourColour::boundKey(n), double(bound)); }

// Colours are numbered from 1. A number outside the range gives a default-constructed colour
// instead of reading past the array.
EffectColor ODFilterFourColorDialog::color(int n) const {
  if (n < 1 || n > FourColour::kColours) return {};
  return fourColorSettings(stored).colours[n - 1];
}

void ODFilterFourColorDialog::setColor(int n, EffectColor c) {
  if (n < 1 || n > FourColour::kColours) return;
  // The colour is stored as an archived object with an alpha of 1, so wells always hold opaque
  // colours.
  const auto archived = ArchivedColor::colorWithCalibratedRed(c.red, c.green, c.blue, 1);
  UserDefaults::standardUserDefaults().setObject(PropertyValue(KeyedArchiver::archivedDataWithRootObject(*archived)),
                                                 FourColour::colourKey(n));
  // The wells read their colours back from the defaults, so this must come after the store above.
  showColours();
  post();
}

bool ODFilterFourColorDialog::enabled(int n) const { return FourColour::enabled(n, int(colorCount())); }

// Restores the count of 4 and the first four bounds. Later bounds and all the colours keep their
// values. rowsChanged runs once at the end, when the five values are all in place.
void ODFilterFourColorDialog::reset() {
  form().setValue(FourColour::countKey(), 4);
  for (int n = 1; n <= 4; ++n) form().setValue(FourColour::boundKey(n), FourColour::kResetBounds[n - 1]);
  rowsChanged();
}

// Writes what is in the user defaults, not what the widgets show.
bool ODFilterFourColorDialog::saveSettingsToPath(const std::string& path, std::string* reason) const {
  return FourColour::writeColorRange(path, FourColour::dictFromSettings(stored), reason);
}

// The file is read and converted completely before the first default is touched, so a file that
// fails either step returns false and leaves the current settings as they were.
bool ODFilterFourColorDialog::loadSettingsFromPath(const std::string& path, std::string* reason) {
  const std::optional<PropertyValue> plist = FourColour::readColorRange(path, reason);
  if (!plist) return false;
  const auto entries = FourColour::settingsFromDict(*plist, reason);
  if (!entries) {
    // Puts a general explanation in front of the detail that the conversion left in the same
    // string.
    if (reason) *reason = "it is not a colour range: " + *reason;
    return false;
  }
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  for (const FourColour::Entry& e : *entries) {
    // A null entry means the setting has no stored value, so its key is removed instead of a null
    // being stored.
    if (e.value.isNull())
      defaults.removeObjectForKey(e.key);
    else
      defaults.setObject(e.value, e.key);
  }
  // The rows read the stored values again; then one notice, as for every other change.
  form().load();
  // Runs after the rows have been reloaded, since a new count changes which wells and rows are
  // enabled.
  showColours();
  post();
  return true;
}

void ODFilterFourColorDialog::prepareToShow() {
  currentWell_ = 1;
  // The base prepares the rows first; the wells are then drawn from the current count, and the
  // notice goes out last so that listeners start from the opening values.
  ODSteppedSettingsDialog::prepareToShow();
  showColours();
  post();
}

// Calls ODWindowController directly, passing over any cancel handling in the classes between. This
// method puts nothing back itself, although setColor and loadSettingsFromPath have by then already
// written to the defaults.
void ODFilterFourColorDialog::performCancel() { ODWindowController::performCancel(); }

QWidget* ODFilterFourColorDialog::buildExtraView(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  auto* grid = new QGridLayout();
  for (int n = 1; n <= FourColour::kColours; ++n) {
    auto* well = new QPushButton(box);
    well->setObjectName(QStringLiteral("colour%1").arg(n));
    well->setAccessibleName(tr("Colour %1").arg(n));
    well->setIconSize(QSize(24, 16));
    connect(well, &QPushButton::clicked, this, [this, n] { chooseColour(n); });
    // Five wells to a row: colour 7 lands in the second row, second column (6 / 5 = 1, 6 % 5 = 1).
    grid->addWidget(well, (n - 1) / 5, (n - 1) % 5);
    wells_[std::size_t(n - 1)] = well;
  }
  column->addLayout(grid);
  auto* buttons = new QHBoxLayout();
  // The lambda captures the local box and button row by reference, so it is usable only inside
  // this function. The action itself is copied into the connection.
  auto add = [&](const QString& title, const char* name, auto action) {
    auto* b = new QPushButton(title, box);
    b->setObjectName(QString::fromLatin1(name));
    connect(b, &QPushButton::clicked, this, action);
    buttons->addWidget(b);
  };
  add(tr("Reset"), "reset", [this] { reset(); });
  add(tr("Save..."), "save", [this] { saveWithPanel(); });
  add(tr("Load..."), "load", [this] { loadWithPanel(); });
  buttons->addStretch();
  column->addLayout(buttons);
  return box;
}

void ODFilterFourColorDialog::showColours() {
  const int count = int(colorCount());
  for (int n = 1; n <= FourColour::kColours; ++n) {
    const bool on = FourColour::enabled(n, count);
    // Only the rows after the fourth are switched here; the first four are left as they are
    // whatever the count.
    if (n > 4) form().setRowEnabled(FourColour::boundKey(n), on);
    // The wells are skipped while buildExtraView has not made them, so rows can still be updated
    // without them.
    if (QPushButton* well = wells_[std::size_t(n - 1)]) {
      well->setIcon(QIcon(swatch(color(n))));
      validateWithReason(well, on, tr("Choose more colours first"));
    }
  }
}

void ODFilterFourColorDialog::chooseColour(int n) {
  currentWell_ = n;
  const EffectColor c = color(n);
  const QColor chosen = QColorDialog::getColor(QColor::fromRgbF(float(c.red), float(c.green), float(c.blue)),
                                               isWindowLoaded() ? window() : nullptr, tr("Colors"));
  // Cancelling the colour dialog returns an invalid colour. Nothing is stored or announced then.
  if (chosen.isValid()) setColor(n, EffectColor{chosen.redF(), chosen.greenF(), chosen.blueF()});
}

void ODFilterFourColorDialog::saveWithPanel() {
  std::string reason;
  const std::string folder = FourColour::colorRangeFolder(true, &reason);
  QFileDialog panel(window(), tr("Save Colour Range"), QString::fromStdString(folder));
  panel.setWindowModality(Qt::WindowModal);
  panel.setAcceptMode(QFileDialog::AcceptSave);
  panel.setFileMode(QFileDialog::AnyFile);
  panel.setNameFilter(tr("Colour ranges (*.colorrange)"));
  // A name typed without an extension gets this one: "warm" is saved as "warm.colorrange".
  panel.setDefaultSuffix(QStringLiteral("colorrange"));
  panel.selectFile(QStringLiteral(".colorrange"));
  // Cancelling is not an error, so it returns without a message. Only a failed write brings up the
  // warning below.
  if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
  const std::string path = panel.selectedFiles().front().toStdString();
  if (!saveSettingsToPath(path, &reason))
    QMessageBox::warning(window(), tr("Four Colours"),
                         tr("The colour range cannot be saved as %1: %2")
                             .arg(QString::fromStdString(path), QString::fromStdString(reason)));
}

void ODFilterFourColorDialog::loadWithPanel() {
  std::string reason;
  const std::string folder = FourColour::colorRangeFolder(false, &reason);
  QFileDialog panel(window(), tr("Load Colour Range"), QString::fromStdString(folder));
  panel.setWindowModality(Qt::WindowModal);
  panel.setAcceptMode(QFileDialog::AcceptOpen);
  panel.setFileMode(QFileDialog::ExistingFile);
  panel.setNameFilter(tr("Colour ranges (*.colorrange)"));
  if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
  const std::string path = panel.selectedFiles().front().toStdString();
  // A refused file only brings up the warning with its reason.
  if (!loadSettingsFromPath(path, &reason))
    QMessageBox::warning(window(), tr("Four Colours"),
                         tr("%1 cannot be loaded: %2").arg(QString::fromStdString(path), QString::fromStdString(reason)));
}

}  // namespace od
