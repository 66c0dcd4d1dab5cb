// Time from exec to a program's first paint of its window, seen from outside by
// the X server itself:
//
//   bench_first_paint PROGRAM [ARGS...]
//
// Watches the root window for new top-level windows, puts a damage monitor on
// each one as it is created, starts PROGRAM and waits for the first drawing into
// a mapped top-level window: that is the moment the window's contents reach the
// screen. A drawing that leaves the window in one colour (its background, filled
// before the controls are drawn, as a busy machine can show it) does not count
// yet: the next drawing is awaited, for up to 5 s. Prints the microseconds from
// just before fork to the map and to that first drawing, and how many colours (up
// to 3) the window shows at that moment, then ends PROGRAM. Needs DISPLAY (an Xvfb will do) and the
// DAMAGE extension. The program needs no hook of any kind.
//
// PROGRAM runs in a process group of its own, and every way out of this tool (a
// paint, a timeout, an X error, SIGTERM, SIGINT, SIGHUP) ends that whole group, so
// that nothing it started outlives the measurement.
//
// Exit status: 0 measured, 1 the program ended or gave no paint, 2 no display or
// another fault of the tool itself, 128 + n ended by signal n (the program too).
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <set>

namespace {

long Since(const timespec& start) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start.tv_sec) * 1'000'000L + (now.tv_nsec - start.tv_nsec) / 1000;
}

pid_t child = -1;  // the program, leader of its own process group
volatile sig_atomic_t stop_signal = 0;

// Whether the program has ended, without collecting its status: while it is a
// zombie its pid stays reserved, so its process group can still be signalled
// safely.
bool Ended() {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == child;
}

// Ends the program's whole process group: SIGTERM, up to two seconds for the
// program to go, then SIGKILL for whatever of the group is left.
void Stop() {
  if (child <= 0) return;
  kill(-child, SIGTERM);
  for (int i = 0; i < 100 && !Ended(); ++i) usleep(20'000);
  kill(-child, SIGKILL);
  waitpid(child, nullptr, 0);
  child = -1;
}

void OnSignal(int signal) { stop_signal = signal; }

// Requests on the program's windows, which may go away at any moment, or never
// accept them (a damage monitor on an InputOnly window, such as the hidden window
// of a session-bus launcher, is a BadMatch). Errors on these are part of watching
// foreign windows and are ignored; any other error is a fault of the tool.
int damage_major = -1;
bool xerror = false;

int OnXError(Display* display, XErrorEvent* error) {
  if (error->request_code == damage_major || error->request_code == X_GetWindowAttributes ||
      error->request_code == X_GetImage)
    return 0;
  char text[256];
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "bench_first_paint: X error: %s (request %d)\n", text, error->request_code);
  xerror = true;
  return 0;
}

int OnXIOError(Display*) {
  std::fputs("bench_first_paint: lost the connection to the X server\n", stderr);
  Stop();
  _exit(2);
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
  int damage_event = 0, damage_error = 0, first_event = 0, first_error = 0;
  if (!XDamageQueryExtension(display, &damage_event, &damage_error) ||
      !XQueryExtension(display, "DAMAGE", &damage_major, &first_event, &first_error)) {
    std::fputs("bench_first_paint: the X server has no DAMAGE extension\n", stderr);
    return 2;
  }
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnXIOError);
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  struct sigaction action {};
  action.sa_handler = OnSignal;  // no SA_RESTART: the wait below must wake up
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);

  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  child = fork();
  if (child < 0) {
    std::perror("bench_first_paint: fork");
    return 2;
  }
  if (child == 0) {
    setpgid(0, 0);
    close(ConnectionNumber(display));
    execvp(argv[1], argv + 1);
    std::perror("bench_first_paint: exec");
    _exit(127);
  }
  setpgid(child, child);  // also here, so that no signal can come before the child's own call

  auto give_up = [&](const char* why, int status) {
    if (why) std::fprintf(stderr, "bench_first_paint: %s\n", why);
    Stop();
    XCloseDisplay(display);
    return status;
  };
  std::set<Window> created, mapped;
  long map_us = -1;
  constexpr long kTimeoutUs = 30'000'000;
  // A drawing in one colour: reported as the paint only when nothing follows it.
  constexpr long kBlankWaitUs = 5'000'000;
  long blank_us = -1;
  auto report = [&](long paint_us, int colours) {
    std::printf("%ld %ld %d\n", map_us, paint_us, colours);
    std::fflush(stdout);
    return give_up(nullptr, 0);
  };
  for (;;) {
    while (XPending(display) == 0) {
      if (blank_us >= 0 && Since(start) - blank_us > kBlankWaitUs) return report(blank_us, 1);
      if (stop_signal) return give_up(nullptr, 128 + stop_signal);
      if (xerror) return give_up("stopped on the X error", 2);
      if (Since(start) > kTimeoutUs) return give_up("no paint within 30 s", 1);
      if (Ended()) return give_up("the program ended before painting", 1);
      pollfd p{ConnectionNumber(display), POLLIN, 0};
      poll(&p, 1, 50);
    }
    if (stop_signal) return give_up(nullptr, 128 + stop_signal);
    if (xerror) return give_up("stopped on the X error", 2);
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
      // The window may already be gone, or be one that takes no monitor: the
      // error handler drops the failed request, and no damage ever comes for it.
      created.insert(event.xcreatewindow.window);
      XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
      XFlush(display);
    } else if (event.type == DestroyNotify) {
      created.erase(event.xdestroywindow.window);
      mapped.erase(event.xdestroywindow.window);
    } else if (event.type == MapNotify && created.count(event.xmap.window)) {
      mapped.insert(event.xmap.window);
      if (map_us < 0) map_us = Since(start);
    } else if (event.type == damage_event + XDamageNotify) {
      auto& damage = reinterpret_cast<XDamageNotifyEvent&>(event);
      if (mapped.count(damage.drawable)) {
        long paint_us = Since(start);
        int colours = Colours(display, damage.drawable);
        if (colours > 1) return report(paint_us, colours);
        if (blank_us < 0) blank_us = paint_us;
      }
      XDamageSubtract(display, damage.damage, None, None);
    }
  }
}
