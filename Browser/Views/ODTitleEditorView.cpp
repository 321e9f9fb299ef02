#include "Browser/Views/ODTitleEditorView.h"

#include <QAbstractTextDocumentLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace od {

ODTitleEditorView::ODTitleEditorView(QWidget* parent) : QTextEdit(parent) {
  setAcceptRichText(true);
  setReadOnly(false);
  setTabChangesFocus(false);
  setUndoRedoEnabled(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTextInteractionFlags(Qt::TextEditorInteraction);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setLineWrapMode(QTextEdit::FixedPixelWidth);
  document()->setDocumentMargin(0);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::Text, Qt::black);
  setPalette(palette);
  setAutoFillBackground(false);
  setTextContainerInset(QSizeF(2, 2));
  // The editor follows the text while typing goes on.
  connect(this, &QTextEdit::textChanged, this, [this] { sizeToFit(); });
}

void ODTitleEditorView::setTextContainerInset(QSizeF inset) {
  inset_ = inset;
  const int w = int(std::lround(inset.width())), h = int(std::lround(inset.height()));
  setViewportMargins(w, h, w, h);
}

void ODTitleEditorView::setTextAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  QTextOption option = document()->defaultTextOption();
  option.setAlignment(alignment);
  document()->setDefaultTextOption(option);
}

void ODTitleEditorView::setFrame(const QRectF& frame) {
  frame_ = frame;
  setGeometry(QRect(int(std::lround(frame.x())), int(std::lround(frame.y())), int(std::ceil(frame.width())),
                    int(std::ceil(frame.height()))));
}

void ODTitleEditorView::setEditText(const QString& text, const QFont& font, const QColor& colour) {
  QTextCharFormat format;
  format.setFont(font);
  format.setForeground(colour);
  const bool blocked = blockSignals(true);
  setPlainText(text);
  QTextCursor all(document());
  all.select(QTextCursor::Document);
  all.setCharFormat(format);
  blockSignals(blocked);
  setCurrentCharFormat(format);
  document()->setDefaultFont(font);
}

QString ODTitleEditorView::editText() const {
  QString text = document()->toRawText();
  text.replace(QChar::ParagraphSeparator, '\n');
  text.replace(QChar::LineSeparator, '\n');
  return text;
}

void ODTitleEditorView::setSelectedRange(int start, int length) {
  QTextCursor cursor(document());
  cursor.setPosition(start);
  cursor.setPosition(start + length, QTextCursor::KeepAnchor);
  setTextCursor(cursor);
}

void ODTitleEditorView::sizeToFit() {
  if (fitting_) return;
  fitting_ = true;
  const double iw = inset_.width(), ih = inset_.height();
  // Lay the text out in the widest container the maximum size allows, with the pixel
  // that rounding to whole pixels takes (and the cursor's width) given back: a name
  // exactly as wide as its title wrapped its last letters onto a second line.
  const int slack = 1 + cursorWidth();
  setLineWrapColumnOrWidth(std::max(1, int(std::floor(maxSize_.width() - 2 * iw)) + slack));
  double widest = 0, height = 0;
  QTextDocument* doc = document();
  if (!doc->isEmpty()) {
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
      layout->blockBoundingRect(block);  // lays the block out
      const QTextLayout* lines = block.layout();
      for (int i = 0; lines && i < lines->lineCount(); ++i) {
        const QTextLine line = lines->lineAt(i);
        widest = std::max(widest, line.naturalTextWidth());
        height += line.height();
      }
    }
  }
  // The container is no higher than the maximum size: lines beyond it take no room.
  height = std::min(height, std::max(0.0, maxSize_.height() - 2 * ih));
  const double width = 2 * iw + std::ceil(std::max(minSize_.width(), widest)) + slack;
  const double newHeight = 2 * ih + std::ceil(std::max(minSize_.height(), height));
  QRectF f = frame_;
  const double shift = f.width() - width;
  if (alignment_ & Qt::AlignRight)
    f.moveLeft(f.x() + shift);
  else if (alignment_ & Qt::AlignHCenter)
    f.moveLeft(f.x() + shift / 2);
  f.setSize(QSizeF(width, newHeight));
  // The text is then laid out in the editor's own width, so that centred and
  // right-aligned lines sit in the editor and not in the wider container.
  setLineWrapColumnOrWidth(std::max(1, int(std::ceil(width - 2 * iw))));
  setFrame(f);
  ensureCursorVisible();
  fitting_ = false;
}

bool ODTitleEditorView::event(QEvent* e) {
  // The text view takes Tab itself: it ends the edit rather than moving the focus.
  if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Tab &&
      !(static_cast<QKeyEvent*>(e)->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    keyPressEvent(static_cast<QKeyEvent*>(e));
    return true;
  }
  if (e->type() == QEvent::Paint) {
    // The editor's own rectangle around the text: white, framed in the selection colour
    // while it has the focus of the active window.
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const bool active = hasFocus() && window()->isActiveWindow();
    const QPalette pal = palette();
    p.setPen(QPen(active ? pal.color(QPalette::Active, QPalette::Highlight) : QColor(212, 212, 212), 1));
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    return true;
  }
  return QTextEdit::event(e);
}

void ODTitleEditorView::keyPressEvent(QKeyEvent* e) {
  const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  switch (e->key()) {
    case Qt::Key_Escape:
      if (command(ODTitleEditorCommand::cancelOperation)) return;
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (command(ODTitleEditorCommand::insertNewline)) return;
      break;
    case Qt::Key_Tab:
      if (plain && command(ODTitleEditorCommand::insertTab)) return;
      break;
    default:
      break;
  }
  QTextEdit::keyPressEvent(e);
}

void ODTitleEditorView::focusOutEvent(QFocusEvent* e) {
  QTextEdit::focusOutEvent(e);
  // A menu or another window taking the keyboard leaves the edit going; the focus moving
  // to another widget of the window ends it.
  if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) return;
  if (didEnd_) didEnd_();
}

}  // namespace od
