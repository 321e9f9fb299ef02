// The IPTC palette: a floating window showing the IPTC data of the browser item under
// the mouse pointer. It follows the pointer over the item views of the window it belongs
// to (and their scrolling), loads the item's image data through the shared image data
// loader and shows the IPTC table of the loaded wrapper; a result for an item the pointer
// has already left is dropped. A load taking longer than 2 seconds shows a busy
// indicator. Each browser window has its own shown-or-hidden state; the palette shows
// while the active window's state is not hidden.
#pragma once

#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>

#include "Browser/FileSystemModel/BaseModel/ODItem.h"
#include "Views/Palettes/ODPalette.h"

class QProgressBar;
class QTextBrowser;

namespace od {

class ODWantedPathListener;
struct ODImageDataResult;

class ODBrowserIPTCPalette : public ODPalette {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "ODBrowserIPTCPalette";
  ODBrowserIPTCPalette();
  ~ODBrowserIPTCPalette() override;

  /// Makes the browser windows' states drive the palette (Metadata > "IPTC Palette").
  static void install();

  const ODItem::Ptr& currentItem() const { return currentItem_; }
  /// Shows another item (nothing happens for the same one).
  void setCurrentItem(const ODItem::Ptr& item);
  /// Loads and shows the current item's IPTC data.
  void reload();
  /// Shows or hides the window as the active browser window's state says.
  void submit();
  /// The shown text as plain text; empty while nothing is shown.
  QString iptcText() const;
  bool isIndicatorShown() const;
  void imageDataDidLoad(const ODImageDataResult& result);
  void prepareToTerminate() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  /// The user's close hides the palette for the active window, as the menu item does.
  void closeEvent(QCloseEvent* event) override;

 private:
  void startIndicator();
  void stopIndicator();
  void applyDisplayMode();
  void followPointer();

  ODItem::Ptr currentItem_;
  QTextBrowser* iptcView_ = nullptr;
  QProgressBar* progressIndicator_ = nullptr;
  QTimer indicatorTimer_;
  std::shared_ptr<ODWantedPathListener> listener_;
  std::uint64_t displayModeToken_ = 0;
  bool hasInfo_ = false;
};

}  // namespace od
