/*
 * Paints the button through Qt, then adds a dotted frame if the style leaves keyboard focus
 * invisible. StyleShowsFocus finds that out by comparing two off-screen drawings and keeps the
 * answer until changeEvent drops it.
 */
#include "focus_button.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

namespace cable {

namespace {

QImage Drawn(const QWidget& button, QStyleOptionButton option) {
  QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, which would make the two drawings differ by chance.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  button.style()->drawControl(QStyle::CE_PushButton, &option, &painter, &button);
  return image;
}

}  // namespace

FocusButton::FocusButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

bool FocusButton::StyleShowsFocus() const {
  if (!style_shows_focus_) {
    // The button drawn with and without the focus, as after a move by the keyboard.
    QStyleOptionButton option;
    initStyleOption(&option);
    // At least 40 by 20, so a button not yet laid out still gives an image with room for a focus
    // mark.
    option.rect = QRect(QPoint(0, 0), size().expandedTo(QSize(40, 20)));
    option.state |= QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
    const QImage focused = Drawn(*this, option);
    // Only this flag differs between the drawings, so any differing pixel comes from the focus.
    option.state &= ~QStyle::State_HasFocus;
    style_shows_focus_ = focused != Drawn(*this, option);
  }
  return *style_shows_focus_;
}

void FocusButton::paintEvent(QPaintEvent* event) {
  QPushButton::paintEvent(event);
  if (!hasFocus() || !window()->testAttribute(Qt::WA_KeyboardFocusChange) || StyleShowsFocus()) return;
  // Inside the bevel, clear of the caption's edges as the button grows.
  const int inset = std::max(3, height() / 6);
  QPainter painter(this);
  painter.setPen(QPen(palette().color(QPalette::ButtonText), 1, Qt::DotLine));
  painter.setBrush(Qt::NoBrush);
  // The outline reaches one pixel past the rectangle's width and height, hence the extra -1 on the
  // right and bottom.
  painter.drawRect(rect().adjusted(inset, inset, -inset - 1, -inset - 1));
}

void FocusButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange ||
      event->type() == QEvent::FontChange) {
    style_shows_focus_.reset();
  }
  QPushButton::changeEvent(event);
}

}  // namespace cable
