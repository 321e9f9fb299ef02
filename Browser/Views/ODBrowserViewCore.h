// What every browser item view knows apart from geometry and drawing: its identity, the
// data source it shows and the delegate it reports to, the items and their selection,
// the drop-target highlight, the tooltips of its cells' indicators and which commands
// are available. The selection lives in the items' own flags; every query reads them in
// data-source order. The widgets derive from this and add layout and painting.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Browser/FileSystemModel/DataSource/ODItemDataSource.h"
#include "Browser/Views/ODBrowserCell.h"
#include "Browser/Views/ODBrowserViewRules.h"

namespace od {

class ODBrowserViewCore;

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
};

/// What the pasteboard offers, for the paste predicates.
struct ODBrowserPasteboardState {
  std::set<std::string> types;
  bool hasFileNames = false;
  bool hasGPS = false;
};

class ODBrowserViewCore : public ODBrowserCellToolTipHost {
 public:
  ODBrowserViewCore();
  ~ODBrowserViewCore() override;

  const std::string& identifier() const { return identifier_; }
  void setIdentifier(std::string id) { identifier_ = std::move(id); }

  // ---- Connection --------------------------------------------------------------------------
  ODItemDataSource::Ptr dataSource() const { return dataSource_.lock(); }
  /// Stores the source weakly and reloads.
  void setDataSource(const ODItemDataSource::Ptr& source);
  std::shared_ptr<ODBrowserViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ODBrowserViewDelegate> delegate) { delegate_ = std::move(delegate); }
  /// Reads the item count and drops the tooltips; concrete views call it first.
  virtual void reloadItems();
  std::int32_t loadMode() const { return loadMode_; }
  void setLoadMode(std::int32_t mode) { loadMode_ = mode; }

  // ---- Items and selection ---------------------------------------------------------------
  std::int64_t numberOfItems() const { return numberOfItems_; }
  ODItem::Ptr itemAtIndex(std::int64_t index) const;
  std::int64_t indexOfItem(const ODItem::Ptr& item) const;
  std::vector<ODItem::Ptr> allItems() const;
  ODItem::Ptr rootItem() const;
  std::vector<ODItem::Ptr> selectedItemsInOrder() const;
  bool hasSelectedItems() const;
  ODItem::Ptr firstItem() const;
  /// The first selected item, or the shown folder without a selection.
  ODItem::Ptr previewItem() const;
  std::int64_t firstSelectedItem() const;
  std::int64_t lastSelectedItem() const;
  std::string selectedItemsVerbose() const;
  std::uint64_t dropAreaIndexForPath(const std::string& path);

  // ---- Drop-target highlight --------------------------------------------------------------
  std::int64_t highlightedIndex() const { return highlightedIndex_; }
  void setHighlightedIndex(std::int64_t index);
  /// Redraws one item (the widgets repaint its frame).
  virtual void invalidateItemWithIndex(std::int64_t) {}

  // ---- Previews ----------------------------------------------------------------------------
  /// The preview type asked for an item in the view's mode (folders: their icon step).
  std::uint32_t previewTypeForItem(const ODItem::Ptr& item, std::int64_t creationModePreference) const;
  /// The item's cached preview record, or one built from the item's own facts (not
  /// cached); null for an index that names no item.
  std::shared_ptr<ODPreviewImage> previewImageAtIndex(std::int64_t index) const;

  // ---- Tooltips ----------------------------------------------------------------------------
  const std::string& toolTipStringForCellPart(ODBrowserCellPart part) { return toolTipTexts_.textForCellPart(part); }
  void removeToolTipsForItemWithIndex(std::uint64_t itemIndex) override;
  void updateToolTipForRect(const QRectF& rect, ODBrowserCellPart part, std::uint64_t itemIndex) override;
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

 private:
  ODItem::Ptr onlySelected() const;

  std::string identifier_;
  std::weak_ptr<ODItemDataSource> dataSource_;
  std::weak_ptr<ODBrowserViewDelegate> delegate_;
  std::int64_t numberOfItems_ = 0;
  std::int64_t highlightedIndex_ = kODBrowserNotFound;
  std::int32_t loadMode_ = 3;
  ODBrowserToolTipTexts toolTipTexts_;
  struct ToolTip {
    QRectF rect;
    ODBrowserCellPart part;
  };
  std::map<std::int64_t, ToolTip> toolTips_;
  std::map<std::uint64_t, ODBrowserItemToolTipStorage> toolTipStorage_;
  std::int64_t nextToolTipTag_ = 1;
};

}  // namespace od
