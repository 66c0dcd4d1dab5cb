// A stand-in for a window program, for the tests of bench_first_paint:
//
//   paint_fixture MODE PIDFILE
//
// Writes its pid (and that of any helper it starts) to PIDFILE, one a line, does
// what MODE says before showing its real window, then paints that window in two
// colours and waits to be ended. Modes:
//   plain       only the real window
//   input-only  first a hidden InputOnly top-level window, which takes no damage
//               monitor (what a session-bus launcher started by a toolkit shows)
//   destroyed   first a top-level window destroyed at once, before anyone can
//               watch it
//   helper      first a helper process in the same process group that would
//               outlive the program if nobody ended it
//   no-paint    ends with status 3 without showing anything
//   hidden      connects and never shows a window
//   stubborn    ignores SIGTERM
#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: paint_fixture MODE PIDFILE\n", stderr);
    return 2;
  }
  const char* mode = argv[1];
  FILE* pids = std::fopen(argv[2], "w");
  if (!pids) return 2;
  std::fprintf(pids, "%d\n", static_cast<int>(getpid()));
  if (std::strcmp(mode, "helper") == 0) {
    pid_t helper = fork();
    if (helper == 0) {
      for (;;) pause();
    }
    std::fprintf(pids, "%d\n", static_cast<int>(helper));
  }
  std::fclose(pids);
  if (std::strcmp(mode, "no-paint") == 0) return 3;
  if (std::strcmp(mode, "stubborn") == 0) signal(SIGTERM, SIG_IGN);

  Display* display = XOpenDisplay(nullptr);
  if (!display) return 2;
  if (std::strcmp(mode, "hidden") == 0) {
    for (;;) pause();
  }
  int screen = DefaultScreen(display);
  Window root = RootWindow(display, screen);
  if (std::strcmp(mode, "input-only") == 0) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    XCreateWindow(display, root, -20, -20, 10, 10, 0, CopyFromParent, InputOnly, CopyFromParent,
                  CWOverrideRedirect, &attributes);
    XSync(display, False);
  } else if (std::strcmp(mode, "destroyed") == 0) {
    // Created and destroyed in one batch of requests: the watcher's monitor for it
    // arrives after it is gone.
    Window gone = XCreateSimpleWindow(display, root, 0, 0, 50, 50, 0, 0, 0);
    XDestroyWindow(display, gone);
    XSync(display, False);
  }

  unsigned long white = WhitePixel(display, screen), black = BlackPixel(display, screen);
  Window window = XCreateSimpleWindow(display, root, 10, 10, 120, 80, 0, black, white);
  XSelectInput(display, window, ExposureMask);
  XMapWindow(display, window);
  GC gc = XCreateGC(display, window, 0, nullptr);
  XSetForeground(display, gc, black);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == Expose && event.xexpose.count == 0) {
      XFillRectangle(display, window, gc, 20, 20, 40, 30);
      XFlush(display);
    }
  }
}
