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
#include <array>
#include <chrono>
#include <cmath>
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

#include "child_processes.h"
#include "layout.h"

// Last: Xlib defines macros such as None and Status.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace cable_test;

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

// A property of 32-bit items, which Xlib hands over as longs.
std::vector<long> LongProperty(Display* display, Window window, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom atom = XInternAtom(display, name, False);
  if (XGetWindowProperty(display, window, atom, 0, 64, False, AnyPropertyType, &type, &format, &items, &after,
                         &data) != Success ||
      !data) {
    return {};
  }
  std::vector<long> values;
  if (format == 32) values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + items);
  XFree(data);
  return values;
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
  bool Holds(int x, int y) const { return x >= 0 && y >= 0 && x < image_->width && y < image_->height; }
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

// The built program on an X server of its own, its window "Cables" mapped.
// `resources` go to the root window first, as a desktop's settings do.
class ProgramWindow {
 public:
  ProgramWindow(const char* screen, std::vector<std::string> env, const std::string& resources = "")
      : server_(screen) {
    if (server_.name().empty()) {
      failure_ = "Xvfb did not start (is the package xvfb installed?)";
      return;
    }
    WaitUntil([&] {
      connection_.reset(XOpenDisplay(server_.name().c_str()));
      return connection_ != nullptr;
    });
    Display* shown = display();
    if (!shown) {
      failure_ = "no connection to " + server_.name();
      return;
    }
    if (!resources.empty()) {
      XChangeProperty(shown, DefaultRootWindow(shown), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(resources.data()),
                      static_cast<int>(resources.size()));
      XSync(shown, False);
    }
    env.insert(env.end(), {"DISPLAY=" + server_.name(), "QT_QPA_PLATFORM=xcb", "LC_ALL=C"});
    program_.emplace(std::vector<std::string>{CABLE_PROGRAM}, env);
    if (!program_->started()) {
      failure_ = "the program did not start";
    } else if (!WaitUntil([&] { return (window_ = FindWindow(shown, "Cables")) != 0; })) {
      failure_ = "no window \"Cables\"";
    } else if (!XGetWindowAttributes(shown, window_, &attributes_)) {
      failure_ = "no attributes of the window";
    }
  }

  // Empty when the window is up.
  const std::string& failure() const { return failure_; }
  Display* display() const { return connection_.get(); }
  Window window() const { return window_; }
  const XWindowAttributes& attributes() const { return attributes_; }
  Child& program() { return *program_; }

 private:
  VirtualDisplay server_;
  std::unique_ptr<Display, int (*)(Display*)> connection_{nullptr, XCloseDisplay};
  std::optional<Child> program_;
  Window window_ = 0;
  XWindowAttributes attributes_{};
  std::string failure_;
};

TEST(WindowTest, ProgramOpensItsWindowAndEndsWhenItIsClosed) {
  ProgramWindow up("800x600x24", {});
  ASSERT_EQ(up.failure(), "");
  Display* display = up.display();
  const Window window = up.window();
  const XWindowAttributes& attributes = up.attributes();
  // The size of 3975 x 1995 twips at a scale that the font decides, never below
  // 12 twips a pixel.
  EXPECT_GE(attributes.width, 331);
  EXPECT_GE(attributes.height, 166);
  const std::optional<double> scale = ScaleOf(attributes.width, attributes.height);
  ASSERT_TRUE(scale) << attributes.width << " x " << attributes.height << " is no scale of the form";

  // Fixed in size, and no maximise offered to the window manager.
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(display, window, &hints, &supplied));
  ASSERT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
  EXPECT_EQ(hints.min_width, attributes.width);
  EXPECT_EQ(hints.max_width, attributes.width);
  EXPECT_EQ(hints.min_height, attributes.height);
  EXPECT_EQ(hints.max_height, attributes.height);
  const std::vector<long> motif = LongProperty(display, window, "_MOTIF_WM_HINTS");
  ASSERT_GE(motif.size(), 3u) << "the window's functions and decorations are given";
  constexpr long kFunctions = 1, kDecorations = 2, kFunctionMaximize = 16, kDecorationMaximize = 64;
  ASSERT_TRUE((motif[0] & kFunctions) && (motif[0] & kDecorations));
  EXPECT_FALSE(motif[1] & kFunctionMaximize);
  EXPECT_FALSE(motif[2] & kDecorationMaximize);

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
  EXPECT_EQ(up.program().WaitExit(), 0);
}

// ---- The output boxes' frames at every scale ------------------------------------

// What is found of a box's frame, in device pixels: the outermost pixel of each
// edge and how many dark pixels deep each edge is.
struct Frame {
  int left = 0, right = 0, top = 0, bottom = 0;
  std::array<int, 4> depth{};  // left, right, top, bottom
};

// From the box's middle outwards: past the box's own colour, the first pixels must
// be the dark frame, then something that is not dark.
std::optional<std::pair<int, int>> EdgeFrom(const Screenshot& shot, int x, int y, int dx, int dy, int limit,
                                            std::string* why) {
  const Rgb inside = shot.At(x, y);
  int steps = 0;
  const auto same = [&](Rgb c) { return c.r == inside.r && c.g == inside.g && c.b == inside.b; };
  while (steps < limit && shot.Holds(x, y) && same(shot.At(x, y))) x += dx, y += dy, ++steps;
  if (steps >= limit || !shot.Holds(x, y) || shot.At(x, y).Brightness() > 96) {
    *why = "no dark frame after the box's colour at " + std::to_string(x) + "," + std::to_string(y);
    return std::nullopt;
  }
  int depth = 0;
  while (depth < limit && shot.Holds(x, y) && shot.At(x, y).Brightness() <= 96) x += dx, y += dy, ++depth;
  return std::pair(dx + dy > 0 ? (dx ? x - 1 : y - 1) : (dx ? x + 1 : y + 1), depth);
}

// The frame of the box at `place`, in a window `width` device pixels wide; every
// pixel of each edge, corner to corner, must be dark.
std::optional<Frame> FindFrame(const Screenshot& shot, const cable::TwipsRect& place, int width,
                               std::string* why) {
  const double ratio = width / static_cast<double>(cable::place::kForm1.width);
  const int x = static_cast<int>((place.left + place.width / 2.0) * ratio);
  const int y = static_cast<int>((place.top + place.height / 2.0) * ratio);
  const int limit = static_cast<int>(place.width * ratio);
  const auto left = EdgeFrom(shot, x, y, -1, 0, limit, why);
  const auto right = EdgeFrom(shot, x, y, 1, 0, limit, why);
  const auto top = EdgeFrom(shot, x, y, 0, -1, limit, why);
  const auto bottom = EdgeFrom(shot, x, y, 0, 1, limit, why);
  if (!left || !right || !top || !bottom) return std::nullopt;
  Frame frame{left->first,
              right->first,
              top->first,
              bottom->first,
              {left->second, right->second, top->second, bottom->second}};
  for (int row = frame.top; row <= frame.bottom; ++row) {
    for (int d = 0; d < frame.depth[0]; ++d) {
      if (shot.At(frame.left + d, row).Brightness() > 96)
        *why = "left edge broken at row " + std::to_string(row);
    }
    for (int d = 0; d < frame.depth[1]; ++d) {
      if (shot.At(frame.right - d, row).Brightness() > 96)
        *why = "right edge broken at row " + std::to_string(row);
    }
  }
  for (int column = frame.left; column <= frame.right; ++column) {
    for (int d = 0; d < frame.depth[2]; ++d) {
      if (shot.At(column, frame.top + d).Brightness() > 96)
        *why = "top edge broken at " + std::to_string(column);
    }
    for (int d = 0; d < frame.depth[3]; ++d) {
      if (shot.At(column, frame.bottom - d).Brightness() > 96)
        *why = "bottom edge broken at " + std::to_string(column);
    }
  }
  if (!why->empty()) return std::nullopt;
  return frame;
}

struct ScaleCase {
  const char* name;
  std::vector<std::string> env;
  int xft_dpi;   // 0: none in the X resources
  double ratio;  // device pixels per logical pixel that the case gives
};
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class FrameTest : public testing::TestWithParam<ScaleCase> {};

// Every edge of every output box is drawn whole and as deep as the others, where
// the scale puts the box, at the scales of common screens and settings.
TEST_P(FrameTest, EveryEdgeOfEachOutputBoxSurvives) {
  const std::string resources =
      GetParam().xft_dpi ? "Xft.dpi:\t" + std::to_string(GetParam().xft_dpi) + "\n" : std::string();
  ProgramWindow up("2400x1600x24", GetParam().env, resources);  // room for the window at 192 dpi
  ASSERT_EQ(up.failure(), "");
  Display* display = up.display();
  const Window window = up.window();
  const XWindowAttributes& attributes = up.attributes();
  const std::optional<double> scale =
      ScaleOf(static_cast<int>(std::lround(attributes.width / GetParam().ratio)),
              static_cast<int>(std::lround(attributes.height / GetParam().ratio)));
  EXPECT_TRUE(scale) << attributes.width << " x " << attributes.height << " device pixels at ratio "
                     << GetParam().ratio;

  namespace place = cable::place;
  const Box outputs[] = {{"Label2", place::kLabel2}, {"Label3", place::kLabel3}, {"Label6", place::kLabel6}};
  std::string why;
  // The first paint may come a little after the window is mapped.
  WaitUntil([&] {
    Screenshot shot(display, window, attributes.width, attributes.height);
    why.clear();
    return shot.valid() && FindFrame(shot, outputs[2].place, attributes.width, &why);
  });
  Screenshot shot(display, window, attributes.width, attributes.height);
  ASSERT_TRUE(shot.valid());
  const double device_per_twip = attributes.width / static_cast<double>(place::kForm1.width);
  for (const Box& box : outputs) {
    SCOPED_TRACE(box.name);
    why.clear();
    const std::optional<Frame> frame = FindFrame(shot, box.place, attributes.width, &why);
    ASSERT_TRUE(frame) << why;
    // Where the box is, within the pixel that rounding may add on either side.
    EXPECT_NEAR(frame->left, box.place.left * device_per_twip, 2.0);
    EXPECT_NEAR(frame->right + 1, (box.place.left + box.place.width) * device_per_twip, 2.0);
    EXPECT_NEAR(frame->top, box.place.top * device_per_twip, 2.0);
    EXPECT_NEAR(frame->bottom + 1, (box.place.top + box.place.height) * device_per_twip, 2.0);
    // Alike on every side, and as thick as the screen's scale rounds to.
    const int expected = std::max(1, static_cast<int>(std::lround(GetParam().ratio)));
    EXPECT_EQ(frame->depth, (std::array<int, 4>{expected, expected, expected, expected}));
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, FrameTest,
                         testing::Values(ScaleCase{"Plain96", {}, 0, 1.0},
                                         ScaleCase{"FontDpi110", {"QT_FONT_DPI=110"}, 0, 110 / 96.0},
                                         ScaleCase{"FontDpi120", {"QT_FONT_DPI=120"}, 0, 1.25},
                                         ScaleCase{"ScaleFactor125", {"QT_SCALE_FACTOR=1.25"}, 0, 1.25},
                                         ScaleCase{"XftDpi120", {}, 120, 1.25},
                                         ScaleCase{"FontDpi144", {"QT_FONT_DPI=144"}, 0, 1.5},
                                         ScaleCase{"FontDpi192", {"QT_FONT_DPI=192"}, 0, 2.0}),
                         [](const testing::TestParamInfo<ScaleCase>& info) {
                           return std::string(info.param.name);
                         });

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
