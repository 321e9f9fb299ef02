// The import bar of a browser folder that is a camera (or a photo service's album): an
// Import button for the selected pictures, an Import All button for all of them and an
// options button. Each import first asks the download to start a new roll folder, then
// passes the command on to its target (the browser's container).
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QPushButton;

namespace od {

class ODImportController : public QWidget {
  Q_OBJECT

 public:
  using Action = std::function<void(ODImportController&)>;
  explicit ODImportController(QWidget* parent = nullptr);

  static QString nibName() { return QStringLiteral("ODImportView"); }

  bool importEnabled() const { return importEnabled_; }
  void setImportEnabled(bool enabled);
  bool importAllEnabled() const { return importAllEnabled_; }
  void setImportAllEnabled(bool enabled);
  bool optionsEnabled() const { return optionsEnabled_; }
  void setOptionsEnabled(bool enabled);
  bool optionsHidden() const { return optionsHidden_; }
  void setOptionsHidden(bool hidden);

  /// What Import, Import All and the options button send; an empty one sends nothing.
  const Action& importAction() const { return importAction_; }
  void setImportAction(Action action) { importAction_ = std::move(action); }
  const Action& importAllAction() const { return importAllAction_; }
  void setImportAllAction(Action action) { importAllAction_ = std::move(action); }
  void setOptionsAction(Action action) { optionsAction_ = std::move(action); }

  /// The buttons' commands.
  void import();
  void importAll();

  QPushButton* importButton() const { return importButton_; }
  QPushButton* importAllButton() const { return importAllButton_; }
  QPushButton* optionsButton() const { return optionsButton_; }

 private:
  bool importEnabled_ = false, importAllEnabled_ = false, optionsEnabled_ = true, optionsHidden_ = false;
  Action importAction_, importAllAction_, optionsAction_;
  QPointer<QPushButton> importButton_, importAllButton_, optionsButton_;
};

}  // namespace od
