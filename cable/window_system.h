// The start of the application without a window system to show the window on (no
// DISPLAY, no X server, an unknown QT_QPA_PLATFORM): one plain line on standard
// error and exit status 1, in place of Qt's own lines and abort.
#pragma once

namespace cable {

// Lives across the construction of the QApplication. Meanwhile Qt's messages are
// held back; a fatal one ends the program as above, and Done() passes the others on.
class WindowSystemCheck {
 public:
  WindowSystemCheck();
  ~WindowSystemCheck();
  WindowSystemCheck(const WindowSystemCheck&) = delete;
  WindowSystemCheck& operator=(const WindowSystemCheck&) = delete;

  // The application is up: the held messages go to Qt's handler, as they would
  // have without the check.
  void Done();
};

}  // namespace cable
