// repairkit's window: "Repair" moves the program's preferences to the Trash, "Uninstall"
// the program and its supporting files too; the text view lists what was moved.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

#include "Maintenance/RepairKit/RepairKit.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {
namespace {

/// A modal alert with the buttons in their order, the first the default; the answer is
/// the index of the button pressed (the default when the alert is closed otherwise).
int showRepairKitAlert(QWidget* parent, const RepairKitAlert& a) {
  QMessageBox box(parent);
  box.setWindowTitle("repairkit");
  box.setText(QString::fromStdString(a.message));
  if (!a.informativeText.empty()) box.setInformativeText(QString::fromStdString(a.informativeText));
  std::vector<QPushButton*> buttons;
  for (const std::string& title : a.buttons)
    buttons.push_back(box.addButton(QString::fromStdString(title), QMessageBox::ActionRole));
  if (!buttons.empty()) {
    box.setDefaultButton(buttons.front());
    box.setEscapeButton(buttons.front());
  }
  box.exec();
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (box.clickedButton() == buttons[i]) return int(i);
  return 0;
}

bool programOnTheBus() {
  QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
  if (!bus) return false;
  for (const char* name : {kRepairKitCurrentIdentifier, kRepairKitIdentifier})
    if (bus->isServiceRegistered(QString::fromLatin1(name)).value()) return true;
  return false;
}

/// The program's delegate: it owns the window, whose outlets are the text view and the
/// two buttons.
class AppDelegate {
 public:
  AppDelegate() {
    window = std::make_unique<QMainWindow>();
    window->setWindowTitle("repairkit");
    auto* content = new QWidget(window.get());
    auto* column = new QVBoxLayout(content);
    informationTextView = new QPlainTextEdit(content);
    informationTextView->setReadOnly(true);
    informationTextView->setAccessibleName("Information");
    column->addWidget(informationTextView);
    auto* row = new QHBoxLayout;
    repair = new QPushButton("Repair", content);
    uninstall = new QPushButton("Uninstall", content);
    row->addStretch(1);
    row->addWidget(repair);
    row->addWidget(uninstall);
    column->addLayout(row);
    window->setCentralWidget(content);
    window->resize(560, 360);
    RepairKitHost host;
    host.alert = [this](const RepairKitAlert& a) { return showRepairKitAlert(window.get(), a); };
    host.programRunning = programOnTheBus;
    document = std::make_unique<Document>(std::move(host), RepairKitPlaces::fromEnvironment());
    QObject::connect(repair, &QPushButton::clicked, [this] { run(&Document::repair); });
    QObject::connect(uninstall, &QPushButton::clicked, [this] { run(&Document::uninstall); });
  }

  void applicationDidFinishLaunching() { window->show(); }

  std::unique_ptr<QMainWindow> window;
  QPlainTextEdit* informationTextView = nullptr;
  QPushButton* repair = nullptr;
  QPushButton* uninstall = nullptr;

 private:
  // Each action runs to its end before the window answers again.
  void run(void (Document::*action)()) {
    const QString busy = QObject::tr("Wait for the running task to end");
    for (QPushButton* button : {repair, uninstall}) od::validateWithReason(button, false, busy);
    (document.get()->*action)();
    informationTextView->setPlainText(QString::fromStdString(document->informationText()));
    for (QPushButton* button : {repair, uninstall}) od::validateWithReason(button, true, busy);
  }

  std::unique_ptr<Document> document;
};

}  // namespace
}  // namespace od

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  od::AppDelegate delegate;
  delegate.applicationDidFinishLaunching();
  return app.exec();
}
