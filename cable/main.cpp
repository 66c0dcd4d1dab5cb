// cable: the cable length with its margin, rounded to a multiple of 5, and the
// difference of two lengths, in one small window.
#include <QApplication>

#include "command_line.h"
#include "form1.h"
#include "programs.h"
#include "qt_texts.h"
#include "version.h"
#include "window_system.h"

int main(int argc, char* argv[]) {
  // Before the window system: --help and --version need no display.
  if (auto status = cli::HandleArguments(cli::CableCommand(), argc, argv)) return *status;
  cable::WindowSystemCheck window_system;
  QApplication app(argc, argv);
  window_system.Done();
  QApplication::setApplicationName(QStringLiteral("cable"));
  QApplication::setApplicationVersion(QString::fromLatin1(cli::kProjectVersion));
  QApplication::setDesktopFileName(QString::fromLatin1(cli::kDesktopId));
  cable::InstallQtTexts(app);
  cable::Form1 form;  // sets the window's icon, which its message boxes share
  form.show();
  return QApplication::exec();
}
