// The browser window's small controls in its two looks. In the standard look (the stored
// "ODBrowserDisplayMode" 0) they draw as their bases do; in the dark look (any other
// value) with pictures of their own and white titles. Each reads the mode at every
// drawing, so a change shows at the next one. Main thread only.
//
// - The thumbnail-size slider: the "Zoom_slider_…_Digital" bar and knob.
// - Check boxes: "CB_Mini_…" or "CB_Small_…" by size, pressed before enabled before
//   disabled, then the value; white titles, at opacity 0.6 while disabled.
// - Pop-up buttons: the "DigitalPopup_Small_…" three-part bezel, the disabled pictures
//   whenever disabled (pressed or not), the title in white.
// - Header tabs: never flat in the dark look, drawn from "BrowserHeaderCellDivider" and
//   "BrowserHeaderCell" ("BrowserHeaderCellSelected" while highlighted), white titles.
// - The text cells of the folder and source lists: the browser views' font in both looks;
//   a selected row's title white while the list has the keyboard in the active window,
//   black while another view of the active window has it.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QStyledItemDelegate>

#include "Views/Kit/Drawn/ODDrawnButtons.h"
#include "Views/Kit/Drawn/ODDrawnLinks.h"
#include "Views/Kit/Drawn/ODDrawnThreePart.h"
#include "Views/Kit/ODHeaderMatrix.h"

namespace od {

/// The thumbnail-size slider's cell: the kit's zoom slider in the standard look, its
/// "Digital" pictures in the dark look.
class ODBrowserZoomSliderCell : public ODZoomSliderCell {
 public:
  bool isStandardBrowserDisplayMode() const;
  /// Whether the bar is drawn from a picture of the dark look.
  bool usesCustomTrackImage() const { return !isStandardBrowserDisplayMode(); }
  const ODKitImage& startCapImage() const override;
  const ODKitImage& endCapImage() const override;
  const ODKitImage& centerFillImage() const override;
  const ODKitImage& normalKnobImage() const override;
  const ODKitImage& highlightedKnobImage() const override;
};

/// The dark look's check box cell.
class ODBrowserCheckboxButtonCell : public ODGrayCheckboxCell {
 public:
  bool isBrowserInStandardDisplayMode() const;
};

/// The dark look's pop-up button cell.
class ODBrowserPopUpButtonCell : public ODFilterPopUpButtonCell {
 public:
  bool isBrowserInStandardDisplayMode() const;
};

/// A check box of the browser: the platform's drawing in the standard look, the cell's
/// in the dark look.
class ODBrowserCheckbox : public QCheckBox {
  Q_OBJECT

 public:
  explicit ODBrowserCheckbox(const QString& text, QWidget* parent = nullptr);
  ODControlSize controlSize() const { return size_; }
  void setControlSize(ODControlSize size) { size_ = size; }
  ODButtonState buttonState() const;
  const ODBrowserCheckboxButtonCell& cell() const { return cell_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ODBrowserCheckboxButtonCell cell_;
  ODControlSize size_ = ODControlSize::small;
};

/// Draws a pop-up button (a combo box) of the browser: by the platform in the standard
/// look (answers false: the caller draws as it always does), by the cell in the dark
/// look (answers true).
bool drawBrowserPopUpButton(QComboBox& button, QPainter& painter, bool pressed);

/// The header tab cell of the browser.
class ODBrowserHeaderButtonCell : public ODHeaderButtonCell {
 public:
  using ODHeaderButtonCell::ODHeaderButtonCell;
  bool isStandardDisplayMode() const;
  bool flatAppearance() const override;
  AttributedTitle attributedTitle() const override;
  const ODKitImage& separatorImage() const override;
  const ODKitImage& fillImage() const override;
};

/// The header tabs of the browser: a header matrix of browser header cells.
class ODBrowserHeaderMatrix : public ODHeaderMatrix {
  Q_OBJECT

 public:
  using ODHeaderMatrix::ODHeaderMatrix;

 protected:
  std::unique_ptr<ODHeaderButtonCell> headerItemCellClass(const QString& text) const override;
};

/// The text cell of the browser's folder and source lists.
class ODBrowserOutlineViewCell : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  /// The title colour of a selected row in the active window: white while the list is
  /// the window's focus, black otherwise.
  static QColor selectedTextColor(bool listHasFocus);

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace od
