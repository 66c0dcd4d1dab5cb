// cable: the cable length with its margin, rounded to a multiple of 5, and the
// difference of two lengths, in one small window.
#include <QApplication>

#include "command_line.h"
#include "form1.h"
#include "program_icon.h"
#include "programs.h"
#include "version.h"

int main(int argc, char* argv[]) {
  // Before the window system: --help and --version need no display.
  if (auto status = cli::HandleArguments(cli::CableCommand(), argc, argv)) return *status;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("cable"));
  QApplication::setApplicationVersion(QString::fromLatin1(cli::kProjectVersion));
  QApplication::setDesktopFileName(QString::fromLatin1(cli::kDesktopId));
  QApplication::setWindowIcon(cable::ProgramIcon());
  cable::Form1 form;
  form.show();
  return QApplication::exec();
}
