// The toolbox: the floating palette from which the user picks the current tool of the
// image shown in the main window and its foreground and background colours. Its tool
// buttons come from the tools table in the resources ("ToolsTable.plist": an array
// "cells" of entries with "tag", "image", "alternateImage", "hotKey" and, for a group,
// "cells"); the buttons and the colour switcher follow the image's current tool and tool
// colours and write a choice back. It also answers the hot-key table with which the image
// window selects a tool from the keyboard.
#pragma once

#include <QPointer>
#include <QToolButton>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Platform/Foundation/PropertyValue.h"
#include "Views/Kit/ODColorSwitcherView.h"
#include "Views/Kit/ODToolMatrix.h"
#include "Views/Kit/ODToolsPanel.h"
#include "Views/Palettes/ODPalette.h"
#include "Views/Palettes/ODPopUpCells.h"

class QPushButton;
class QToolButton;

namespace od {

/// The entries of a tools table; entries without a tool number, or (single tools)
/// without an image, are left out, as is anything of another shape. Reasons for the
/// left-out entries are added to problems when given.
std::vector<ODToolEntry> toolEntriesFromPropertyList(const PropertyValue& table, std::vector<std::string>* problems);

class ODToolboxPalette : public ODPalette {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "ODToolboxPalette";
  static ODToolboxPalette* sharedInstance() { return ODPalette::sharedInstance<ODToolboxPalette>(); }
  static ODToolboxPalette* sharedInstanceIfExists() { return ODPalette::sharedInstanceIfExists<ODToolboxPalette>(); }

  /// The tools table of the resources, read once; none without the resource.
  static const std::optional<std::vector<ODToolEntry>>& dictionaryForToolsMatrix();
  /// Hot key (upper case) → tool number: sub-tools give theirs, a group's own is never
  /// read, a later entry replaces an earlier one of the same key.
  static std::map<std::string, int> hotKeysForToolsFromDictionary(const std::vector<ODToolEntry>& entries);
  static const std::map<std::string, int>& hotKeysForTools();

  ODToolboxPalette();
  ~ODToolboxPalette() override;

  ODToolMatrix* toolsMatrix() const { return toolsMatrix_; }
  ODColorSwitcherView* colorSwitcherView() const { return colorSwitcherView_; }
  void fillToolMatrixFromDictionary(const std::vector<ODToolEntry>& entries);

  std::shared_ptr<ODImageDocumentDataBridge> documentData() const { return documentData_.lock(); }
  /// Binds the buttons and colours to the image's current tool and tool colours.
  void setDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data);
  /// Shows the palette and keeps it on its screen.
  void show();
  void prepareToTerminate() override;
  /// The double click on the button at (row, column): opens the settings of the image's
  /// current tool beside it (to the left of a left-column button, else to the right).
  void showPopupSettings(int row, int column);
  /// What the rectangle selection tool's double click runs: the selection options
  /// dialog, which lives above the palettes and is set by the image windows' layer.
  using SelectionOptionsRunner = std::function<void(const std::shared_ptr<ODImageDocumentDataBridge>&)>;
  static void setSelectionOptionsRunner(SelectionOptionsRunner runner);
  /// What the slice tool's double click does: the window of the image shows its slices.
  static void setSlicePaletteRunner(SelectionOptionsRunner runner);
  /// What the transparency tool's double click runs for the front image.
  static void setTransparencySettingsRunner(SelectionOptionsRunner runner);

  /// The pattern well: the image's tool pattern in its tool colours; a click opens the
  /// pattern pop-up beside it.
  QToolButton* patternButton() const { return patternButton_; }
  /// The button's picture: none without document data.
  QImage patternButtonImage() const;
  void showPattern();
  /// The tool size (line widths 1 to 8 as tags), the paint mode and the selection format.
  ODPopUpLineCell* popUpLine() const { return popUpLine_; }
  ODPopUpModeCell* popUpMode() const { return popUpMode_; }
  ODPopUpSelectionModeCell* popUpSelectionMode() const { return popUpSelectionMode_; }
  /// The preference record's selection format kind.
  std::int64_t selectionFormatKind() const;
  /// Stores the kind; the edit item's kind opens the user-defined ratios pop-up instead
  /// and keeps the stored kind.
  void setSelectionFormatKind(std::int64_t kind);
  /// Retitles the four user-defined format items with their ratios.
  void updateSelectionMenu();
  /// With "ODToolboxFollowMainWindow" on, puts the toolbox's top-left corner at the point
  /// (screen coordinates, y upward), or 2 points inside the screens' right edge when it
  /// would leave them.
  void setToolboxTopLeft(CGPoint p);

 protected:
  /// Every move keeps the title strip reachable on the panel's screen.
  void moveEvent(QMoveEvent* event) override;

 private:
  void constrainWindowFrameToScreenVisibleFrame();
  void bindDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data);
  void unbindDocumentData();
  void showColorPanelForColor(const QColor& colour);
  /// A swatch's click (its rectangle in the switcher, y upward): the colour table for an
  /// image of up to 8 bits per pixel, else the colour panel with the swatch's colour.
  void showColorPanelForView(const QColor& colour, CGRect swatch);
  void buildPopUpButtons(int top);
  void refreshControls();
  /// Screen rectangle (y upward) of a control of the toolbox.
  CGRect screenRectOf(const QWidget* control) const;

  QPointer<ODToolMatrix> toolsMatrix_;
  QPointer<ODColorSwitcherView> colorSwitcherView_;
  QPointer<ODToolsContentView> content_;
  QPointer<QPushButton> closeButton_;
  QPointer<QToolButton> patternButton_;
  QPointer<ODPopUpLineCell> popUpLine_;
  QPointer<ODPopUpModeCell> popUpMode_;
  QPointer<ODPopUpSelectionModeCell> popUpSelectionMode_;
  std::uint64_t preferencesToken_ = 0;
  std::weak_ptr<ODImageDocumentDataBridge> documentData_;
  std::vector<ODImageDocumentDataBridge::Token> tokens_;
  bool updating_ = false;
};

}  // namespace od
