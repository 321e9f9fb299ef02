// The base of every preferences pane: a controller whose view is built on first use and
// which the window calls through its hooks (moved in, about to leave, factory values,
// last values, backing scale change). Panes are made by class name from a registry, so
// the page tree's controller names find them. The panes of this window are built from
// their settings tables; a listed pane whose settings come later shows an empty view.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Controllers/Preferences/Rules/ODPreferencesPaneRules.h"

class QFormLayout;

namespace od {

class ODPreferencesDialog;
class ODTemporaryUserDefaults;
class ODFolderAccessController;

class ODPreferencesContainer : public QObject {
  Q_OBJECT

 public:
  using Factory = std::function<std::unique_ptr<ODPreferencesContainer>()>;
  /// A pane of the class, or null for a class nobody registered.
  static std::unique_ptr<ODPreferencesContainer> makeContainer(const std::string& className);
  static void registerContainerClass(const std::string& className, Factory factory);

  explicit ODPreferencesContainer(std::string className);
  ~ODPreferencesContainer() override;

  const std::string& className() const { return className_; }
  ODPreferencesDialog* parentDialog() const { return parent_; }
  void setParentDialog(ODPreferencesDialog* dialog) { parent_ = dialog; }
  /// The pane's view, built on first call; it builds without any store.
  QWidget* view();
  bool isViewLoaded() const { return !view_.isNull(); }

  // The hooks, in the order the window may call them.
  virtual void containerWillRemoveFromSuperContainer() {}
  virtual void containerDidMoveToSuperContainer() {}
  virtual void restoreToDefaults() {}
  virtual void restoreToLastValues() {}
  virtual void containerDidChangeBackingProperties() {}

  /// The parent window's stores (null without a parent window).
  ODTemporaryUserDefaults* standardUserDefaults() const;
  ODFolderAccessController* folderAccessController() const;

 protected:
  /// Builds the view's contents; the base leaves it empty.
  virtual void loadView(QWidget* view);

 private:
  std::string className_;
  ODPreferencesDialog* parent_ = nullptr;
  QPointer<QWidget> view_;
};

/// A pane built from its settings table: one control per setting, loaded from and
/// written back to the stores the table names.
class ODTablePreferencesContainer : public ODPreferencesContainer {
  Q_OBJECT

 public:
  explicit ODTablePreferencesContainer(const ODPaneDescription& description);

  void containerWillRemoveFromSuperContainer() override;
  void containerDidMoveToSuperContainer() override;
  void restoreToDefaults() override;
  void restoreToLastValues() override;

  const ODPaneValues& values() const { return values_; }
  /// The setter of a property (clamps as its setting says), the controls following.
  virtual void setValue(const std::string& property, const PropertyValue& value);
  ODPaneStores stores() const;

 protected:
  void loadView(QWidget* view) override;
  /// A button of the pane's table was pressed; the base does nothing.
  virtual void performAction(const std::string& identifier);
  /// After the controls show new values.
  virtual void controlsDidUpdate() {}
  QFormLayout* form() const { return form_; }
  QWidget* controlFor(const std::string& property) const;
  QWidget* actionButton(const std::string& identifier) const;
  void updateControls();

 private:
  void commitFields();
  /// One step of a number field's stepper from the value it holds (typed or stepped).
  void stepValue(const std::string& property, int direction);

  const ODPaneDescription& description_;
  ODPaneValues values_;
  QFormLayout* form_ = nullptr;
  std::map<std::string, QWidget*> controls_;
  std::map<std::string, QWidget*> rows_;  // what the form holds for a control (a field with its stepper)
  std::map<std::string, QWidget*> buttons_;
  bool updating_ = false;
};

/// Adds the panes whose views go beyond their settings tables (buttons with their own
/// work, lists and tables) to the registry's factories.
void addListAndActionPaneFactories(std::map<std::string, ODPreferencesContainer::Factory>& factories);

/// The display identifiers of the attached screens, the primary screen first.
std::vector<std::uint32_t> attachedScreenIdentifiers();

}  // namespace od
