// The widget of a browser item view: a scroll area whose viewport paints only the cells
// that meet the visible part of a grid of items, each drawn by one icon cell. Clicks
// select (Ctrl adds or removes one item, Shift extends), the tooltips of the indicator
// icons answer the viewport's tooltip events, and the selection change is announced
// once per change. Focus is the responder state the delegate hears of; the context menu
// is the delegate's, validated by the view.
#pragma once

#include <QAbstractScrollArea>
#include <QMenu>
#include <QStackedWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Browser/Controllers/ODBrowserContainer.h"
#include "Browser/Views/ODBrowserCell.h"
#include "Browser/Views/ODBrowserViewCore.h"
#include "Browser/Views/ODBrowserViewFileCommands.h"
#include "Extensions/GraphicsCore/ODColorExtensions.h"

namespace od {

class ODBrowserViewDragDrop;
class ODTitleEditorView;

/// Makes the item views readable by assistive tools: each view a list of its shown
/// items, in the order shown (once per process).
void installBrowserViewAccessibility();

class ODBrowserView : public QAbstractScrollArea, public ODBrowserItemView, public ODBrowserViewCore {
 public:
  /// The view shows the source's items; stack, when given, is the stack it is shown in.
  ODBrowserView(std::string name, ODColorRef (*background)(), QStackedWidget* stack = nullptr);
  ~ODBrowserView() override;

  // ODBrowserItemView
  void reloadData() override;
  void setViewVisible(bool visible) override;
  std::string previewQueueIdentifier() const override { return identifier(); }
  long numberOfItems() const override { return long(ODBrowserViewCore::numberOfItems()); }
  std::vector<ODItem::Ptr> selectedItems() const override { return selectedItemsInOrder(); }
  void selectItemAlone(const ODItem::Ptr& item) override;
  ODItem::Ptr shownRootItem() const override { return rootItem(); }
  long firstSelectedIndex() const override { return long(firstSelectedItem()); }
  std::string selectionVerboseText() const override { return selectedItemsVerbose(); }
  bool performItemCommand(Command command, const std::string& path) override;
  void denyAutoScroll() override { setAutoScrollDenied(true); }
  void allowAutoScroll() override { setAutoScrollDenied(false); }

  /// The item images' size in points (the cell's frame follows from it).
  void setIconSize(QSizeF size);
  QSizeF getIconSize() override { return preferredIconSize_; }
  double backingScaleFactor() const override;
  /// The frame of an item in the logical (unscrolled) grid.
  virtual QRectF rectForItemWithIndex(std::int64_t index) const;
  /// The information lines the item's cell shows beside its name, as drawn (assistive
  /// tools read them); empty for cells that show none.
  virtual QString shownInfoTextAtIndex(std::int64_t) { return {}; }
  /// The item index at a viewport point; kODBrowserNotFound over empty space.
  virtual std::int64_t indexAtViewportPoint(QPoint p) const;
  /// Click semantics; answers whether the selection changed.
  virtual bool selectItemAtIndex(std::int64_t index, bool command, bool shift);
  void invalidateItemWithIndex(std::int64_t index) override;
  void setNeedsDisplay() override;
  /// The item at a point of the logical (unscrolled) grid.
  ODItem::Ptr itemAtLocation(QPointF p) const override;
  void selectItem(const ODItem::Ptr& item, bool extend) override;
  void deselectAll() override;
  /// Requests the previews of the rows the viewport shows.
  void validateVisiblePreviewImages() override;
  void validateFrameSize() override;
  void notifySelectionDidChange() override;
  /// The dialogs naming a new folder for the selection and a folder's new name come from
  /// the dialogs' library above the views; without them the two commands do nothing.
  using FolderDialogRunner = std::function<void(ODBrowserView&)>;
  static void setFolderDialogRunners(FolderDialogRunner newFolderWithSelection, FolderDialogRunner renameFolder);
  static void runNewFolderWithSelection(ODBrowserView& view);
  static void runRenameFolder(ODBrowserView& view);
  /// The entries as a menu; each chosen entry runs performMenuAction.
  static void fillMenu(QMenu& menu, const ODBrowserMenu& entries, const std::function<void(const ODBrowserMenuEntry&)>& run);
  /// The window's own context menu: the view selects the item under the pointer, then
  /// the filler builds the menu (in place of the delegate's entries).
  void setContextMenuFiller(std::function<void(QMenu&)> filler);
  /// Called once per selection change.
  void setSelectionDidChangeHandler(std::function<void()> handler) { selectionChanged_ = std::move(handler); }
  ODIconCell& cell() { return cell_; }
  /// Drag and drop, copy and paste of the view.
  ODBrowserViewDragDrop& dragDrop() { return *dragDrop_; }
  /// The commands on the selection and the shown folder.
  ODBrowserViewFileCommands& fileCommands() { return fileCommands_; }

  // ---- Name editing ------------------------------------------------------------------
  // One edit at a time: a field editor over the item's title; committing renames the
  // file (and an XMP sidecar of the same base name first) through undoable actions.
  /// The edited item's index; kODBrowserNotFound while no edit is in progress.
  std::int64_t editingItemIndex() const { return editingItemIndex_; }
  bool startNameEditingForItem(const ODItem::Ptr& item);
  /// No for no item, an edit in progress or an item that cannot be renamed.
  bool startNameEditingForItemAtIndex(std::int64_t index);
  /// Commits: renames when the text is a usable name, then ends the edit.
  void stopNameEditing() override;
  /// Ends the edit without renaming.
  void cancelNameEditing();
  /// The editor, made on first use; shown only while an edit is in progress.
  ODTitleEditorView* currentEditor();
  /// Makes a new folder in the shown folder, selects it and starts editing its name;
  /// answers its path, or none when no folder was made.
  std::optional<std::string> makeNewFolder();

 protected:
  const std::function<void()>& selectionDidChangeHandler() const { return selectionChanged_; }
  /// Where the editor lies over the item's title, in the logical grid.
  virtual QRectF editTitleRectForItemWithIndex(std::int64_t index);
  virtual Qt::Alignment editTitleAlignment() const { return Qt::AlignHCenter; }
  virtual QFont editTitleFont() { return cell_.titleFont(); }
  /// The logical size of everything the view shows (at least the viewport's).
  double documentHeight() const;
  /// Sets the editor up over the edited item; whether it took the focus.
  bool continueNameEditingForItem(const ODItem::Ptr& item);
  /// Fits the editor to the edited item again after the view's size changed.
  void refitNameEditor();
  void scrollContentsBy(int dx, int dy) override;
  virtual void updateScrollBars();
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QSizeF cellSize();
  int columns();
  bool editorCommand(int command);
  /// The editor's frame for a title rectangle, in viewport coordinates.
  QRectF editorFrameForTitleRect(const QRectF& title) const;
  /// The rows of the logical grid that meet a band of it.
  std::pair<std::int64_t, std::int64_t> itemRangeInBand(double top, double bottom);

  std::string name_;
  ODColorRef (*background_)();
  QStackedWidget* stack_;
  QSizeF preferredIconSize_{128, 128};
  ODIconCell cell_;
  std::int64_t anchor_ = kODBrowserNotFound;
  std::function<void()> selectionChanged_;
  std::function<void(QMenu&)> contextMenuFiller_;
  std::unique_ptr<ODBrowserViewDragDrop> dragDrop_;
  std::int64_t editingItemIndex_ = kODBrowserNotFound;
  ODTitleEditorView* editor_ = nullptr;
  ODBrowserViewFileCommands fileCommands_{*this};
};

}  // namespace od
