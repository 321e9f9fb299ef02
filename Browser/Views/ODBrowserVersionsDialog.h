// View > Show Versions: the versions the program keeps of the one selected file (the
// copies of the version store, oldest first), listed with their dates; a chosen version
// opens as a document. A file without versions says so.
#pragma once

#include <QDialog>

#include <memory>
#include <vector>

#include "Browser/FileSystemModel/BaseModel/ODFileItem.h"

class QListWidget;

namespace od {

class ODBrowserVersionsDialog : public QDialog {
  Q_OBJECT

 public:
  ODBrowserVersionsDialog(const std::string& originalPath, std::vector<std::shared_ptr<ODFileItem>> versions,
                          QWidget* parent = nullptr);
  QListWidget* versionsList() const { return list_; }
  /// Opens the chosen versions as documents.
  void openChosen();

 private:
  std::vector<std::shared_ptr<ODFileItem>> versions_;
  QListWidget* list_ = nullptr;
};

/// The command for the selection: nothing unless one item is selected.
void showVersionsOfSelection(const std::vector<ODItem::Ptr>& selection, QWidget* window);

}  // namespace od
