/*
 * Lists the kept versions of one file in a modal dialog and opens the chosen one through the
 * browser container's openFiles service. showVersionsOfSelection is the way in: it checks the
 * selection, shows an alert when there is nothing to list, and otherwise runs the dialog until it
 * closes. The rows of the list and the entries of versions_ share one order, which is how a row
 * leads back to its path.
 */
#include "Browser/Views/ODBrowserVersionsDialog.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/Controllers/ODBrowserContainer.h"

namespace od {

namespace {

// The English text is the lookup key, so it must match the key in the string tables exactly,
// including any %1.
QString versionsText(const char* english) { return QString::fromStdString(getLocalizedString(english)); }

}  // namespace

ODBrowserVersionsDialog::ODBrowserVersionsDialog(const std::string& originalPath,
                                                 std::vector<std::shared_ptr<ODFileItem>> versions, QWidget* parent)
    : QDialog(parent), versions_(std::move(versions)) {
  const QString name = QFileInfo(QString::fromStdString(originalPath)).fileName();
  setWindowTitle(versionsText("Versions of %1").arg(name));
  setObjectName(QStringLiteral("ODBrowserVersionsDialog"));
  resize(520, 320);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(versionsText("The versions kept of \u201C%1\u201D, the oldest first:").arg(name), this));
  list_ = new QListWidget(this);
  list_->setAccessibleName(versionsText("Versions"));
  for (const std::shared_ptr<ODFileItem>& version : versions_) {
    const QFileInfo info(QString::fromStdString(version->url()));
    // The date is the copy's own modification time, read from disk while the dialog is built.
    // Exactly one row is added per version, which keeps row numbers valid as indexes into
    // versions_.
    list_->addItem(QLocale().toString(info.lastModified(), QLocale::ShortFormat) + QStringLiteral("  ") +
                   info.fileName());
  }
  // The versions come oldest first, so the last row is the newest, and Open works at once without
  // a click in the list.
  if (list_->count() > 0) list_->setCurrentRow(list_->count() - 1);
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { openChosen(); });
  layout->addWidget(list_, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  QPushButton* open = buttons->addButton(versionsText("Open"), QDialogButtonBox::AcceptRole);
  connect(open, &QPushButton::clicked, this, [this] { openChosen(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void ODBrowserVersionsDialog::openChosen() {
  std::vector<std::string> paths;
  // currentRow is -1 when no row is current. The dialog then stays open instead of closing with
  // nothing chosen.
  const int row = list_->currentRow();
  if (row >= 0 && std::size_t(row) < versions_.size()) paths.push_back(versions_[std::size_t(row)]->url());
  if (paths.empty()) return;
  if (browserContainerServices().openFiles) browserContainerServices().openFiles(paths);
  accept();
}

void showVersionsOfSelection(const std::vector<ODItem::Ptr>& selection, QWidget* window) {
  if (selection.size() != 1) return;
  const auto file = std::dynamic_pointer_cast<ODFileItem>(selection.front());
  // An item that is not an ODFileItem is treated like a file without versions and leads to the
  // same alert.
  std::vector<std::shared_ptr<ODFileItem>> versions = file ? file->versions() : std::vector<std::shared_ptr<ODFileItem>>();
  if (versions.empty()) {
    HostAlert alert;
    alert.message = getLocalizedString("Selected document has no versions yet.");
    alert.buttons = {getLocalizedString("OK")};
    hostServices().alert(alert);
    return;
  }
  // file cannot be null here, since a null file gives an empty list and has returned above.
  ODBrowserVersionsDialog dialog(file->url(), std::move(versions), window);
  dialog.exec();
}

}  // namespace od
