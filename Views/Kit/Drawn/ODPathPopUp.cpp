#include "Views/Kit/Drawn/ODPathPopUp.h"

#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QPixmap>
#include <QSysInfo>
#include <climits>
#include <sys/stat.h>

#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Extensions/Foundation/ODUserImageReader.h"
#include "Platform/AppKit/Workspace.h"

namespace od {

namespace {

constexpr int kMaxTitleLength = 255;

bool pathExists(const std::string& p) {
  struct stat info;
  return ::stat(p.c_str(), &info) == 0;
}

bool isFolder(const std::string& p) {
  struct stat info;
  return ::stat(p.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The path without its last component ("/" stays "/").
std::string enclosingPath(const std::string& p) {
  const std::size_t slash = p.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return p.substr(0, slash);
}

// Trailing slashes and repeated slashes go; "/" stays.
std::string tidiedPath(const std::string& p) {
  std::string out;
  out.reserve(p.size());
  for (char c : p)
    if (c != '/' || out.empty() || out.back() != '/') out.push_back(c);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// The name a user sees: the last component, decoded as the file system's names are
// (bytes that are not UTF-8 shown as replacement characters), cut when very long.
QString displayNameOfPath(const std::string& p) {
  if (p == "/") return QStringLiteral("/");
  QString name = QFile::decodeName(QByteArray::fromStdString(p.substr(p.find_last_of('/') + 1)));
  if (name.size() > kMaxTitleLength) name = name.left(kMaxTitleLength - 1) + QChar(0x2026);
  return name;
}

QString localized(const char* key) { return QString::fromStdString(getLocalizedString(key)); }

QIcon iconOfPath(const std::string& p) {
  // A custom icon the workspace keeps for the item, else the desktop's icon for its kind.
  const std::string custom = workspaceIconPNGPath(p);
  if (!custom.empty() && pathExists(custom))
    if (const QImage picture = readUserImage(custom); !picture.isNull()) return QIcon(QPixmap::fromImage(picture));
  static QFileIconProvider provider;
  return provider.icon(QFileInfo(QFile::decodeName(QByteArray::fromStdString(p))));
}

}  // namespace

ODPathPopUpCell::ODPathPopUpCell(std::function<void()> menuChanged) {
  updateMenu();
  // Told of every later rebuild (the owner reads the first menu itself).
  menuChanged_ = std::move(menuChanged);
}

QString ODPathPopUpCell::machineName() { return QSysInfo::machineHostName(); }

void ODPathPopUpCell::setPath(const std::optional<std::string>& path) {
  if (path == path_) return;
  path_ = path;
  updateMenu();
}

void ODPathPopUpCell::setPathAndNotify(const std::optional<std::string>& path) {
  setPath(path);
  if (didChangePath) didChangePath(this, path_);
}

void ODPathPopUpCell::setDefaultIcon(const QIcon& icon) {
  icon_ = QIcon(icon.pixmap(16, 16));
  updateMenu();
}

void ODPathPopUpCell::setSwitch(bool& field, bool value) {
  if (field == value) return;
  field = value;
  updateMenu();
}

std::vector<ODPathMenuItem> ODPathPopUpCell::pathMenuItems() const {
  std::vector<ODPathMenuItem> items;
  const std::string path = path_.value_or(std::string());
  if (!path.empty() && path.front() == '/') {
    std::string p = tidiedPath(path);
    // No longer path than the system can open exists: start at most that deep.
    if (p.size() > PATH_MAX) p = enclosingPath(p.substr(0, PATH_MAX + 1));
    // Folders that no longer exist or cannot be reached are skipped up to the deepest
    // one that exists; "/" always does.
    while (p != "/" && !pathExists(p)) p = enclosingPath(p);
    while (items.size() < kMaxPathItems) {
      const bool visible = showHidden_ || isFileVisibleAtPath(p);
      if (!visible) break;  // a hidden folder hides itself and everything above it
      items.push_back({ODPathMenuItem::pathItem, displayNameOfPath(p), p});
      if (hidePathComponents_ || p == "/") break;
      p = enclosingPath(p);
    }
  } else if (!path.empty() && QString::fromStdString(path) != machineName()) {
    QString title = QString::fromStdString(path);
    if (title.size() > kMaxTitleLength) title = title.left(kMaxTitleLength - 1) + QChar(0x2026);
    items.push_back({ODPathMenuItem::pathItem, title, path});
  }
  if (showRoot_) items.push_back({ODPathMenuItem::computer, machineName(), std::string()});
  return items;
}

void ODPathPopUpCell::updateMenu() {
  items_.clear();
  if (showChoose_) {
    items_.push_back({ODPathMenuItem::choose, localized("Choose…"), {}});
    items_.push_back({});
    if (showNone_) {
      items_.push_back({ODPathMenuItem::none, localized("<None>"), {}});
      if (path_ && !path_->empty()) items_.push_back({});
    }
  }
  const std::size_t first = items_.size();
  for (ODPathMenuItem& item : pathMenuItems()) items_.push_back(std::move(item));
  selected_ = -1;
  if (items_.size() > first) {
    selected_ = int(first);
  } else if (showNone_) {
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (items_[i].tag == ODPathMenuItem::none) selected_ = int(i);
  }
  ++builds_;
  if (menuChanged_) menuChanged_();
}

void ODPathPopUpCell::menuItemDidChange(const ODPathMenuItem& item, QWidget* parentForChooser) {
  switch (item.tag) {
    case ODPathMenuItem::computer: setPathAndNotify(std::nullopt); break;
    case ODPathMenuItem::pathItem: setPathAndNotify(item.representedPath); break;
    case ODPathMenuItem::none: setPathAndNotify(std::string()); break;
    case ODPathMenuItem::choose: showChooseFolderDialog(parentForChooser); break;
    default: break;
  }
}

std::string ODPathPopUpCell::chooserStartFolder() const {
  if (!path_ || path_->empty() || path_->front() != '/') return {};
  std::string p = tidiedPath(*path_);
  while (p != "/" && !isFolder(p)) p = enclosingPath(p);
  return p;
}

void ODPathPopUpCell::showChooseFolderDialog(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setWindowModality(Qt::WindowModal);
  if (willShowOpenPanel) {
    std::vector<std::string> types;
    willShowOpenPanel(this, &dialog, &types);
    QStringList filters;
    for (const std::string& type : types) filters << QStringLiteral("*.") + QString::fromStdString(type);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
  }
  const std::string start = chooserStartFolder();
  if (!start.empty()) dialog.setDirectory(QFile::decodeName(QByteArray::fromStdString(start)));
  std::optional<std::string> chosen;
  if (runChooser) {
    chosen = runChooser(&dialog);
  } else if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    chosen = QFile::encodeName(dialog.selectedFiles().constLast()).toStdString();
  }
  if (chosen) setPathAndNotify(*chosen);
  // Either way the path item is selected again, not "Choose…".
  updateMenu();
}

// ---- The pop-up ---------------------------------------------------------------------------

ODPathPopUp::ODPathPopUp(QWidget* parent) : QComboBox(parent), cell_([this] { showMenu(); }) {
  setIconSize(QSize(16, 16));
  showMenu();
  connect(this, &QComboBox::activated, this, [this](int index) {
    if (filling_ || index < 0 || index >= int(cell_.menuItems().size())) return;
    const ODPathMenuItem item = cell_.menuItems()[std::size_t(index)];
    cell_.menuItemDidChange(item, this);
    // A choice that changed nothing (the same path, a cancelled chooser) shows the path again.
    if (currentIndex() != cell_.selectedIndex()) setCurrentIndex(cell_.selectedIndex());
  });
}

ODPathPopUp::~ODPathPopUp() = default;

void ODPathPopUp::showMenu() {
  filling_ = true;
  clear();
  for (const ODPathMenuItem& item : cell_.menuItems()) {
    if (item.tag == ODPathMenuItem::separator) {
      insertSeparator(count());
      continue;
    }
    QIcon icon;
    if (item.tag == ODPathMenuItem::pathItem)
      icon = item.representedPath.front() == '/' ? iconOfPath(item.representedPath) : cell_.defaultIcon();
    else if (item.tag == ODPathMenuItem::computer)
      icon = QFileIconProvider().icon(QFileIconProvider::Computer);
    addItem(icon, item.title, item.tag);
  }
  setCurrentIndex(cell_.selectedIndex());
  filling_ = false;
}

}  // namespace od
