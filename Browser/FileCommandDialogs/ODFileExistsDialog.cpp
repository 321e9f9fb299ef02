/*
 * Puts up one modal question about an output name that is already taken and turns the button
 * pressed into an integer code for the caller. The dialog lives on the stack: its click handlers
 * write the code into a local variable and close it, and the function goes on once the modal loop
 * ends. The name field feeds just the Rename button, whose enabled state follows each edit, and
 * its text reaches the caller for that one answer.
 */
#include "Browser/FileCommandDialogs/ODFileExistsDialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/FileCommands/ODMoveFoldersController.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {
namespace {

QString existsText(const char* english) { return QString::fromStdString(getLocalizedString(english)); }

}  // namespace

int runFileExistsDialog(const std::string& path, std::string* typedName) {
  const std::filesystem::path existing(path);
  // For "/out/trip/a.jpg" these are "a.jpg" and "/out/trip"; the message shows only "trip", while
  // the check of a typed name needs the full parent path.
  const std::string fileName = existing.filename().string(), parentPath = existing.parent_path().string();
  QDialog dialog;
  dialog.setWindowTitle(existsText("File Exists"));
  dialog.setWindowModality(Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(&dialog);
  auto* message = new QLabel(
      existsText("An item named \u201C%1\u201D already exists in \u201C%2\u201D.")
          .arg(QString::fromStdString(fileName), QString::fromStdString(existing.parent_path().filename().string())),
      &dialog);
  message->setWordWrap(true);
  layout->addWidget(message);
  auto* nameLabel = new QLabel(existsText("Save the file under the name:"), &dialog);
  auto* name = new QLineEdit(QString::fromStdString(fileName), &dialog);
  name->setObjectName(QStringLiteral("newName"));
  name->setAccessibleName(existsText("New name"));
  layout->addWidget(nameLabel);
  layout->addWidget(name);
  auto* all = new QCheckBox(existsText("Apply to all files"), &dialog);
  all->setObjectName(QStringLiteral("applyToAll"));
  layout->addWidget(all);

  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* rename = buttons->addButton(existsText("Rename"), QDialogButtonBox::AcceptRole);
  QPushButton* renameAll = buttons->addButton(existsText("Rename All Automatically"), QDialogButtonBox::ActionRole);
  QPushButton* replace = buttons->addButton(existsText("Replace"), QDialogButtonBox::DestructiveRole);
  QPushButton* skip = buttons->addButton(existsText("Skip"), QDialogButtonBox::ActionRole);
  QPushButton* stop = buttons->addButton(existsText("Stop"), QDialogButtonBox::RejectRole);
  const QString renameWhy = QObject::tr("Type a name no file in the folder has first");
  // The typed name is the file's own at first, so Rename waits for a free one; the safe
  // answer is the default: nothing is replaced and nothing is lost.
  validateWithReason(rename, false, renameWhy);
  skip->setDefault(true);
  layout->addWidget(buttons);
  // This runs on edits only, so the state Rename starts with has to be set separately beforehand.
  QObject::connect(name, &QLineEdit::textChanged, rename, [rename, parentPath, renameWhy](const QString& typed) {
    validateWithReason(rename, fileexists::renameEnabled(parentPath, typed.toStdString()), renameWhy);
  });

  // Escape or the window's close button runs none of the click handlers, so this starting value is
  // what they return.
  int answer = fileexists::kStop;
  // Capturing by reference is sound because the handlers can run only inside exec() below, while
  // these locals still exist.
  const auto answerWith = [&](int tag) {
    answer = fileexists::resultCode(tag, all->isChecked());
    dialog.done(answer);
  };
  QObject::connect(rename, &QPushButton::clicked, &dialog, [&] { answerWith(fileexists::kRenameTyped); });
  QObject::connect(renameAll, &QPushButton::clicked, &dialog, [&] { answerWith(fileexists::kRenameAll); });
  QObject::connect(replace, &QPushButton::clicked, &dialog, [&] { answerWith(fileexists::kReplace); });
  QObject::connect(skip, &QPushButton::clicked, &dialog, [&] { answerWith(fileexists::kSkip); });
  // Stop bypasses resultCode, so the checkbox has no influence on it.
  QObject::connect(stop, &QPushButton::clicked, &dialog, [&] {
    answer = fileexists::kStop;
    dialog.done(answer);
  });
  // The selection length is counted in UTF-16 units, as QLineEdit counts positions, and not in
  // bytes: the name part of "é.txt" is one unit but two bytes in UTF-8.
  name->setFocus();
  // The name without its extension is selected, ready to be typed over.
  name->setSelection(0, int(utf16Length(nameWithoutExtension(fileName))));
  dialog.exec();
  // The caller's string is left untouched for the other answers, and a null pointer is accepted.
  if (answer == fileexists::kRenameTyped && typedName) *typedName = name->text().toStdString();
  return answer;
}

}  // namespace od
