// cable: the cable length with its margin, rounded to a multiple of 5, and the
// difference of two lengths, in one small window.
#include <QApplication>

#include "form1.h"
#include "program_icon.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("cable"));
  QApplication::setApplicationVersion(QStringLiteral(CABLE_VERSION));
  QApplication::setWindowIcon(cable::ProgramIcon());
  cable::Form1 form;
  form.show();
  return QApplication::exec();
}
