// The Qt answers of the application: the host services the core calls (alerts, the note
// alert, work for the main thread, progress windows, the screen), the interface services
// of the document model (questions, save and open panels, errors, other programs) and
// the windows of image documents. Installed once at launch, before the core starts.
#pragma once

#include <QFileDialog>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "Backend/Utils/Pasteboard/ODPasteboard.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"

namespace od {

/// Installs every Qt answer; needs the application object. The system clipboard
/// becomes the general pasteboard.
void installQtInterface();

/// The pasteboard of one drag and drop over its mime data (written for a drag, read on
/// a drop); the data must outlive it.
std::shared_ptr<ODPasteboard> newDragPasteboard(QMimeData* data);

/// The save panel's name filters, one per save format with a built writer
/// ("PNG (*.png)"), in the order of the formats.
QStringList savePanelNameFilters();
/// The save-format index of a filter of that list; 0 for another text.
int saveFormatIndexOfNameFilter(const QString& filter);
/// The chosen path with the format's extension added when it has none of them.
std::string pathWithFormatExtension(const std::string& path, int formatIndex);

/// The Save As panel. The name the user types gets the format's extension (of a typed
/// extension the build writes, else of the selected filter) before the panel accepts
/// it, so that the question whether to replace a file asks about the file the save
/// really writes. The question goes through the interface services' alert.
class ODSavePanel : public QFileDialog {
 public:
  explicit ODSavePanel(const ODSavePanelRequest& request);
  /// The file and format chosen; none until the panel accepted a name.
  const std::optional<ODSavePanelAnswer>& answer() const { return answer_; }
  void accept() override;

 private:
  std::optional<ODSavePanelAnswer> answer_;
};

}  // namespace od
