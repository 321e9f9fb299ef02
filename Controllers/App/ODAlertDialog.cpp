#include "Controllers/App/ODAlertDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

namespace od {

ODAlertDialog::ODAlertDialog(ODAlertRequest request, QObject* parent)
    // No window name: a name would keep the frame of one alert for the next, which
    // then shows a longer text cut off in the first one's size and place.
    : ODWindowController(QString(), parent), request_(std::move(request)) {
  if (request_.defaultButton.empty()) request_.defaultButton = "OK";
  returnCode_ = closeAnswer(request_);
}

bool ODAlertDialog::isDestructiveTitle(const std::string& title) {
  for (const char* word : {"Discard", "Delete", "Don't Save", "Don\u2019t Save"})
    if (title.starts_with(word)) return true;
  return false;
}

int ODAlertDialog::closeAnswer(ODAlertRequest& request) {
  // The asker's own answer for a question closed unanswered, unless it throws work away.
  if (const std::optional<int> asked = request.closedAnswer) {
    const std::string* title = *asked == kODAlertDefaultReturn     ? &request.defaultButton
                               : *asked == kODAlertAlternateReturn ? &request.alternateButton
                               : *asked == kODAlertOtherReturn     ? &request.otherButton
                                                                   : nullptr;
    if (title && !title->empty() && !isDestructiveTitle(*title)) return *asked;
  }
  // Closed by Escape or its title bar, a question answers its Cancel button wherever
  // that button stands (a "Cancel" default button is common: "Cancel" / "OK").
  if (request.defaultButton == "Cancel") return kODAlertDefaultReturn;
  if (request.alternateButton == "Cancel") return kODAlertAlternateReturn;
  if (request.otherButton == "Cancel") return kODAlertOtherReturn;
  const std::pair<const std::string*, int> buttons[] = {{&request.defaultButton, kODAlertDefaultReturn},
                                                        {&request.alternateButton, kODAlertAlternateReturn},
                                                        {&request.otherButton, kODAlertOtherReturn}};
  const bool destroys = std::any_of(std::begin(buttons), std::end(buttons),
                                    [](const auto& b) { return isDestructiveTitle(*b.first); });
  if (!destroys)
    return !request.otherButton.empty()       ? kODAlertOtherReturn
           : !request.alternateButton.empty() ? kODAlertAlternateReturn
                                              : kODAlertDefaultReturn;
  // A question that throws the user's work away is never answered so by no answer: it
  // gets a Cancel where a place is free, else no answer is its last button that keeps.
  if (request.alternateButton.empty()) {
    request.alternateButton = "Cancel";
    return kODAlertAlternateReturn;
  }
  if (request.otherButton.empty()) {
    request.otherButton = "Cancel";
    return kODAlertOtherReturn;
  }
  for (auto b = std::rbegin(buttons); b != std::rend(buttons); ++b)
    if (!isDestructiveTitle(*b->first)) return b->second;
  // Three buttons and each destroys something: the question cannot be left unanswered,
  // so Escape answers nothing but the default the user sees.
  return kODAlertDefaultReturn;
}

ODAlertDialog::~ODAlertDialog() {
  if (accessory_) {
    accessory_->hide();
    accessory_->setParent(accessoryParent_);
  }
}

void ODAlertDialog::tellUser(const std::string& message, const std::string& information) {
  ODAlertRequest request;
  request.message = message;
  request.informative = information;
  runAlert(request);
}

int ODAlertDialog::runAlert(const ODAlertRequest& request) {
  ODAlertDialog dialog(request);
  dialog.runModalForHostWindow(static_cast<QWidget*>(request.hostWindow));
  return dialog.returnCode();
}

void ODAlertDialog::clickButtonWithReturnCode(int code) {
  returnCode_ = code;
  okClick();
}

bool ODAlertDialog::buildWindow(QDialog* window) {
  window->setObjectName(QStringLiteral("ODAlertDialog"));
  window->setWindowTitle(QString::fromStdString(request_.title));
  auto* layout = new QVBoxLayout(window);
  auto* message = new QLabel(QString::fromStdString(request_.message), window);
  QFont bold = message->font();
  bold.setBold(true);
  message->setFont(bold);
  message->setWordWrap(true);
  layout->addWidget(message);
  if (!request_.informative.empty()) {
    auto* informative = new QLabel(QString::fromStdString(request_.informative), window);
    informative->setWordWrap(true);
    layout->addWidget(informative);
  }
  if (!request_.checkboxTitle.empty()) {
    auto* box = new QCheckBox(QString::fromStdString(request_.checkboxTitle), window);
    box->setObjectName(QStringLiteral("ODAlertCheckBox"));
    box->setChecked(request_.checked && *request_.checked);
    connect(box, &QCheckBox::toggled, this, [this](bool on) {
      if (request_.checked) *request_.checked = on;
    });
    layout->addWidget(box);
  }
  if (auto* accessory = static_cast<QWidget*>(request_.accessoryView)) {
    accessory_ = accessory;
    accessoryParent_ = accessory->parentWidget();
    layout->addWidget(accessory);
    accessory->show();
  }
  auto* buttons = new QHBoxLayout;
  auto addButton = [&](const std::string& title, int code) {
    if (title.empty()) return;
    auto* button = new QPushButton(QString::fromStdString(title), window);
    button->setDefault(code == kODAlertDefaultReturn);
    connect(button, &QPushButton::clicked, this, [this, code] { clickButtonWithReturnCode(code); });
    buttons->addWidget(button);
  };
  addButton(request_.otherButton, kODAlertOtherReturn);
  buttons->addStretch(1);
  addButton(request_.alternateButton, kODAlertAlternateReturn);
  addButton(request_.defaultButton, kODAlertDefaultReturn);
  layout->addLayout(buttons);
  return true;
}

}  // namespace od
