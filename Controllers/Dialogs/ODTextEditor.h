// The window's field editor for the text tool: a frameless, transparent text edit laid
// over the canvas at a text's place, showing the text at the window's zoom. Its text
// goes to and from an attributed string (font sizes in image pixels); with auto-fit it
// sizes itself to its text after every change, keeping its top edge. Escape, a click
// elsewhere or the view taking the keyboard ends the edit once, told to its delegate.
#pragma once

#include <QPointer>
#include <QTextEdit>
#include <memory>

#include "Platform/Foundation/AttributedString.h"
#include "Views/ImageViews/ODImageViewFieldEditor.h"

class QTextDocument;

namespace od {

class ODCentralScrollView;

/// The document's text as an attributed string: each fragment a run with its font
/// (sizes divided by the scale), colour, underline and kerning; blocks end in "\n".
AttributedString attributedStringFromTextDocument(const QTextDocument& document, double scale);
/// Replaces the document's text by the string, font sizes multiplied by the scale.
void setTextDocumentFromAttributedString(QTextDocument& document, const AttributedString& text, double scale);

class ODTextEditor : public QTextEdit, public ODImageViewFieldEditor {
  Q_OBJECT
 public:
  /// Made hidden over the scroll view's viewport, with a zero frame.
  explicit ODTextEditor(ODCentralScrollView* scrollView);
  ~ODTextEditor() override;

  CGRect frame() const override { return frame_; }
  void setFrame(CGRect frame) override;
  void setResizable(bool vertically, bool horizontally) override;
  void setTextContainerInset(CGSize inset) override;
  void setTextContainerSize(CGSize size) override;
  void setDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data) override;
  void setDelegate(ODImageView* view) override { delegate_ = view; }
  AttributedString textStorage() const override;
  void setTextStorage(const AttributedString& text) override;
  std::size_t textLength() const override;
  bool isAutoFit() const override { return autoFit_; }
  void setAutoFit(bool flag) override { autoFit_ = flag; }
  void sizeToFit(bool centreOnOrigin) override;
  void setInsertionPointAtPoint(CGPoint point) override;
  void addToView() override;
  void removeFromView() override;
  void resignFirstResponder() override;
  bool isEndingByEscape() const override { return escape_; }
  std::optional<ODTextAttributes> typingAttributes() const override;
  void changeAttributes(const std::function<ODTextAttributes(const ODTextAttributes&)>& convert) override;
  void setTypingAttributesObserver(std::function<void()> observer) override { typingObserver_ = std::move(observer); }

  /// The ruler follows the selection elsewhere; the editor over the image shows none and
  /// keeps nothing in step.
  void updateRuler() {}

  /// View points per image pixel (the document's horizontal display factor; 1 without).
  double scale() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  /// With auto-fit the editor sizes itself to its text; the view follows.
  void didChangeText();
  void place();
  QPointer<ODCentralScrollView> scrollView_;
  std::weak_ptr<ODImageDocumentDataBridge> data_;
  ODImageView* delegate_ = nullptr;
  CGRect frame_{};
  CGSize inset_{2, 2};
  bool autoFit_ = false, editing_ = false, escape_ = false, loading_ = false;
  bool verticallyResizable_ = false, horizontallyResizable_ = false;
  std::function<void()> typingObserver_;
};

}  // namespace od
