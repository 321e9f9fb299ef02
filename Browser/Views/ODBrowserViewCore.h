// What every browser item view knows apart from geometry and drawing: its identity, the
// data source it shows and the delegate it reports to, the items and their selection,
// the drop-target highlight, the tooltips of its cells' indicators and which commands
// are available. The selection lives in the items' own flags; every query reads them in
// data-source order. The widgets derive from this and add layout and painting.
#pragma once

#include <QPointF>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Browser/FileSystemModel/DataSource/ODItemDataSource.h"
#include "Browser/Views/ODBrowserCell.h"
#include "Browser/Views/ODBrowserViewRules.h"

namespace od {

class ODBrowserViewCore;

/// Posted (sender: the ODBrowserViewCore) each time a view's selection changes.
inline constexpr const char* kODBrowserViewSelectionDidChangeNotification =
    "ODBrowserViewSelectionDidChangeNotification";

/// One entry of an item view's context menu: a command by its action name and tag, a
/// separator, or a submenu. The view fills in enabled (and the move folders' titles)
/// before the menu shows.
struct ODBrowserMenuEntry {
  std::string action;
  std::string title;
  std::int64_t tag = 0;
  bool separator = false;
  bool hidden = false;
  bool enabled = true;
  std::vector<ODBrowserMenuEntry> submenu = {};
  /// For a disabled entry, which state of the selection or the clipboard enables it.
  std::string why = {};
};
using ODBrowserMenu = std::vector<ODBrowserMenuEntry>;

/// The controller a browser view reports to. Held weakly: a controller that goes away
/// leaves the view without a delegate, never with a dangling one.
class ODBrowserViewDelegate {
 public:
  virtual ~ODBrowserViewDelegate() = default;
  virtual void browserViewIsChangingResponderState(ODBrowserViewCore&, bool) {}
  /// The delegate's drop-area index of the path; kODBrowserNotFound when not there.
  virtual std::int64_t browserViewIndexForPath(ODBrowserViewCore&, const std::string&) { return kODBrowserNotFound; }
  virtual void openFiles(const std::vector<ODItem::Ptr>&, ODBrowserViewCore&) {}
  /// Shows the folder dropped on a view whose dropped item becomes the shown folder;
  /// NO when the delegate does not show folders for the view.
  virtual bool setCurrentPathForBrowserView(const std::string&, ODBrowserViewCore&) { return false; }
  /// The context menu of the view; none when the delegate has no menu to offer.
  virtual std::optional<ODBrowserMenu> contextMenuForBrowserView(ODBrowserViewCore&) { return std::nullopt; }
  /// A context-menu command the view did not handle itself; answers whether it was run.
  virtual bool performBrowserViewMenuAction(ODBrowserViewCore&, const std::string&, std::int64_t) { return false; }
  virtual void toggleQuickLookForBrowserView(ODBrowserViewCore&) {}
  /// Whether quick look is open for the view's window (Escape closes it).
  virtual bool quickLookIsActiveForBrowserView(ODBrowserViewCore&) { return false; }
  /// Shows the window's item view of that index (0 icons, 1 list, 2 flow): the keys
  /// Alt+1 to Alt+3 of a view.
  virtual void setCurrentTabForBrowserView(long, ODBrowserViewCore&) {}
};

/// What the pasteboard offers, for the paste predicates.
struct ODBrowserPasteboardState {
  std::set<std::string> types;
  bool hasFileNames = false;
  bool hasGPS = false;
  /// The general pasteboard's state now.
  static ODBrowserPasteboardState general();
};

class ODBrowserViewCore : public ODBrowserCellToolTipHost {
 public:
  ODBrowserViewCore();
  ~ODBrowserViewCore() override;

  const std::string& identifier() const { return identifier_; }
  void setIdentifier(std::string id) { identifier_ = std::move(id); }

  // ---- Connection --------------------------------------------------------------------------
  ODItemDataSource::Ptr dataSource() const { return dataSource_.lock(); }
  /// Stores the source weakly, reloads, and follows the source's preview invalidations.
  void setDataSource(const ODItemDataSource::Ptr& source);
  std::shared_ptr<ODBrowserViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ODBrowserViewDelegate> delegate) { delegate_ = std::move(delegate); }
  /// Reads the item count and drops the tooltips; concrete views call it first.
  virtual void reloadItems();
  std::int32_t loadMode() const { return loadMode_; }
  void setLoadMode(std::int32_t mode) { loadMode_ = mode; }
  /// Set around changes that must not scroll the view (reloads, re-sorts, a new folder
  /// being selected); scrolling to an item reads it.
  bool autoScrollDenied() const { return autoScrollDenied_; }
  void setAutoScrollDenied(bool denied) { autoScrollDenied_ = denied; }
  /// Whether this is the view its container shows; becoming shown validates the
  /// visible previews.
  bool isVisibleInContainer() const { return visible_; }
  void setVisibleInContainer(bool visible);
  /// The view left its window: it reports to nobody until it is connected again.
  void viewWasRemovedFromSuperview() { delegate_.reset(); }
  /// Observes "ODItemDidPreviewInvalid" of the data source (delivered on the main thread);
  /// each invalid item is validated again.
  void registerObserverForFolderPreviewChanges();
  void unregisterObserverForFolderPreviewChanges();

  // ---- Items and selection ---------------------------------------------------------------
  std::int64_t numberOfItems() const { return numberOfItems_; }
  ODItem::Ptr itemAtIndex(std::int64_t index) const;
  std::int64_t indexOfItem(const ODItem::Ptr& item) const;
  ODItem::Ptr itemForKey(const std::string& path) const;
  ODItem::Ptr itemForResolvedPath(const std::string& path) const;
  /// The item of the path anywhere in the tree, not only among the shown items.
  ODItem::Ptr itemByPath(const std::string& path) const;
  void enumerateItemsUsingBlock(const std::function<void(const ODItem::Ptr&, long, bool*)>& block) const;
  std::vector<ODItem::Ptr> allItems() const;
  ODItem::Ptr rootItem() const;
  void setRootItem(const ODItem::Ptr& item);
  std::vector<ODItem::Ptr> selectedItemsInOrder() const;
  bool hasSelectedItems() const;
  ODItem::Ptr firstItem() const;
  /// The first selected item, or the shown folder without a selection.
  ODItem::Ptr previewItem() const;
  std::int64_t firstSelectedItem() const;
  std::int64_t lastSelectedItem() const;
  std::string selectedItemsVerbose() const;
  std::uint64_t dropAreaIndexForPath(const std::string& path);
  /// Posts kODBrowserViewSelectionDidChangeNotification, then validates the visible
  /// previews (so that mode 2 upgrades the newly selected items). The concrete views
  /// call it whenever their selection changes.
  virtual void notifySelectionDidChange();

  // ---- Drop-target highlight --------------------------------------------------------------
  std::int64_t highlightedIndex() const { return highlightedIndex_; }
  void setHighlightedIndex(std::int64_t index);
  /// Redraws one item (the widgets repaint its frame).
  virtual void invalidateItemWithIndex(std::int64_t) {}
  void invalidateItem(const ODItem::Ptr& item) { invalidateItemWithIndex(indexOfItem(item)); }
  /// Redraws the whole view.
  virtual void setNeedsDisplay() {}

  // ---- What the concrete views supply ------------------------------------------------------
  /// The item at a point of the view's logical frame; none over empty space.
  virtual ODItem::Ptr itemAtLocation(QPointF) const { return nullptr; }
  /// Selects the item (none: the concrete view's empty click), alone unless extending.
  virtual void selectItem(const ODItem::Ptr&, bool /*extend*/) {}
  virtual void deselectAll() {}
  virtual void scrollToItemAtIndex(std::int64_t) {}
  virtual void stopNameEditing() {}
  virtual void scrollToBegin() {}
  virtual void scrollToEnd() {}
  virtual bool needsReflection() const { return false; }
  virtual bool wantsReflectionImage() const { return false; }
  virtual std::uint32_t adjustPreviewImageType(std::uint32_t type) const { return type; }
  virtual double dragImageWidth() const { return 128; }
  virtual double dragImageHeight() const { return 128; }

  // ---- Previews ----------------------------------------------------------------------------
  /// The size of an item image in points, worked out once per frame size.
  QSizeF iconSize();
  /// Forgets the icon size: the frame changed.
  void resetIconSize() { iconSize_ = QSizeF(); }
  /// The concrete view's item image size.
  virtual QSizeF getIconSize() { return {}; }
  /// Device pixels per point of the view's window (1 without one).
  virtual double backingScaleFactor() const { return 1; }
  /// The load mode in effect (mode 3 reads "ODBrowserThumbnailsCreationMode").
  std::int32_t effectiveLoadMode() const;
  /// The preview type asked for an item in the view's mode (folders: their icon step).
  std::uint32_t previewTypeForItem(const ODItem::Ptr& item, std::int64_t creationModePreference) const;
  /// Asks a preview of every item whose cached record is stale or too small for the
  /// icon size at the window's scale, at the type its kind, the mode and the selection
  /// choose.
  void validateItems(const std::vector<ODItem::Ptr>& items);
  /// A folder's preview type (its icon, plus its pictures without a custom icon); in
  /// mode 1 the files its icon is made of are validated too.
  void validatePreviewFiles(const ODItem::Ptr& folder, std::int32_t mode, std::uint32_t& type);
  /// Re-requests the preview of one item.
  virtual void validateItem(const ODItem::Ptr& item);
  void validateItemWithIndex(std::int64_t index) { validateItem(itemAtIndex(index)); }
  /// Requests the previews of the items the view shows.
  virtual void validateVisiblePreviewImages() {}
  /// The frame follows its container, then the shown previews are validated.
  virtual void validateFrameSize() { resetIconSize(); }
  void validateLayout();
  /// The item's cached preview record, or one built from the item's own facts and filled
  /// from the thumbnail database (cached only when the database had a picture); null
  /// for an index that names no item.
  std::shared_ptr<ODPreviewImage> previewImageAtIndex(std::int64_t index) const;
  /// Fills a record from the thumbnail database ("ODBrowserCacheOnDisk" on, files only).
  void addValuesFromDatabaseCacheToPreviewImage(const std::shared_ptr<ODPreviewImage>& record,
                                                const ODItem::Ptr& item) const;
  /// One shared empty record.
  static std::shared_ptr<ODPreviewImage> defaultImage();

  // ---- Tooltips ----------------------------------------------------------------------------
  const std::string& toolTipStringForCellPart(ODBrowserCellPart part) { return toolTipTexts_.textForCellPart(part); }
  void removeToolTipsForItemWithIndex(std::uint64_t itemIndex) override;
  void updateToolTipForRect(const QRectF& rect, ODBrowserCellPart part, std::uint64_t itemIndex) override;
  void updateToolTipForRect(const QRectF& rect, ODBrowserCellPart part, std::uint64_t itemIndex,
                            const std::string& text) override;
  /// The tooltip text at a point of the view; empty where there is none.
  std::string toolTipAt(QPointF p) const;
  void updateToolTipStorage();

  // ---- Command availability --------------------------------------------------------------
  bool canRefresh() const { return true; }
  bool canMakeFolder() const;
  bool canCopy() const;
  bool canCopyIPTCEXIFGPS() const;
  bool canCopyGPS() const;
  bool canPaste(const ODBrowserPasteboardState& pb) const;
  bool canPasteIPTC(const ODBrowserPasteboardState& pb) const;
  bool canPasteEXIF(const ODBrowserPasteboardState& pb) const;
  bool canPasteGPS(const ODBrowserPasteboardState& pb) const { return pb.hasGPS; }
  bool canTrashFiles() const;
  bool canMoveToEnclosingFolder() const;
  bool canDuplicateFiles() const;
  bool canMakeAliasFiles() const;
  bool canResolveAliasFile() const;
  bool canEditFileName() const;
  bool canModifyFiles() const;
  bool canOperateFiles() const;
  bool canShowFlatView() const;
  bool canShowPackageContents() const;
  bool canUseSelectedFolder() const;
  bool canUseSelectedFolderOrFile() const;
  /// Whether a menu command is enabled, by its action name.
  bool validateMenuAction(const std::string& action, const ODBrowserPasteboardState& pb) const;
  /// Why validateMenuAction disables the action.
  static std::string disabledMenuActionReason(const std::string& action);
  /// Enables the entries (submenus too) and titles the move-folder entries by their tag.
  void validateMenu(ODBrowserMenu& menu, const ODBrowserPasteboardState& pb) const;
  /// The path of a move folder by index (installed by the application); "<undefined>"
  /// titles an entry without one.
  static void setMoveFolderPathProvider(std::function<std::optional<std::string>(int)> provider);

  // ---- Responder and pointer ---------------------------------------------------------------
  /// Tell the delegate and redraw; answer YES.
  bool becomeFirstResponder();
  bool resignFirstResponder();
  /// A context menu at a point of the logical frame: stops name editing, selects the item
  /// there alone (or clears over empty space) and answers the delegate's menu, validated.
  virtual std::optional<ODBrowserMenu> menuForEvent(QPointF point, const ODBrowserPasteboardState& pb);
  /// Runs a chosen context-menu command: the view's own, else the delegate's.
  virtual bool performMenuAction(const std::string& action, std::int64_t tag);
  void toggleQuickLook();

 protected:
  /// Sends one preview request to the item under the view's identifier.
  virtual void requestPreview(const ODItem::Ptr& item, CGSize size, bool reflection, std::uint32_t type);

 private:
  ODItem::Ptr onlySelected() const;

  std::string identifier_;
  std::weak_ptr<ODItemDataSource> dataSource_;
  std::weak_ptr<ODBrowserViewDelegate> delegate_;
  std::int64_t numberOfItems_ = 0;
  std::int64_t highlightedIndex_ = kODBrowserNotFound;
  std::int32_t loadMode_ = 3;
  bool visible_ = false;
  bool autoScrollDenied_ = false;
  QSizeF iconSize_;
  std::uint64_t previewObserver_ = 0;
  // Lives as long as the view: main-queue deliveries check it before they touch the view.
  std::shared_ptr<ODBrowserViewCore*> alive_ = std::make_shared<ODBrowserViewCore*>(this);
  ODBrowserToolTipTexts toolTipTexts_;
  struct ToolTip {
    QRectF rect;
    ODBrowserCellPart part;
    std::string text;  // the item's own text, else the part's
  };
  std::map<std::int64_t, ToolTip> toolTips_;
  std::map<std::uint64_t, ODBrowserItemToolTipStorage> toolTipStorage_;
  std::int64_t nextToolTipTag_ = 1;
};

}  // namespace od
