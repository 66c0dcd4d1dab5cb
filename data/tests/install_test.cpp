// What `cmake --install` puts in place, where a desktop and man look for it: the
// programs, the manual pages in both languages, the desktop entry with its icon
// at every size of the theme, and the metadata naming that entry. The icons are
// checked pixel for pixel against the window's own icon images.
#include <sys/stat.h>
#include <unistd.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QString>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = fs::path(::testing::TempDir()) / ("install_test_" + std::to_string(getpid()));
    fs::remove_all(root_);
    std::string command = "DESTDIR='" + root_.string() +
                          "' '" CMAKE_COMMAND "' --install '" BUILD_DIR "' --prefix /usr >/dev/null";
    installed_ = std::system(command.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  void SetUp() override { ASSERT_TRUE(installed_) << "cmake --install failed"; }

  // A file under one of the configured directories: relative ones lie under the
  // prefix, absolute ones stand alone.
  static fs::path In(const fs::path& dir, const std::string& relative) {
    return (dir.is_absolute() ? root_ / dir.relative_path() : root_ / "usr" / dir) / relative;
  }
  static fs::path Bin(const std::string& relative) { return In(INSTALL_BINDIR, relative); }
  static fs::path Man(const std::string& relative) { return In(INSTALL_MANDIR, relative); }
  static fs::path Data(const std::string& relative) { return In(INSTALL_DATADIR, relative); }
  static fs::path Doc(const std::string& relative) { return In(INSTALL_DOCDIR, relative); }

  static inline fs::path root_;
  static inline bool installed_ = false;
};

TEST_F(Installed, ProgramsAndManualPages) {
  for (const char* program : {"loadcalc", "sccalc", "cable"}) {
    fs::path file = Bin(program);
    EXPECT_EQ(::access(file.c_str(), X_OK), 0) << file;
    EXPECT_TRUE(fs::is_regular_file(Man(std::string("man1/") + program + ".1"))) << program;
    EXPECT_TRUE(fs::is_regular_file(Man(std::string("ru/man1/") + program + ".1"))) << program;
    std::string ru = Read(Man(std::string("ru/man1/") + program + ".1"));
    EXPECT_NE(ru.find("НАЗВАНИЕ"), std::string::npos) << "the Russian page of " << program;
  }
  EXPECT_TRUE(fs::is_regular_file(Doc("README.md")));
}

TEST_F(Installed, DesktopEntryAndMetadataNameEachOther) {
  const std::string id = DESKTOP_ID;
  std::string entry = Read(Data("applications/" + id + ".desktop"));
  EXPECT_NE(entry.find("\nExec=cable\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nIcon=" + id + "\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nName=Cables\n"), std::string::npos) << entry;
  std::string metainfo = Read(Data("metainfo/" + id + ".metainfo.xml"));
  EXPECT_NE(metainfo.find("<id>" + id + "</id>"), std::string::npos);
  EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">" + id + ".desktop</launchable>"),
            std::string::npos);
  EXPECT_NE(metainfo.find("<release version=\"" PROJECT_VERSION "\""), std::string::npos);
}

struct IconCheck {
  int wrong = 0;       // pixels unlike the image
  QSet<QRgb> colours;  // the shades the icon uses
};

// The icon against the image, both of one size: a transparent pixel of the image
// must be transparent, any other one the same colour, within `tolerance` on each
// channel.
IconCheck Compare(const QImage& icon, const QImage& image, int tolerance) {
  IconCheck check;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb want = image.pixel(x, y), got = icon.pixel(x, y);
      check.colours.insert(got);
      const bool same = qAlpha(want) == 0 ? qAlpha(got) <= tolerance
                                          : std::abs(qRed(got) - qRed(want)) <= tolerance &&
                                                std::abs(qGreen(got) - qGreen(want)) <= tolerance &&
                                                std::abs(qBlue(got) - qBlue(want)) <= tolerance &&
                                                qAlpha(got) >= 255 - tolerance;
      if (!same) ++check.wrong;
    }
  }
  return check;
}

QImage Argb(const fs::path& file) {
  return QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_ARGB32);
}

// 16 and 32 pixels are the window's own images, pixel for pixel in their 16
// colours. The larger sizes are the vector drawing: smooth edges in many shades,
// not blocks, and the same picture, so that brought down to 32 pixels they look
// like the window's 32-pixel image.
TEST_F(Installed, IconsAreTheWindowsIconAtEverySize) {
  const QImage small = Argb(SOURCE_DIR "/cable/icon/cable16.xpm");
  const QImage large = Argb(SOURCE_DIR "/cable/icon/cable32.xpm");
  ASSERT_FALSE(small.isNull());
  ASSERT_FALSE(large.isNull());
  for (int pixels : {16, 32, 48, 64, 128, 256}) {
    std::string dir = std::to_string(pixels) + "x" + std::to_string(pixels);
    fs::path file = Data("icons/hicolor/" + dir + "/apps/" DESKTOP_ID ".png");
    const QImage icon = Argb(file);
    ASSERT_FALSE(icon.isNull()) << file;
    ASSERT_EQ(icon.size(), QSize(pixels, pixels)) << file;
    if (pixels <= 32) {
      const IconCheck check = Compare(icon, pixels == 16 ? small : large, 0);
      EXPECT_EQ(check.wrong, 0) << file;
      EXPECT_LE(check.colours.size(), 16) << file << ": more colours than the 16 of the window's icon";
      continue;
    }
    const IconCheck check =
        Compare(icon.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), large, 96);
    EXPECT_LE(check.wrong, 32 * 32 / 8) << file << ": brought down to 32 pixels, not the window's image";
    EXPECT_GT(Compare(icon, icon, 0).colours.size(), 64) << file << ": a drawing has smooth edges";
  }
  std::string svg = Read(Data("icons/hicolor/scalable/apps/" DESKTOP_ID ".svg"));
  EXPECT_NE(svg.find("viewBox=\"0 0 32 32\""), std::string::npos);
  // The drum's yellow flanges and the rule's black frame are drawn, as shapes and
  // not as a square for each pixel.
  EXPECT_NE(svg.find("#808000"), std::string::npos);
  EXPECT_NE(svg.find("stroke=\"#000000\""), std::string::npos);
  std::size_t shapes = 0;
  for (const char* element : {"<rect", "<path", "<polyline", "<circle", "<ellipse"}) {
    for (std::size_t at = svg.find(element); at != std::string::npos; at = svg.find(element, at + 1))
      ++shapes;
  }
  EXPECT_LT(shapes, 40u) << "the scalable icon is a drawing, not the pixels as squares";
}

}  // namespace
