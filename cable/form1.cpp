#include "form1.h"

#include <QClipboard>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPalette>
#include <QTimer>
#include <algorithm>

#include "colours.h"
#include "focus_button.h"
#include "output_box.h"
#include "program_icon.h"

namespace cable {

namespace {

const QString kCaptionText = QString::fromUtf8(kCaption);

// A caption whose key (Alt and its marked character) moves the focus to its box:
// also to an output box, which takes the focus no other way.
class Caption : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::Shortcut && buddy() && buddy()->focusPolicy() == Qt::NoFocus) {
      buddy()->setFocus(Qt::ShortcutFocusReason);
      return true;
    }
    return QLabel::event(event);
  }
};

QLabel* CaptionLabel(QWidget* parent, const char* name, const char* caption, char mnemonic) {
  auto* label = new Caption(QString::fromStdString(CaptionWithMnemonic(caption, mnemonic)), parent);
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
  return QString::fromStdString(
      cable::WidestResult(decimal_separator.toStdString(), static_cast<char>(digit.unicode())));
}

Rgb ToRgb(const QColor& colour) { return {colour.red(), colour.green(), colour.blue()}; }

}  // namespace

QString Form1::WidestResult(const QString& decimal_separator) {
  return Widest(decimal_separator, QLatin1Char('8'));
}

Form1::Form1(QWidget* parent)
    : Form1(QString::fromStdString(ShownDecimalSeparator(QLocale::system().decimalPoint().toStdString())),
            parent) {}

Form1::Form1(const QString& decimal_separator, QWidget* parent)
    : QWidget(parent), decimal_separator_(decimal_separator), calculator_(decimal_separator.toStdString()) {
  setObjectName(QStringLiteral("Form1"));
  // Fixed in size: no maximise button either.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setWindowTitle(kCaptionText);
  setWindowIcon(ProgramIcon());

  // The button and the entry boxes in tab order. Each caption label comes after
  // its box, so it is drawn on top where the two overlap by a pixel.
  Command1_ = new FocusButton(QString::fromUtf8(kButtonText), this);
  Command1_->setObjectName(QStringLiteral("Command1"));
  Command1_->setDefault(true);
  Command1_->installEventFilter(this);
  connect(Command1_, &QPushButton::clicked, this, &Form1::Command1_Click);
  placed_.push_back({Command1_, place::kCommand1});

  for (int index = 0; index < kBoxCount; ++index) {
    const auto member = static_cast<std::size_t>(index);
    const QString name = QString::fromLatin1(kEntryCaptions[member]);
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

    QLabel* label = CaptionLabel(this, "Label1", kEntryCaptions[member], kEntryMnemonics[member]);
    label->setProperty(kIndexProperty, index);
    label->setBuddy(box);
    placed_.push_back({label, place::kLabel1[member]});
  }
  setTabOrder(Command1_, Txt1_[0]);
  setTabOrder(Txt1_[0], Txt1_[1]);
  setTabOrder(Txt1_[1], Txt1_[2]);

  const auto text = [](const char* utf8) { return QString::fromUtf8(utf8); };
  const auto caption = [this](const char* name, OutputIndex out) {
    return CaptionLabel(this, name, kOutputTexts[out].caption, kOutputTexts[out].mnemonic);
  };
  QLabel* Label4 = caption("Label4", kOutLabel2);
  QLabel* Label5 = caption("Label5", kOutLabel3);
  QLabel* Label7 = caption("Label7", kOutLabel6);
  Label2_ = MakeOutputBox(this, "Label2", text(kOutputTexts[kOutLabel2].accessible_name), Label4);
  Label3_ = MakeOutputBox(this, "Label3", text(kOutputTexts[kOutLabel3].accessible_name), Label5);
  Label6_ = MakeOutputBox(this, "Label6", text(kOutputTexts[kOutLabel6].accessible_name), Label7);
  for (QLabel* caption : {Label4, Label5, Label7}) caption->raise();  // over its box, as above
  for (OutputBox* box : {Label2_, Label3_, Label6_})
    connect(box, &OutputBox::Selected, this, [this, box] { selected_result_ = box; });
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
  // Nothing follows a change of size, so the user is offered none.
  setFixedSize(client.width, client.height);
}

void Form1::ColourControls() {
  for (OutputBox* box : {Label2_, Label3_, Label6_}) box->ApplyColours(palette());
  for (int index = 0; index < kBoxCount; ++index) ShowEntryState(index);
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
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy) &&
      watched->objectName() == QLatin1String("Txt1") && CopyResultSelection()) {
    return true;
  }
  if (event->type() == QEvent::FocusIn) {
    if (watched == Command1_) {
      Command1_GotFocus();
    } else if (watched->objectName() == QLatin1String("Txt1")) {
      Txt1_GotFocus(watched->property(kIndexProperty).toInt(), static_cast<QFocusEvent*>(event)->reason());
    }
  }
  return QWidget::eventFilter(watched, event);
}

void Form1::Txt1_Change(int index) {
  selected_result_ = nullptr;
  CaptureInput(index);
}

// A result selected with the mouse leaves the focus in its entry; so Ctrl+C there
// copies that selection, for as long as it is shown and nothing has been edited.
bool Form1::CopyResultSelection() {
  if (!selected_result_ || !selected_result_->hasSelectedText()) return false;
  QGuiApplication::clipboard()->setText(selected_result_->selectedText());
  return true;
}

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
  calculator_.CaptureInput(index, Txt1_[static_cast<std::size_t>(index)]->text().toStdString());
  ShowEntryState(index);
}

void Form1::ComputeLengths() {
  const Click click = calculator_.ComputeLengths();
  if (click.refused) {
    const int index = *click.refused;
    ShowEntryState(index);
    ShowMessage(QString::fromStdString(click.message));
    Txt1_[static_cast<std::size_t>(index)]->setFocus(Qt::OtherFocusReason);
    SelectAllText(index);
    return;
  }
  const std::array<OutputBox*, kOutputCount> boxes{Label2_, Label3_, Label6_};
  for (std::size_t out = 0; out < boxes.size(); ++out) {
    if (click.results[out]) boxes[out]->SetResult(QString::fromStdString(*click.results[out]));
  }
  if (!click.message.empty()) ShowMessage(QString::fromStdString(click.message));
}

void Form1::SelectAllText(int index) {
  QLineEdit* box = Txt1_[static_cast<std::size_t>(index)];
  box->setCursorPosition(0);
  box->setSelection(0, static_cast<int>(box->text().size()));
}

// A refused box shows its text in a red readable on the box, and says why in its
// tool tip and to assistive tools. The beginning of a number is not refused while
// it is being typed.
void Form1::ShowEntryState(int index) {
  QLineEdit* box = Txt1_[static_cast<std::size_t>(index)];
  if (!calculator_.Marked(index)) {
    box->setPalette(QPalette());
    box->setToolTip(QString());
    box->setAccessibleDescription(QString());
    return;
  }
  QPalette own;
  const Rgb red = WarningRedOn(ToRgb(palette().color(QPalette::Active, QPalette::Base)));
  own.setColor(QPalette::Text, QColor(red.red, red.green, red.blue));
  box->setPalette(own);
  const QString tip = QString::fromStdString(calculator_.Tip(index));
  box->setToolTip(tip);
  box->setAccessibleDescription(tip);
}

void Form1::ShowMessage(const QString& text) {
  QMessageBox box(QMessageBox::Warning, kCaptionText, text, QMessageBox::Ok, this);
  box.exec();
  activateWindow();  // not every platform gives the focus back by itself
}

}  // namespace cable
