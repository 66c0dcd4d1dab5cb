#include "form1.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPalette>
#include <QTimer>
#include <algorithm>

#include "colours.h"
#include "focus_button.h"
#include "messages.h"
#include "number_text.h"
#include "output_box.h"
#include "program_icon.h"

namespace cable {

namespace {

const QString kCaption = QStringLiteral("Cables");

QLabel* CaptionLabel(QWidget* parent, const char* name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

OutputBox* MakeOutputBox(QWidget* parent, const char* name, const QString& accessible_name, QLabel* caption) {
  auto* box = new OutputBox(accessible_name, parent);
  box->setObjectName(QString::fromLatin1(name));
  caption->setBuddy(box);
  return box;
}

// The pixels a control needs to show its content whole.
QSize Needed(QWidget* control) {
  control->ensurePolished();
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    // Its text scrolls sideways; upright it must hold a line.
    return {edit->minimumSizeHint().width(), edit->sizeHint().height()};
  }
  return control->sizeHint();
}

QChar WidestDigit(const QFont& font) {
  const QFontMetricsF metrics(font);
  QChar widest = QLatin1Char('8');
  for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
    if (metrics.horizontalAdvance(QChar(digit)) > metrics.horizontalAdvance(widest)) widest = QChar(digit);
  }
  return widest;
}

QString Widest(const QString& decimal_separator, QChar digit) {
  return QLatin1Char('-') + digit + decimal_separator + QString(6, digit) + QStringLiteral("E+") +
         QString(2, digit);
}

Rgb ToRgb(const QColor& colour) { return {colour.red(), colour.green(), colour.blue()}; }

}  // namespace

QString Form1::WidestResult(const QString& decimal_separator) {
  return Widest(decimal_separator, QLatin1Char('8'));
}

Form1::Form1(QWidget* parent) : Form1(QLocale::system().decimalPoint(), parent) {}

Form1::Form1(const QString& decimal_separator, QWidget* parent)
    : QWidget(parent), decimal_separator_(decimal_separator) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(kCaption);
  setWindowIcon(ProgramIcon());

  // The button and the entry boxes in tab order. Each caption label comes after
  // its box, so it is drawn on top where the two overlap by a pixel.
  Command1_ = new FocusButton(QStringLiteral("Просчитать"), this);
  Command1_->setObjectName(QStringLiteral("Command1"));
  Command1_->setDefault(true);
  Command1_->installEventFilter(this);
  connect(Command1_, &QPushButton::clicked, this, &Form1::Command1_Click);
  placed_.push_back({Command1_, place::kCommand1});

  static constexpr std::array<const char*, kBoxCount> kCaptions{"L1", "L2", "n"};
  for (int index = 0; index < kBoxCount; ++index) {
    const auto member = static_cast<std::size_t>(index);
    const QString name = QString::fromLatin1(kCaptions[member]);
    auto* box = new QLineEdit(this);
    box->setObjectName(QStringLiteral("Txt1"));
    box->setProperty(kIndexProperty, index);
    box->setAccessibleName(name);
    box->installEventFilter(this);
    connect(box, &QLineEdit::textChanged, this, [this, index] { Txt1_Change(index); });
    // Enter in a text box does what the default button does.
    connect(box, &QLineEdit::returnPressed, this, &Form1::Command1_Click);
    Txt1_[member] = box;
    placed_.push_back({box, place::kTxt1[member]});

    QLabel* label = CaptionLabel(this, "Label1", name);
    label->setProperty(kIndexProperty, index);
    label->setBuddy(box);
    placed_.push_back({label, place::kLabel1[member]});
  }
  setTabOrder(Command1_, Txt1_[0]);
  setTabOrder(Txt1_[0], Txt1_[1]);
  setTabOrder(Txt1_[1], Txt1_[2]);

  QLabel* Label4 = CaptionLabel(this, "Label4", QStringLiteral("Lk"));
  QLabel* Label5 = CaptionLabel(this, "Label5", QStringLiteral("Lk"));
  QLabel* Label7 = CaptionLabel(this, "Label7", QStringLiteral("DL"));
  Label2_ = MakeOutputBox(this, "Label2", QStringLiteral("Lk, длина с запасом"), Label4);
  Label3_ =
      MakeOutputBox(this, "Label3", QStringLiteral("Lk, длина с запасом, округлённая до кратной 5"), Label5);
  Label6_ = MakeOutputBox(this, "Label6", QStringLiteral("DL, разность длин"), Label7);
  for (QLabel* caption : {Label4, Label5, Label7}) caption->raise();  // over its box, as above
  placed_.push_back({Label2_, place::kLabel2});
  placed_.push_back({Label3_, place::kLabel3});
  placed_.push_back({Label6_, place::kLabel6});
  placed_.push_back({Label4, place::kLabel4});
  placed_.push_back({Label5, place::kLabel5});
  placed_.push_back({Label7, place::kLabel7});

  ColourControls();
  PlaceControls();
  Command1_->setFocus();
}

void Form1::PlaceControls() {
  std::vector<Need> needs;
  needs.reserve(placed_.size());
  for (const Placed& placed : placed_) {
    QSize size;
    if (auto* box = qobject_cast<OutputBox*>(placed.control)) {
      box->FitIndentToFont();
      size = box->SizeFor(Widest(decimal_separator_, WidestDigit(box->font())));
    } else {
      size = Needed(placed.control);
    }
    needs.push_back({placed.place, size.width(), size.height()});
  }
  scale_ = FitScale(needs);
  for (const Placed& placed : placed_) {
    const PixelRect pixels = ToPixels(placed.place, scale_);
    placed.control->setGeometry(pixels.x, pixels.y, pixels.width, pixels.height);
  }
  const PixelRect client = ToPixels(place::kForm1, scale_);
  resize(client.width, client.height);
}

void Form1::ColourControls() {
  for (OutputBox* box : {Label2_, Label3_, Label6_}) box->ApplyColours(palette());
  for (int index = 0; index < kBoxCount; ++index)
    ShowEntryState(index, marked_[static_cast<std::size_t>(index)]);
}

void Form1::changeEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
      // The controls may learn of the change after the window: measure them once
      // all have.
      if (!place_pending_) {
        place_pending_ = true;
        QTimer::singleShot(0, this, [this] {
          place_pending_ = false;
          PlaceControls();
        });
      }
      break;
    case QEvent::PaletteChange: ColourControls(); break;
    default: break;
  }
  QWidget::changeEvent(event);
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (watched == Command1_) {
      Command1_GotFocus();
    } else if (watched->objectName() == QLatin1String("Txt1")) {
      Txt1_GotFocus(watched->property(kIndexProperty).toInt(), static_cast<QFocusEvent*>(event)->reason());
    }
  }
  return QWidget::eventFilter(watched, event);
}

void Form1::Txt1_Change(int index) { CaptureInput(index); }

// Only a move of the user's into the box selects its text: not the window becoming
// active again, nor a closing popup, which would throw away the caret of an edit.
void Form1::Txt1_GotFocus(int index, Qt::FocusReason reason) {
  switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason: SelectAllText(index); break;
    case Qt::MouseFocusReason:
      // The click that gave the focus goes on to place the caret and would undo a
      // selection made now; select once it has been handled.
      QTimer::singleShot(0, this, [this, index] {
        if (Txt1_[static_cast<std::size_t>(index)]->hasFocus()) SelectAllText(index);
      });
      break;
    default: break;
  }
}

// The style draws a focus frame only once the window has seen a focus move by the
// keyboard; the button has the focus from the start, so show it from the start.
void Form1::Command1_GotFocus() {
  setAttribute(Qt::WA_KeyboardFocusChange);
  Command1_->update();
}

void Form1::Command1_Click() { ComputeLengths(); }

void Form1::CaptureInput(int index) {
  if (index < 0 || index >= kBoxCount) return;
  state_.CaptureInput(index, Txt1_[static_cast<std::size_t>(index)]->text().toStdString());
  ShowEntryState(index);
}

void Form1::ComputeLengths() {
  if (const std::optional<int> invalid = state_.FirstInvalid()) {
    const int index = *invalid;
    ShowEntryState(index, true);
    ShowMessage(QString::fromStdString(
        InvalidEntryMessage(index, state_.error(index), decimal_separator_.toStdString())));
    Txt1_[static_cast<std::size_t>(index)]->setFocus(Qt::OtherFocusReason);
    SelectAllText(index);
    return;
  }
  const Outcome outcome = cable::ComputeLengths(state_.values());
  if (outcome.Lk) Label2_->SetResult(ResultText(*outcome.Lk));
  if (outcome.Lk5) Label3_->SetResult(ResultText(*outcome.Lk5));
  if (outcome.DL) Label6_->SetResult(ResultText(*outcome.DL));
  if (outcome.fault != Fault::None) ShowMessage(QString::fromStdString(FaultMessage(outcome.fault)));
}

void Form1::SelectAllText(int index) {
  QLineEdit* box = Txt1_[static_cast<std::size_t>(index)];
  box->setCursorPosition(0);
  box->setSelection(0, static_cast<int>(box->text().size()));
}

// A refused box shows its text in a red readable on the box, and says why in its
// tool tip and to assistive tools. The beginning of a number is not refused while
// it is being typed.
void Form1::ShowEntryState(int index, bool refused) {
  const auto member = static_cast<std::size_t>(index);
  QLineEdit* box = Txt1_[member];
  const EntryError error = state_.error(index);
  marked_[member] = error != EntryError::None && (error != EntryError::Incomplete || refused);
  if (!marked_[member]) {
    box->setPalette(QPalette());
    box->setToolTip(QString());
    box->setAccessibleDescription(QString());
    return;
  }
  QPalette own;
  const Rgb red = WarningRedOn(ToRgb(palette().color(QPalette::Active, QPalette::Base)));
  own.setColor(QPalette::Text, QColor(red.red, red.green, red.blue));
  box->setPalette(own);
  const QString tip = QString::fromStdString(EntryErrorTip(index, error, decimal_separator_.toStdString()));
  box->setToolTip(tip);
  box->setAccessibleDescription(tip);
}

void Form1::ShowMessage(const QString& text) {
  QMessageBox box(QMessageBox::Warning, kCaption, text, QMessageBox::Ok, this);
  box.exec();
  activateWindow();  // not every platform gives the focus back by itself
}

QString Form1::ResultText(float value) const {
  return QString::fromStdString(SingleToText(value, decimal_separator_.toStdString()));
}

}  // namespace cable
