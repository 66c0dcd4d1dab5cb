#include "form1.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLocale>
#include <QMessageBox>
#include <QPalette>
#include <QTimer>

#include "messages.h"
#include "number_text.h"
#include "program_icon.h"

namespace cable {

namespace {

const QString kCaption = QStringLiteral("Cables");

QLabel* CaptionLabel(QWidget* parent, const char* name, const QString& text, const QRect& place) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(place);
  return label;
}

// A label that shows a result: the colour of highlighted text behind it, a
// single-line border, and no focus or editing.
QLabel* OutputBox(QWidget* parent, const char* name, const QRect& place) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(place);
  label->setFrameStyle(QFrame::Box | QFrame::Plain);
  label->setLineWidth(1);
  label->setIndent(2);  // the indent Qt gives a framed label would cost a digit
  label->setAutoFillBackground(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::HighlightedText));
  label->setPalette(palette);
  label->setFocusPolicy(Qt::NoFocus);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  return label;
}

int RoundTwips(int twips) { return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel; }

}  // namespace

QRect TwipsToPixels(int left, int top, int width, int height) {
  const int x = RoundTwips(left);
  const int y = RoundTwips(top);
  return {x, y, RoundTwips(left + width) - x, RoundTwips(top + height) - y};
}

Form1::Form1(QWidget* parent) : Form1(QLocale::system().decimalPoint(), parent) {}

Form1::Form1(const QString& decimal_separator, QWidget* parent)
    : QWidget(parent), decimal_separator_(decimal_separator) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(kCaption);
  setWindowIcon(ProgramIcon());
  resize(TwipsToPixels(0, 0, 3975, 1995).size());

  // The button and the entry boxes in tab order. Each caption label comes after
  // its box, so it is drawn on top where the two overlap by a pixel.
  Command1_ = new QPushButton(QStringLiteral("Просчитать"), this);
  Command1_->setObjectName(QStringLiteral("Command1"));
  Command1_->setGeometry(TwipsToPixels(120, 840, 1215, 375));
  Command1_->setDefault(true);
  connect(Command1_, &QPushButton::clicked, this, &Form1::Command1_Click);

  static constexpr std::array<const char*, kBoxCount> kCaptions{"L1", "L2", "n"};
  for (int index = 0; index < kBoxCount; ++index) {
    const int left = 480 + 1200 * index;
    auto* box = new QLineEdit(this);
    box->setObjectName(QStringLiteral("Txt1"));
    box->setProperty(kIndexProperty, index);
    box->setGeometry(TwipsToPixels(left, 360, 855, 285));
    box->installEventFilter(this);
    connect(box, &QLineEdit::textChanged, this, [this, index] { Txt1_Change(index); });
    // Enter in a text box does what the default button does.
    connect(box, &QLineEdit::returnPressed, this, &Form1::Command1_Click);
    Txt1_[static_cast<std::size_t>(index)] = box;

    QLabel* label = CaptionLabel(this, "Label1", QString::fromLatin1(kCaptions[static_cast<std::size_t>(index)]),
                                 TwipsToPixels(left - 240, 360, 255, 255));
    label->setProperty(kIndexProperty, index);
    Label1_[static_cast<std::size_t>(index)] = label;
  }
  setTabOrder(Command1_, Txt1_[0]);
  setTabOrder(Txt1_[0], Txt1_[1]);
  setTabOrder(Txt1_[1], Txt1_[2]);

  Label2_ = OutputBox(this, "Label2", TwipsToPixels(1680, 960, 855, 255));
  Label3_ = OutputBox(this, "Label3", TwipsToPixels(2880, 960, 855, 255));
  Label6_ = OutputBox(this, "Label6", TwipsToPixels(2880, 1560, 855, 255));
  Label4_ = CaptionLabel(this, "Label4", QStringLiteral("Lk"), TwipsToPixels(1440, 960, 255, 255));
  Label5_ = CaptionLabel(this, "Label5", QStringLiteral("Lk"), TwipsToPixels(2640, 960, 255, 255));
  Label7_ = CaptionLabel(this, "Label7", QStringLiteral("DL"), TwipsToPixels(2640, 1560, 255, 255));

  Command1_->setFocus();
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn && watched->objectName() == QLatin1String("Txt1")) {
    Txt1_GotFocus(watched->property(kIndexProperty).toInt(), static_cast<QFocusEvent*>(event)->reason());
  }
  return QWidget::eventFilter(watched, event);
}

void Form1::Txt1_Change(int index) { CaptureInput(index); }

void Form1::Txt1_GotFocus(int index, Qt::FocusReason reason) {
  switch (reason) {
    case Qt::MouseFocusReason:
      // The click that gave the focus goes on to place the caret and would undo a
      // selection made now; select once it has been handled.
      QTimer::singleShot(0, this, [this, index] {
        if (Txt1_[static_cast<std::size_t>(index)]->hasFocus()) SelectAllText(index);
      });
      break;
    case Qt::PopupFocusReason:
      break;  // back from the box's own context menu: the focus never really left
    default:
      SelectAllText(index);
      break;
  }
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
    ShowMessage(QString::fromStdString(InvalidEntryMessage(index, state_.error(index))));
    Txt1_[static_cast<std::size_t>(index)]->setFocus(Qt::OtherFocusReason);
    SelectAllText(index);  // also when the box had the focus already
    return;
  }
  const Outcome outcome = cable::ComputeLengths(state_.values());
  if (outcome.Lk) Label2_->setText(ResultText(*outcome.Lk));
  if (outcome.Lk5) Label3_->setText(ResultText(*outcome.Lk5));
  if (outcome.DL) Label6_->setText(ResultText(*outcome.DL));
  if (outcome.fault != Fault::None) ShowMessage(QString::fromStdString(FaultMessage(outcome.fault)));
}

void Form1::SelectAllText(int index) {
  QLineEdit* box = Txt1_[static_cast<std::size_t>(index)];
  box->setCursorPosition(0);
  box->setSelection(0, static_cast<int>(box->text().size()));
}

// An invalid box shows its text in red and says why in its tool tip.
void Form1::ShowEntryState(int index) {
  QLineEdit* box = Txt1_[static_cast<std::size_t>(index)];
  const EntryError error = state_.error(index);
  if (error == EntryError::None) {
    box->setPalette(QPalette());
    box->setToolTip(QString());
    return;
  }
  QPalette palette = box->palette();
  palette.setColor(QPalette::Text, Qt::red);
  box->setPalette(palette);
  box->setToolTip(QString::fromStdString(EntryErrorTip(index, error)));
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
