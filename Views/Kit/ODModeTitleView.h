// Two small views: the mode title bar, the coloured strip shown above the image while a
// special mode runs (a gradient band with a bold white title and an optional dimmer
// subtitle), and the colour well view, a framed swatch whose colour and selection come
// from a data source and whose clicks go to a delegate. Main thread only.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

namespace od {

class ODModeTitleView : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
  QString title() const { return title_; }
  void setTitle(const QString& title);
  QString subtitle() const { return subtitle_; }
  void setSubtitle(const QString& subtitle);

  /// Whether the title attributes, made at the first drawing of any bar, carry the
  /// classic look's shadow; none before the first drawing.
  static std::optional<bool> titleAttributesHaveShadow();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  /// The room for the subtitle: from its start to the left of the bar's buttons.
  double subtitleRoom() const;
  /// A subtitle wider than its room wraps there; the bar grows to hold its lines.
  void fitSubtitleHeight();

  QString title_;
  QString subtitle_;
};

class ODColorWellView;

/// Answers the well's colour and whether it is the current well.
class ODColorWellDataSource {
 public:
  virtual ~ODColorWellDataSource() = default;
  virtual bool isSelectedView(ODColorWellView* view) = 0;
  virtual QColor fillColorInView(ODColorWellView* view) = 0;
};

/// Told of a click in the well.
class ODColorWellDelegate {
 public:
  virtual ~ODColorWellDelegate() = default;
  virtual void mouseDownAction(ODColorWellView* view) = 0;
};

class ODColorWellView : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
  /// Kept for callers; the drawing asks the data source.
  bool isSelected() const { return selected_; }
  void setSelected(bool selected) { selected_ = selected; }
  /// Neither is owned; the owner clears them before they go.
  ODColorWellDataSource* dataSource() const { return dataSource_; }
  void setDataSource(ODColorWellDataSource* dataSource) { dataSource_ = dataSource; }
  ODColorWellDelegate* delegate() const { return delegate_; }
  void setDelegate(ODColorWellDelegate* delegate) { delegate_ = delegate; }

  /// The system colours of the frame and the bands.
  static QColor controlShadowColor();
  static QColor headerColor();
  static QColor controlLightHighlightColor();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  bool selected_ = false;
  ODColorWellDataSource* dataSource_ = nullptr;
  ODColorWellDelegate* delegate_ = nullptr;
};

}  // namespace od
