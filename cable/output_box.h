// A result box of Form1: a framed label that shows one result, on the colour of
// highlighted text, readable, selectable with the mouse, never in the Tab order.
#pragma once

#include <QLabel>
#include <QSize>
#include <QString>

namespace cable {

class OutputBox : public QLabel {
  Q_OBJECT

 public:
  // `accessible_name` tells the box apart from the others for a screen reader;
  // the result is its accessible value.
  OutputBox(const QString& accessible_name, QWidget* parent);

  // Shows `text` and tells assistive tools that the value changed.
  void SetResult(const QString& text);

  // The room before the text, and as much after it: a third of a character, but
  // at least 2 pixels, in the current font. Qt's own indent for a framed label
  // would cost a digit.
  void FitIndentToFont();

  // The size the box needs to show `text` whole, with the room after it, in its
  // current font and style.
  QSize SizeFor(const QString& text) const;

  // Takes the colours of `palette`: its highlighted-text colour behind the text, and
  // whichever of its text colours (or black or white) is readable on that.
  void ApplyColours(const QPalette& palette);

 signals:
  // The user has selected text in the box, with the mouse or the keyboard.
  void Selected();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
};

}  // namespace cable
