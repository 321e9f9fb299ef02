// Walks menus (and pop-ups' entries) as the user opens them and finds each item that is
// disabled without saying why: its tooltip, status line and description (what assistive tools read) must carry
// the reason.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QString>
#include <QWidgetAction>
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <iostream>
#include <string>
#include <vector>

namespace od::test {

struct MenuWalk {
  std::size_t items = 0;
  std::size_t disabled = 0;
  /// "File > Revert" of each item disabled with no reason (or a reason not shown alike
  /// in the tooltip, the status line and the description).
  std::vector<std::string> withoutReason;
  /// "File > Rename" of every item met, enabled or not, in the order met.
  std::vector<std::string> labels;
};

/// Every item of the menu and its submenus; each menu is told it is about to show first,
/// so that its items are validated as when it opens.
inline void walkMenu(QMenu* menu, const QString& path, MenuWalk& walk) {
  emit menu->aboutToShow();
  for (QAction* item : menu->actions()) {
    if (item->isSeparator() || !item->isVisible()) continue;
    const QString label = path + QStringLiteral(" > ") + item->text();
    ++walk.items;
    walk.labels.push_back(label.toStdString());
    if (!item->isEnabled()) {
      ++walk.disabled;
      const QString why = item->toolTip();
      // An item without a tooltip of its own answers its text as tooltip.
      if (why.isEmpty() || why == item->text() || item->statusTip() != why || item->whatsThis() != why)
        walk.withoutReason.push_back(label.toStdString());
      // The items of a disabled submenu cannot be reached: the submenu's reason serves.
      if (item->menu()) continue;
    }
    if (item->menu()) walkMenu(item->menu(), label, walk);
    // A row of controls shown as an item (a rating's stars): each control is an item,
    // and a disabled one says why in its description and its tooltip.
    if (auto* row = qobject_cast<QWidgetAction*>(item); row && row->defaultWidget())
      for (QAbstractButton* control : row->defaultWidget()->findChildren<QAbstractButton*>()) {
        ++walk.items;
        if (control->isEnabled()) continue;
        ++walk.disabled;
        const QString why = control->accessibleDescription();
        if (why.isEmpty() || !control->toolTip().contains(why))
          walk.withoutReason.push_back((path + QStringLiteral(" > ") + control->accessibleName()).toStdString());
      }
  }
}

/// Every entry of the pop-up's list, separators aside: a disabled one says why in its
/// tooltip and in its description alike (validateWithReason on the entry), not merely its
/// text.
inline void walkComboBox(QComboBox* combo, const QString& path, MenuWalk& walk) {
  const QAbstractItemModel* model = combo->model();
  for (int row = 0; model && row < combo->count(); ++row) {
    const QModelIndex entry = model->index(row, combo->modelColumn(), combo->rootModelIndex());
    if (entry.data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator")) continue;
    ++walk.items;
    if (entry.flags() & Qt::ItemIsEnabled) continue;
    ++walk.disabled;
    const QString text = combo->itemText(row);
    const QString why = entry.data(Qt::ToolTipRole).toString();
    if (why.isEmpty() || why == text || entry.data(Qt::AccessibleDescriptionRole).toString() != why)
      walk.withoutReason.push_back((path + QStringLiteral(" > ") + text).toStdString());
  }
}

/// Every control of the toolbar (each segment of a segmented control is one): a disabled
/// one says why in what assistive tools read as its description (its own, or its
/// tooltip) and in its tooltip, and not merely its name.
inline void walkToolbar(QToolBar* bar, const QString& path, MenuWalk& walk) {
  for (QAction* item : bar->actions()) {
    QWidget* view = bar->widgetForAction(item);
    if (item->isSeparator() || !view) continue;
    std::vector<QWidget*> controls;
    // A field is one control (its clear button is part of it); a segmented control's
    // segments are each one.
    if (qobject_cast<QAbstractButton*>(view) || qobject_cast<QLineEdit*>(view) ||
        view->findChildren<QAbstractButton*>().isEmpty())
      controls.push_back(view);
    else
      for (QAbstractButton* segment : view->findChildren<QAbstractButton*>()) controls.push_back(segment);
    for (QWidget* control : controls) {
      ++walk.items;
      const auto* button = qobject_cast<QAbstractButton*>(control);
      const QString name = !control->accessibleName().isEmpty() ? control->accessibleName()
                           : button                            ? button->text()
                                                               : item->text();
      walk.labels.push_back((path + QStringLiteral(" > ") + name).toStdString());
      if (control->isEnabled()) continue;
      ++walk.disabled;
      const QString why = !control->accessibleDescription().isEmpty() ? control->accessibleDescription() : control->toolTip();
      if (why.isEmpty() || why == name || (button && why == button->text()) || !control->toolTip().contains(why))
        walk.withoutReason.push_back((path + QStringLiteral(" > ") + item->text() + QStringLiteral(" > ") + name).toStdString());
    }
  }
}

/// Every control the window shows (a button, a field, a pop-up button and its entries, a
/// slider, a list): a disabled one says why in its description and its tooltip. A control disabled with its
/// container is judged by the container's reason; the parts of a compound control (a spin
/// box's field, a list's header, a scroll bar) are not controls of their own.
inline void walkControls(QWidget* root, const QString& path, MenuWalk& walk) {
  const auto isControl = [](QWidget* w) {
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) ||
           qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractItemView*>(w) ||
           (qobject_cast<QAbstractSlider*>(w) && !qobject_cast<QScrollBar*>(w));
  };
  for (QWidget* control : root->findChildren<QWidget*>()) {
    if (!isControl(control) || !control->isVisibleTo(root)) continue;
    bool part = false;
    for (QWidget* up = control->parentWidget(); up && up != root && !part; up = up->parentWidget())
      part = qobject_cast<QAbstractSpinBox*>(up) || qobject_cast<QComboBox*>(up) || qobject_cast<QAbstractItemView*>(up);
    if (part) continue;
    ++walk.items;
    // A pop-up's entries are items too, each disabled one with its reason.
    if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->isEnabled())
      walkComboBox(combo, path + QStringLiteral(" > ") + (combo->accessibleName().isEmpty() ? combo->currentText()
                                                                                            : combo->accessibleName()),
                   walk);
    if (control->isEnabled()) continue;
    ++walk.disabled;
    QWidget* disabled = control;
    while (disabled != root && !disabled->testAttribute(Qt::WA_ForceDisabled) && disabled->parentWidget())
      disabled = disabled->parentWidget();
    const auto* button = qobject_cast<QAbstractButton*>(control);
    const QString name = !control->accessibleName().isEmpty() ? control->accessibleName()
                         : button && !button->text().isEmpty() ? button->text()
                                                               : QString::fromLatin1(control->metaObject()->className());
    const QString why = disabled->accessibleDescription();
    if (why.isEmpty() || !disabled->toolTip().contains(why))
      walk.withoutReason.push_back((path + QStringLiteral(" > ") + name).toStdString());
  }
}

inline MenuWalk walkMenuBar(QMenuBar* bar) {
  MenuWalk walk;
  for (QAction* top : bar->actions())
    if (QMenu* menu = top->menu()) walkMenu(menu, menu->title().remove(QLatin1Char('&')), walk);
  return walk;
}

/// Each source file of the program with the extension (".cpp", ".h"), by its path under
/// the checkout, with its text: the build trees, the tests and the benchmarks left out.
inline void forEachProgramSource(const std::filesystem::path& root, const std::string& extension,
                                 const std::function<void(const std::string& relative, const std::string& text)>& read) {
  for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator();
       ++it) {
    const std::string relative = std::filesystem::relative(it->path(), root).generic_string();
    if (it->is_directory()) {
      const std::string name = it->path().filename().string();
      if (name.rfind("build", 0) == 0 || name.front() == '.' || relative == "tests" || relative == "bench" ||
          relative == "fuzz")
        it.disable_recursion_pending();
      continue;
    }
    if (it->path().extension() != extension || relative.ends_with("_test.cpp")) continue;
    std::ifstream in(it->path());
    std::stringstream text;
    text << in.rdbuf();
    read(relative, text.str());
  }
}

/// Fails naming each item of the walk disabled without a reason, and when the state was to
/// leave some item disabled (someDisabled) and none is; prints the walk's counts.
inline void expectEveryReason(const std::string& state, const MenuWalk& walk, bool someDisabled = true) {
  std::cout << state << ": " << walk.items << " items, " << walk.disabled << " disabled, " << walk.withoutReason.size()
            << " without a reason\n";
  for (const std::string& item : walk.withoutReason) ADD_FAILURE() << state << ": " << item << " is disabled without a reason";
  if (someDisabled) {
    EXPECT_GT(walk.disabled, 0u) << state;
  }
}

}  // namespace od::test
