// The toolbar's convert pull-down in Qt: a button titled with the chosen batch,
// destination and format whose menu shows the quick conversion's destination-and-format
// menu as it stands (ODBrowserQuickConvert), rebuilding the batch items each time it
// opens.
#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QMenu;
class QToolButton;

namespace od {

class ODBrowserContainer;
class ODBrowserQuickConvert;

class ODBrowserConvertPullDown : public QObject {
  Q_OBJECT

 public:
  ODBrowserConvertPullDown(ODBrowserContainer& container, QObject* parent);
  ~ODBrowserConvertPullDown() override;

  ODBrowserQuickConvert& model() { return *model_; }
  /// The toolbar's button shows the menu and the title (null: the item was removed).
  void setButton(QToolButton* button);
  QMenu* menu() const { return menu_; }
  /// Fills the menu from the model and retitles the button.
  void refresh();

 private:
  std::shared_ptr<ODBrowserQuickConvert> model_;
  QMenu* menu_ = nullptr;
  QPointer<QToolButton> button_;
};

}  // namespace od
