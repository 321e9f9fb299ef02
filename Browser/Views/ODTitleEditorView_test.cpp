#include "Browser/Views/ODTitleEditorView.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextLayout>

#include "Extensions/Foundation/ODTestApplication.h"

namespace od {
namespace {

int laidOutLines(ODTitleEditorView& editor) {
  QTextDocument* doc = editor.document();
  int lines = 0;
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    doc->documentLayout()->blockBoundingRect(block);
    lines += block.layout() ? block.layout()->lineCount() : 0;
  }
  return lines;
}

// A name the editor has room for stays on one line, in every size of the titles' font:
// the browser gives the editor the width of the name's title rectangle (the name's width
// and 8 points, cut to whole points) less 4, and that must still hold the name.
TEST(TitleEditor, ANameWithRoomStaysOnOneLine) {
  ensureTestApplication();
  for (double points : {9.0, 10.0, 11.0, 12.0, 13.0, 15.5}) {
    for (const char* name : {"A12.jpg", "IMG_0001.JPG", "a.png", "Holiday 2019-07 (3).tiff", "WWWWWWWW.jpg"}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(points));
      ODTitleEditorView editor;
      QFont font;
      font.setPointSizeF(points);
      editor.setMinSize(QSizeF(0, 10));
      const double title = std::trunc(QFontMetricsF(font).horizontalAdvance(QString::fromUtf8(name)) + 8);
      editor.setMaxSize(QSizeF(title - 4, 200));
      editor.setFrame(QRectF(10, 10, 120, 20));
      editor.setTextAlignment(Qt::AlignHCenter);
      editor.setEditText(QString::fromUtf8(name), font, Qt::black);
      editor.sizeToFit();
      EXPECT_EQ(laidOutLines(editor), 1);
      EXPECT_EQ(editor.editText(), QString::fromUtf8(name));
    }
  }
}

}  // namespace
}  // namespace od
