/*
 * Asks what to do about an output whose name is taken, and turns the button and the checkbox into
 * one number for the caller. freeName proposes a name, the dialog runs modally, and each button's
 * handler sets the answer and ends the dialog. The typed name is handed back only for a rename of
 * this one file.
 */
#include "Controllers/App/ODFileExistsDialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

#include "Backend/Utils/StringLists/Localization.h"

namespace od {
namespace {

QString existsText(const char* english) { return QString::fromStdString(getLocalizedString(english)); }

/// The name offered: the first free "name_3.ext", "name_4.ext", ... beside the item.
std::string freeName(const std::filesystem::path& existing) {
  // The split is at the last dot, and the number is added to whatever the stem is: "scan.tar.gz"
  // gives "scan.tar_3.gz", and "photo_3.jpg" gives "photo_3_3.jpg".
  const std::string stem = existing.stem().string(), extension = existing.extension().string();
  std::error_code ec;
  for (long n = 3; n < 100000; ++n) {
    const std::string name = stem + "_" + std::to_string(n) + extension;
    if (!std::filesystem::exists(existing.parent_path() / name, ec)) return name;
  }
  // With every number from 3 to 99999 taken, the field starts with the existing name.
  return existing.filename().string();
}

}  // namespace

int runFileExistsDialog(const std::string& path, std::string* typedName) {
  const std::filesystem::path existing(path);
  QDialog dialog;
  dialog.setWindowTitle(existsText("File Exists"));
  dialog.setWindowModality(Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(&dialog);
  // Both names go into one arg call, which fills the places in a single pass, so a file name that
  // itself contains "%2" stays intact.
  auto* message = new QLabel(
      existsText("An item named \u201C%1\u201D already exists in \u201C%2\u201D.")
          .arg(QString::fromStdString(existing.filename().string()),
               QString::fromStdString(existing.parent_path().filename().string())),
      &dialog);
  message->setWordWrap(true);
  layout->addWidget(message);
  auto* nameLabel = new QLabel(existsText("Save the file under the name:"), &dialog);
  auto* name = new QLineEdit(QString::fromStdString(freeName(existing)), &dialog);
  name->setObjectName(QStringLiteral("newName"));
  layout->addWidget(nameLabel);
  layout->addWidget(name);
  auto* all = new QCheckBox(existsText("Apply to all files"), &dialog);
  all->setObjectName(QStringLiteral("applyToAll"));
  layout->addWidget(all);
  // With "all", a rename gives every file a free numbered name: the typed one is not used.
  QObject::connect(all, &QCheckBox::toggled, name, [name, nameLabel](bool on) {
    name->setEnabled(!on);
    nameLabel->setEnabled(!on);
  });

  // The roles only arrange the buttons; the answers come from the clicked handlers below.
  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* rename = buttons->addButton(existsText("Rename"), QDialogButtonBox::AcceptRole);
  QPushButton* replace = buttons->addButton(existsText("Replace"), QDialogButtonBox::DestructiveRole);
  QPushButton* skip = buttons->addButton(existsText("Skip"), QDialogButtonBox::ActionRole);
  QPushButton* stop = buttons->addButton(existsText("Stop"), QDialogButtonBox::RejectRole);
  // The safe answer is the default: nothing is replaced and nothing is lost.
  rename->setDefault(true);
  layout->addWidget(buttons);

  // Stays 2 when the window is closed or Escape is pressed, since no handler runs then. The result
  // of exec is not used for that reason.
  int answer = 2;
  const auto answerWith = [&](int one, int forAll) {
    answer = all->isChecked() ? forAll : one;
    dialog.done(answer);
  };
  // The first number is for this file, the second for all: Rename with the box checked answers 11,
  // without it 10.
  QObject::connect(rename, &QPushButton::clicked, &dialog, [&] { answerWith(10, 11); });
  QObject::connect(replace, &QPushButton::clicked, &dialog, [&] { answerWith(3, 4); });
  QObject::connect(skip, &QPushButton::clicked, &dialog, [&] { answerWith(1, 5); });
  QObject::connect(stop, &QPushButton::clicked, &dialog, [&] {
    answer = 2;
    dialog.done(2);
  });
  name->selectAll();
  name->setFocus();
  dialog.exec();
  if (answer == 10 && typedName) *typedName = name->text().toStdString();
  return answer;
}

}  // namespace od
