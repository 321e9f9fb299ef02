// The save panel at the end of a multi-page scan, with its accessory: whether the file
// opens once it is saved ("ScanlinkMultipageOpenAfterSaving").
#pragma once

#include <QCheckBox>
#include <QFileDialog>
#include <QWidget>
#include <optional>
#include <string>

#include "Acquisition/ScanlinkController.h"

namespace od {

class ODSaveMultipageFromScannerAccessoryViewController : public QWidget {
  Q_OBJECT

 public:
  explicit ODSaveMultipageFromScannerAccessoryViewController(QWidget* parent = nullptr);
  QCheckBox* openAfterSaving() const { return open_; }

 private:
  QCheckBox* open_ = nullptr;
};

/// Runs the panel for the request; the chosen path, none when cancelled.
std::optional<std::string> runScanSavePanel(const ScanSaveRequest& request);
/// Installs the panel as the scan controller's save hooks.
void installScanSavePanel();

}  // namespace od
