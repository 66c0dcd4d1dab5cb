// Time from exec to a program's first paint of its window, seen from outside by
// the X server itself:
//
//   bench_first_paint PROGRAM [ARGS...]
//
// Watches the root window for new top-level windows, puts a damage monitor on
// each one as it is created, starts PROGRAM and waits for the first drawing into
// a mapped top-level window: that is the moment the window's contents reach the
// screen. Prints the microseconds from just before fork to the map and to that
// first drawing, and how many colours (up to 3) the window shows at that moment,
// then ends PROGRAM. Needs DISPLAY (an Xvfb will do) and the
// DAMAGE extension. The program needs no hook of any kind.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <set>

namespace {

long Since(const timespec& start) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start.tv_sec) * 1'000'000L + (now.tv_nsec - start.tv_nsec) / 1000;
}

void Stop(pid_t child) {
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
}

// The number of colours in the window at the moment of the first paint, up to 3:
// a window that shows its controls has more than one.
int Colours(Display* display, Window window) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(display, window, &a)) return 0;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(a.width),
                            static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
  if (!image) return 0;
  unsigned long seen[3];
  int n = 0;
  for (int y = 0; y < a.height && n < 3; ++y)
    for (int x = 0; x < a.width && n < 3; ++x) {
      unsigned long p = XGetPixel(image, x, y);
      bool known = false;
      for (int i = 0; i < n; ++i) known = known || seen[i] == p;
      if (!known) seen[n++] = p;
    }
  XDestroyImage(image);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: bench_first_paint PROGRAM [ARGS...]\n", stderr);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fputs("bench_first_paint: cannot open the display\n", stderr);
    return 2;
  }
  int damage_event = 0, damage_error = 0;
  if (!XDamageQueryExtension(display, &damage_event, &damage_error)) {
    std::fputs("bench_first_paint: the X server has no DAMAGE extension\n", stderr);
    return 2;
  }
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t child = fork();
  if (child < 0) {
    std::perror("bench_first_paint: fork");
    return 2;
  }
  if (child == 0) {
    close(ConnectionNumber(display));
    execvp(argv[1], argv + 1);
    std::perror("bench_first_paint: exec");
    _exit(127);
  }

  std::set<Window> created, mapped;
  long map_us = -1;
  constexpr long kTimeoutUs = 30'000'000;
  for (;;) {
    while (XPending(display) == 0) {
      if (Since(start) > kTimeoutUs) {
        std::fputs("bench_first_paint: no paint within 30 s\n", stderr);
        Stop(child);
        return 1;
      }
      int status = 0;
      if (waitpid(child, &status, WNOHANG) == child) {
        std::fputs("bench_first_paint: the program ended before painting\n", stderr);
        return 1;
      }
      pollfd p{ConnectionNumber(display), POLLIN, 0};
      poll(&p, 1, 50);
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
      created.insert(event.xcreatewindow.window);
      XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
      XFlush(display);
    } else if (event.type == MapNotify && created.count(event.xmap.window)) {
      mapped.insert(event.xmap.window);
      if (map_us < 0) map_us = Since(start);
    } else if (event.type == damage_event + XDamageNotify) {
      auto& damage = reinterpret_cast<XDamageNotifyEvent&>(event);
      if (mapped.count(damage.drawable)) {
        long paint_us = Since(start);
        std::printf("%ld %ld %d\n", map_us, paint_us, Colours(display, damage.drawable));
        Stop(child);
        XCloseDisplay(display);
        return 0;
      }
      XDamageSubtract(display, damage.damage, None, None);
    }
  }
}
