// The built program itself on a real X server: an Xvfb that the test starts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "layout.h"

// Last: Xlib defines macros such as None and Status.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
// Generous: a passing wait ends as soon as its condition holds, and a loaded
// machine under the sanitizers starts the program slowly.
constexpr auto kTimeout = std::chrono::seconds(30);

bool WaitUntil(const std::function<bool()>& condition) {
  const auto end = Clock::now() + kTimeout;
  while (Clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

// A child process that is killed and reaped if the test does not end it.
class Child {
 public:
  // `env_changes` holds NAME=value to set and plain NAME to remove; `stderr_fd`, if
  // given, becomes the child's standard error.
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env_changes,
        const std::vector<int>& keep_fds = {}, int stderr_fd = -1) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      bool replaced = false;
      for (const std::string& change : env_changes) {
        const std::string name = change.substr(0, change.find('='));
        replaced |= entry.compare(0, name.size() + 1, name + "=") == 0;
      }
      if (!replaced) env.push_back(entry);
    }
    for (const std::string& change : env_changes) {
      if (change.find('=') != std::string::npos) env.push_back(change);
    }
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : keep_fds) posix_spawn_file_actions_adddup2(&actions, fd, fd);  // clears FD_CLOEXEC
    if (stderr_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stderr_fd, STDERR_FILENO);
    const int status = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0) pid_ = -1;
  }
  // Asked to end first, so that an X server removes its lock file and socket.
  ~Child() {
    if (pid_ <= 0 || exited_) return;
    kill(pid_, SIGTERM);
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (Clock::now() > end) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }

  // The exit status once the child has ended by itself, within the timeout.
  std::optional<int> WaitExit() {
    int status = 0;
    const bool ended = WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
    if (!ended) return std::nullopt;
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
};

// An Xvfb on a free display, which it reports through -displayfd.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    server_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                             "800x600x24", "-nolisten", "tcp"},
                    std::vector<std::string>{}, std::vector<int>{fds[1]});
    close(fds[1]);
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(kTimeout).count())) > 0 &&
           read(fds[0], &c, 1) == 1 && c != '\n') {
      number += c;
    }
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  const std::string& name() const { return name_; }

 private:
  std::optional<Child> server_;
  std::string name_;
};

std::string WindowName(Display* display, Window window) {
  char* name = nullptr;
  if (!XFetchName(display, window, &name) || !name) return {};
  std::string result = name;
  XFree(name);
  return result;
}

// The mapped top-level window of that name; without a window manager it is a
// direct child of the root.
Window FindWindow(Display* display, const std::string& wanted) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
          WindowName(display, children[i]) == wanted) {
        found = children[i];
      }
    }
    XFree(children);
  }
  return found;
}

// The sizes of the images in _NET_WM_ICON: width, height, then the pixels of each.
std::vector<std::pair<long, long>> IconSizes(Display* display, Window window) {
  std::vector<std::pair<long, long>> sizes;
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 20, False,
                         XA_CARDINAL, &type, &format, &items, &after, &data) != Success ||
      !data) {
    return sizes;
  }
  const long* values = reinterpret_cast<const long*>(data);  // format 32 comes as long
  for (unsigned long i = 0; i + 2 <= items;) {
    const long width = values[i], height = values[i + 1];
    sizes.emplace_back(width, height);
    i += 2 + static_cast<unsigned long>(width * height);
  }
  XFree(data);
  return sizes;
}

struct Rgb {
  int r, g, b;
  int Brightness() const { return (r + g + b) / 3; }
};

class Screenshot {
 public:
  Screenshot(Display* display, Window window, int width, int height)
      : image_(XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                         AllPlanes, ZPixmap)) {}
  ~Screenshot() {
    if (image_) XDestroyImage(image_);
  }
  Screenshot(const Screenshot&) = delete;
  Screenshot& operator=(const Screenshot&) = delete;

  bool valid() const { return image_ != nullptr; }
  Rgb At(int x, int y) const {
    const unsigned long pixel = XGetPixel(image_, x, y);
    return {Channel(pixel, image_->red_mask), Channel(pixel, image_->green_mask),
            Channel(pixel, image_->blue_mask)};
  }

 private:
  static int Channel(unsigned long pixel, unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      pixel >>= 1;
      ++shift;
    }
    return static_cast<int>((pixel & mask) * 255 / (mask ? mask : 1));
  }
  XImage* image_;
};

struct Box {
  const char* name;
  cable::TwipsRect place;
};

// An edge of a box is dark within a pixel of where the scale puts it: the window's
// exact scale is known only to the program.
bool DarkNear(const Screenshot& shot, int x, int y, bool across_x) {
  for (int d = -1; d <= 1; ++d) {
    if ((across_x ? shot.At(x + d, y) : shot.At(x, y + d)).Brightness() <= 96) return true;
  }
  return false;
}

// An output box: white inside, a dark single-line border.
bool ShowsOutputBox(const Screenshot& shot, const cable::PixelRect& box) {
  const int right = box.x + box.width - 1, bottom = box.y + box.height - 1;
  for (int x = box.x + 2; x <= right - 2; ++x) {
    if (!DarkNear(shot, x, box.y, false) || !DarkNear(shot, x, bottom, false)) return false;
  }
  for (int y = box.y + 2; y <= bottom - 2; ++y) {
    if (!DarkNear(shot, box.x, y, true) || !DarkNear(shot, right, y, true)) return false;
  }
  for (int y = box.y + 2; y < bottom - 1; ++y) {
    for (int x = box.x + 2; x < right - 1; ++x) {
      if (shot.At(x, y).Brightness() < 250) return false;
    }
  }
  return true;
}

// A caption holds text: some dark pixels on the window's light background.
bool ShowsText(const Screenshot& shot, const cable::PixelRect& box) {
  int dark = 0;
  for (int y = box.y; y < box.y + box.height; ++y) {
    for (int x = box.x; x < box.x + box.width - 1; ++x) dark += shot.At(x, y).Brightness() < 96;
  }
  return dark >= 5;
}

// The first scale that gives the window its size in pixels.
std::optional<double> ScaleOf(int width, int height) {
  for (double scale = cable::kMinimumScale; scale < 8.0; scale += cable::kScaleStep) {
    const cable::PixelRect client = cable::ToPixels(cable::place::kForm1, scale);
    if (client.width == width && client.height == height) return scale;
  }
  return std::nullopt;
}

TEST(WindowTest, ProgramOpensItsWindowAndEndsWhenItIsClosed) {
  VirtualDisplay server;
  ASSERT_FALSE(server.name().empty()) << "Xvfb did not start (is the package xvfb installed?)";
  std::unique_ptr<Display, int (*)(Display*)> connection(nullptr, XCloseDisplay);
  ASSERT_TRUE(WaitUntil([&] {
    connection.reset(XOpenDisplay(server.name().c_str()));
    return connection != nullptr;
  }));
  Display* display = connection.get();

  Child program({CABLE_PROGRAM}, {"DISPLAY=" + server.name(), "QT_QPA_PLATFORM=xcb", "LC_ALL=C"});
  ASSERT_TRUE(program.started());

  Window window = 0;
  ASSERT_TRUE(WaitUntil([&] { return (window = FindWindow(display, "Cables")) != 0; }))
      << "no window \"Cables\"";
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
  // The size of 3975 x 1995 twips at a scale that the font decides, never below
  // 12 twips a pixel.
  EXPECT_GE(attributes.width, 331);
  EXPECT_GE(attributes.height, 166);
  const std::optional<double> scale = ScaleOf(attributes.width, attributes.height);
  ASSERT_TRUE(scale) << attributes.width << " x " << attributes.height << " is no scale of the form";

  const auto icons = IconSizes(display, window);
  EXPECT_NE(std::find(icons.begin(), icons.end(), std::pair<long, long>(32, 32)), icons.end());
  EXPECT_NE(std::find(icons.begin(), icons.end(), std::pair<long, long>(16, 16)), icons.end());

  namespace place = cable::place;
  const Box outputs[] = {{"Label2", place::kLabel2}, {"Label3", place::kLabel3}, {"Label6", place::kLabel6}};
  const Box captions[] = {{"Label1(0)", place::kLabel1[0]}, {"Label1(1)", place::kLabel1[1]},
                          {"Label1(2)", place::kLabel1[2]}, {"Label4", place::kLabel4},
                          {"Label5", place::kLabel5},       {"Label7", place::kLabel7},
                          {"Command1", place::kCommand1}};
  // The first paint may come a little after the window is mapped.
  const bool painted = WaitUntil([&] {
    Screenshot shot(display, window, attributes.width, attributes.height);
    return shot.valid() && ShowsOutputBox(shot, cable::ToPixels(outputs[0].place, *scale));
  });
  EXPECT_TRUE(painted);
  Screenshot shot(display, window, attributes.width, attributes.height);
  ASSERT_TRUE(shot.valid());
  for (const Box& box : outputs)
    EXPECT_TRUE(ShowsOutputBox(shot, cable::ToPixels(box.place, *scale))) << box.name;
  for (const Box& box : captions)
    EXPECT_TRUE(ShowsText(shot, cable::ToPixels(box.place, *scale))) << box.name;
  EXPECT_GT(shot.At(5, 5).Brightness(), 200) << "the window's background is light";
  EXPECT_LT(shot.At(5, 5).Brightness(), 250) << "and not the white of the output boxes";

  // Closing the window, as a window manager asks for it, ends the program.
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &close);
  XFlush(display);
  EXPECT_EQ(program.WaitExit(), 0);
}

// ---- Without a window system ----------------------------------------------------

// A display number that no X server here answers.
std::string UnusedDisplay() {
  for (int number = 907; number < 1907; ++number) {
    struct stat info;
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
    if (stat(socket.c_str(), &info) != 0 && stat(lock.c_str(), &info) != 0)
      return ":" + std::to_string(number);
  }
  return ":1906";
}

struct NoWindowCase {
  const char* name;
  std::vector<std::string> env;
};
void PrintTo(const NoWindowCase& c, std::ostream* os) { *os << c.name; }

class NoWindowSystemTest : public testing::TestWithParam<NoWindowCase> {};

// One plain line on standard error and status 1, not Qt's lines and abort.
TEST_P(NoWindowSystemTest, EndsWithOneLineAndStatusOne) {
  char path[] = "/tmp/cable_stderr_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::vector<std::string> env = GetParam().env;
  env.push_back("LC_ALL=C.UTF-8");
  std::optional<int> status;
  {
    Child program({CABLE_PROGRAM}, env, {}, fd);
    ASSERT_TRUE(program.started());
    status = program.WaitExit();
  }
  close(fd);
  std::ifstream file(path);
  std::stringstream contents;
  contents << file.rdbuf();
  unlink(path);
  const std::string error = contents.str();
  EXPECT_EQ(status, 1) << error;
  ASSERT_FALSE(error.empty());
  EXPECT_EQ(error.find('\n'), error.size() - 1) << "one line: " << error;
  EXPECT_EQ(error.rfind("cable: ", 0), 0u) << error;
  EXPECT_NE(error.find("DISPLAY"), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoWindowSystemTest,
    testing::Values(NoWindowCase{"NoDisplay", {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}},
                    NoWindowCase{"NoServer",
                                 {"DISPLAY=" + UnusedDisplay(), "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}},
                    NoWindowCase{"UnknownPlatform", {"QT_QPA_PLATFORM=nosuchplatform", "WAYLAND_DISPLAY"}}),
    [](const testing::TestParamInfo<NoWindowCase>& info) { return std::string(info.param.name); });

}  // namespace
