// A pop-up that shows a folder (or file) path as a menu: the item itself, then each
// enclosing folder up to the root, each with its icon; optionally the computer, a
// "Choose…" item that opens a folder chooser and a "<None>" item that clears the path.
// Choosing an enclosing folder or a folder in the chooser changes the path and tells the
// delegate. The cell holds the path, the switches and the menu; the pop-up shows it.
//
// Folders that no longer exist or cannot be reached are left out: the menu starts at the
// deepest folder of the path that exists, and the chooser opens there. Hidden folders
// (unless asked for) cut the list: neither they nor anything above them is listed. A
// very deep path lists its deepest kMaxPathItems folders.
#pragma once

#include <QComboBox>
#include <QIcon>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QFileDialog;

namespace od {

class ODPathPopUp;

struct ODPathMenuItem {
  enum Tag { computer = 0, pathItem = 1, choose = 2, none = 3, separator = -1 };
  int tag = separator;
  QString title;
  /// The path an item of tag 1 stands for.
  std::string representedPath;
};

class ODPathPopUpCell {
 public:
  static constexpr std::size_t kMaxPathItems = 256;
  using DidChangePath = std::function<void(ODPathPopUpCell*, const std::optional<std::string>&)>;
  using WillShowOpenPanel = std::function<void(ODPathPopUpCell*, QFileDialog*, std::vector<std::string>*)>;

  explicit ODPathPopUpCell(std::function<void()> menuChanged = {});
  const std::optional<std::string>& path() const { return path_; }
  /// Stores the path and rebuilds the menu, only when it differs (no path differs from
  /// any string).
  void setPath(const std::optional<std::string>& path);
  /// Sets the path and tells the delegate.
  void setPathAndNotify(const std::optional<std::string>& path);
  bool showChooseMenuItem() const { return showChoose_; }
  void setShowChooseMenuItem(bool show) { setSwitch(showChoose_, show); }
  bool showRootMenuItem() const { return showRoot_; }
  void setShowRootMenuItem(bool show) { setSwitch(showRoot_, show); }
  bool showPathComponentsMenuItems() const { return !hidePathComponents_; }
  void setShowPathComponentsMenuItems(bool show) { setSwitch(hidePathComponents_, !show); }
  bool showHiddenPathComponentsItems() const { return showHidden_; }
  void setShowHiddenPathComponentsItems(bool show) { setSwitch(showHidden_, show); }
  bool showNoneMenuItem() const { return showNone_; }
  void setShowNoneMenuItem(bool show) { setSwitch(showNone_, show); }
  /// The icon of a path that is not absolute.
  void setDefaultIcon(const QIcon& icon);
  QIcon defaultIcon() const { return icon_; }
  DidChangePath didChangePath;
  WillShowOpenPanel willShowOpenPanel;

  /// The computer's name.
  static QString machineName();
  /// The items of the path from the item up to the root (see above), then the computer.
  std::vector<ODPathMenuItem> pathMenuItems() const;
  /// The whole menu and the index of its selected item (-1: none).
  const std::vector<ODPathMenuItem>& menuItems() const { return items_; }
  int selectedIndex() const { return selected_; }
  /// How many times the menu has been rebuilt.
  int menuBuilds() const { return builds_; }
  void updateMenu();
  /// A chosen item, by its tag.
  void menuItemDidChange(const ODPathMenuItem& item, QWidget* parentForChooser);
  /// The folder the chooser starts in: the deepest existing folder of the path (the
  /// enclosing one of a file), or none.
  std::string chooserStartFolder() const;
  /// What runs the chooser: it answers the chosen folder or nothing when cancelled
  /// (a folder dialog unless replaced, as tests do).
  std::function<std::optional<std::string>(QFileDialog*)> runChooser;
  void showChooseFolderDialog(QWidget* parent);

 private:
  void setSwitch(bool& field, bool value);
  std::optional<std::string> path_;
  QIcon icon_;
  bool showChoose_ = false, showRoot_ = false, hidePathComponents_ = false, showHidden_ = false, showNone_ = false;
  std::vector<ODPathMenuItem> items_;
  int selected_ = -1;
  int builds_ = 0;
  std::function<void()> menuChanged_;
};

/// The path pop-up: a QComboBox showing its cell's menu with icons.
class ODPathPopUp : public QComboBox {
  Q_OBJECT
 public:
  explicit ODPathPopUp(QWidget* parent = nullptr);
  ~ODPathPopUp() override;
  ODPathPopUpCell* popupCell() { return &cell_; }
  std::optional<std::string> path() const { return cell_.path(); }
  void setPath(const std::optional<std::string>& path) { cell_.setPath(path); }

 private:
  void showMenu();
  ODPathPopUpCell cell_;
  bool filling_ = false;
};

}  // namespace od
