#include "output_box.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QTransform>
#include <algorithm>
#include <array>
#include <cmath>

#include "colours.h"
#include "layout.h"

namespace cable {

namespace {

// The box as assistive tools see it: its own name, and the result as its value and
// as its text, which screen readers read and hear change.
class OutputBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit OutputBoxAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::StaticText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return label()->text();
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.selectableText = true;
    return state;
  }

  // The text, its one selection and the caret at the selection's start.
  QString text(int start, int end) const override { return label()->text().mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(label()->text().size()); }
  int selectionCount() const override { return label()->hasSelectedText() ? 1 : 0; }
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index != 0 || !label()->hasSelectedText()) return;
    *start = label()->selectionStart();
    *end = *start + static_cast<int>(label()->selectedText().size());
  }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int) override { label()->setSelection(0, 0); }
  void setSelection(int, int start, int end) override { label()->setSelection(start, end - start); }
  int cursorPosition() const override { return std::max(0, label()->selectionStart()); }
  void setCursorPosition(int) override {}
  QRect characterRect(int offset) const override {
    const QString shown = label()->text();
    if (offset < 0 || offset >= shown.size()) return {};
    const QFontMetrics metrics(label()->font());
    const QRect area = label()->contentsRect().adjusted(label()->indent(), 0, 0, 0);
    const int x = area.left() + metrics.horizontalAdvance(shown.left(offset));
    const int top = area.top() + (area.height() - metrics.height()) / 2;
    const QRect local(x, top, metrics.horizontalAdvance(shown.at(offset)), metrics.height());
    return QRect(label()->mapToGlobal(local.topLeft()), local.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    for (int offset = 0; offset < characterCount(); ++offset) {
      if (characterRect(offset).contains(point)) return offset;
    }
    return -1;
  }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

 private:
  QLabel* label() const { return static_cast<QLabel*>(widget()); }
};

QAccessibleInterface* AccessibleFactory(const QString& class_name, QObject* object) {
  if (class_name == QLatin1String("cable::OutputBox") && object && object->isWidgetType()) {
    return new OutputBoxAccessible(static_cast<QWidget*>(object));
  }
  return nullptr;
}

Rgb ToRgb(const QColor& colour) { return {colour.red(), colour.green(), colour.blue()}; }
QColor ToColor(Rgb colour) { return {colour.red, colour.green, colour.blue}; }

// The four strips of `pixels` along its edges, `depth` pixels deep.
std::array<QRect, 4> Edges(const QRect& pixels, int depth) {
  return {QRect(pixels.left(), pixels.top(), pixels.width(), depth),
          QRect(pixels.left(), pixels.bottom() - depth + 1, pixels.width(), depth),
          QRect(pixels.left(), pixels.top(), depth, pixels.height()),
          QRect(pixels.right() - depth + 1, pixels.top(), depth, pixels.height())};
}

}  // namespace

OutputBox::OutputBox(const QString& accessible_name, QWidget* parent) : QLabel(parent) {
  static const bool factory_installed = [] {
    QAccessible::installFactory(AccessibleFactory);
    return true;
  }();
  (void)factory_installed;

  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  FitIndentToFont();
  setTextFormat(Qt::PlainText);
  setAutoFillBackground(true);
  // Selectable with the mouse, but a click leaves the focus where it was and Tab
  // passes the box by; only its caption's key gives it the focus, and then the
  // keyboard selects too.
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setFocusPolicy(Qt::NoFocus);
  setAccessibleName(accessible_name);
}

void OutputBox::SetResult(const QString& text) {
  // The box's text control reports the new text as a change of the box's text,
  // which screen readers hear through the text interface above.
  setText(text);
  QAccessibleValueChangeEvent event(this, text);
  QAccessible::updateAccessibility(&event);
}

void OutputBox::FitIndentToFont() { setIndent(ResultIndent(QFontMetricsF(font()).averageCharWidth())); }

QSize OutputBox::SizeFor(const QString& text) const {
  // A hidden twin in the same font and style: its size hint is what this box
  // would need, without touching this box's text.
  QLabel twin(text);
  twin.setFont(font());
  twin.setFrameStyle(frameStyle());
  twin.setLineWidth(lineWidth());
  twin.setIndent(indent());
  twin.setTextFormat(textFormat());
  twin.setTextInteractionFlags(textInteractionFlags());
  twin.ensurePolished();
  return twin.sizeHint() + QSize(indent(), 0);
}

void OutputBox::ApplyColours(const QPalette& palette) {
  const Rgb background = ToRgb(palette.color(QPalette::Active, QPalette::HighlightedText));
  const QColor text =
      ToColor(ReadableOn(background, {ToRgb(palette.color(QPalette::Active, QPalette::WindowText)),
                                      ToRgb(palette.color(QPalette::Active, QPalette::Text))}));
  // Only these roles: the others follow the window's palette.
  QPalette own;
  own.setColor(QPalette::Window, ToColor(background));
  own.setColor(QPalette::WindowText, text);
  own.setColor(QPalette::Text, text);
  setPalette(own);
}

void OutputBox::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (hasSelectedText()) emit Selected();
}

void OutputBox::keyReleaseEvent(QKeyEvent* event) {
  QLabel::keyReleaseEvent(event);
  if (hasSelectedText()) emit Selected();
}

// The frame drawn in logical pixels loses an edge at a fractional device pixel
// ratio: a line rounds to a device pixel that the box does not own. So the box's
// own outermost device pixels are painted over, the frame as thick on every side.
void OutputBox::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  QPainter painter(this);
  const QTransform to_device = painter.deviceTransform();
  const QTransform to_logical = to_device.inverted();
  const QRectF exact = to_device.mapRect(QRectF(rect()));
  const double ratio = exact.width() / width();
  // The device pixels the box is painted in: its edges, each rounded.
  const QRect owned(QPoint(qRound(exact.left()), qRound(exact.top())),
                    QPoint(qRound(exact.right()) - 1, qRound(exact.bottom()) - 1));
  const auto fill = [&](const QRect& pixels, const QColor& colour) {
    painter.fillRect(to_logical.mapRect(QRectF(pixels)), colour);
  };
  // Wherever Qt's line landed, it lies within this band; the text never does.
  const int band = static_cast<int>(std::ceil(ratio * lineWidth())) + 1;
  for (const QRect& strip : Edges(owned, band)) fill(strip, palette().color(backgroundRole()));
  const int thickness = std::max(1, static_cast<int>(std::lround(ratio)) * lineWidth());
  for (const QRect& strip : Edges(owned, thickness)) fill(strip, palette().color(foregroundRole()));
}

// Copy takes the selection, or the whole result when nothing is selected.
void OutputBox::contextMenuEvent(QContextMenuEvent* event) {
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction* copy = menu->addAction(QStringLiteral("&Копировать"), this, [this] {
    QGuiApplication::clipboard()->setText(hasSelectedText() ? selectedText() : text());
  });
  copy->setEnabled(!text().isEmpty());
  QAction* select = menu->addAction(QStringLiteral("Выделить &всё"), this, [this] {
    setSelection(0, static_cast<int>(text().size()));
    emit Selected();
  });
  select->setEnabled(!text().isEmpty());
  menu->popup(event->globalPos());
}

}  // namespace cable
