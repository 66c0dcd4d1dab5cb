// The reference for the start-up of the cable calculator: a bare Qt Widgets program
// that shows the same window with the same controls in the same places (twips / 15
// = pixels) and does nothing else.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace {

QRect Twips(int left, int top, int width, int height) {
  return QRect(left / 15, top / 15, width / 15, height / 15);
}

QLabel* Caption(QWidget* window, const char* text, QRect place) {
  auto* label = new QLabel(QString::fromUtf8(text), window);
  label->setGeometry(place);
  return label;
}

QLabel* Output(QWidget* window, QRect place) {
  auto* label = new QLabel(window);
  label->setGeometry(place);
  label->setFrameStyle(QFrame::Box | QFrame::Plain);
  label->setBackgroundRole(QPalette::Highlight);
  label->setAutoFillBackground(true);
  return label;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Cables"));
  window.setFixedSize(3975 / 15, 1995 / 15);

  auto* button = new QPushButton(QString::fromUtf8("Просчитать"), &window);
  button->setGeometry(Twips(120, 840, 1215, 375));
  button->setDefault(true);
  const int lefts[3] = {240, 1440, 2640};
  const char* captions[3] = {"L1", "L2", "n"};
  for (int i = 0; i < 3; ++i) {
    Caption(&window, captions[i], Twips(lefts[i], 360, 255, 255));
    auto* box = new QLineEdit(&window);
    box->setGeometry(Twips(lefts[i] + 240, 360, 855, 285));
  }
  Caption(&window, "Lk", Twips(1440, 960, 255, 255));
  Output(&window, Twips(1680, 960, 855, 255));
  Caption(&window, "Lk", Twips(2640, 960, 255, 255));
  Output(&window, Twips(2880, 960, 855, 255));
  Caption(&window, "DL", Twips(2640, 1560, 255, 255));
  Output(&window, Twips(2880, 1560, 855, 255));
  button->setFocus();

  window.show();
  return app.exec();
}
