// The field editor laid over an item's title while its name is edited: a text view that
// sizes itself to its text between a minimum and a maximum size, growing and shrinking
// about its alignment edge (or its centre) with its top kept, and wrapping long names
// downwards. Return, Tab and Escape go to the host as commands; losing the focus ends
// the edit. The host sets the sizes, the inset and the alignment for each edit.
#pragma once

#include <QTextEdit>

#include <functional>

namespace od {

enum class ODTitleEditorCommand { cancelOperation, insertNewline, insertTab };

class ODTitleEditorView : public QTextEdit {
 public:
  explicit ODTitleEditorView(QWidget* parent = nullptr);

  /// The host's answer to a command: true when it handled it.
  void setCommandHandler(std::function<bool(ODTitleEditorCommand)> handler) { command_ = std::move(handler); }
  /// Told when the editor lost the focus to another widget of its window.
  void setDidEndEditingHandler(std::function<void()> handler) { didEnd_ = std::move(handler); }

  QSizeF minSize() const { return minSize_; }
  void setMinSize(QSizeF size) { minSize_ = size; }
  QSizeF maxSize() const { return maxSize_; }
  void setMaxSize(QSizeF size) { maxSize_ = size; }
  QSizeF textContainerInset() const { return inset_; }
  void setTextContainerInset(QSizeF inset);
  Qt::Alignment textAlignment() const { return alignment_; }
  void setTextAlignment(Qt::Alignment alignment);
  /// The editor's frame in its parent's coordinates, kept unrounded.
  QRectF frame() const { return frame_; }
  void setFrame(const QRectF& frame);
  /// Moves the frame by the offset (the parent scrolled).
  void moveFrameBy(QPointF offset) { setFrame(frame_.translated(offset)); }

  /// Replaces the text, styled and typed with the font and the colour.
  void setEditText(const QString& text, const QFont& font, const QColor& colour);
  /// The text as typed: no-break spaces kept, paragraphs joined by line breaks.
  QString editText() const;
  /// Selects characters [start, start + length).
  void setSelectedRange(int start, int length);

  /// Fits the frame to the text within the minimum and maximum sizes.
  void sizeToFit();

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool command(ODTitleEditorCommand c) { return command_ && command_(c); }

  std::function<bool(ODTitleEditorCommand)> command_;
  std::function<void()> didEnd_;
  QSizeF minSize_, maxSize_, inset_;
  QRectF frame_;
  Qt::Alignment alignment_ = Qt::AlignLeft;
  bool fitting_ = false;
};

}  // namespace od
