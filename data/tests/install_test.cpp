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

// Each size is the window's 16- or 32-pixel image, whole pixels scaled up.
TEST_F(Installed, IconsAreTheWindowsIconAtEverySize) {
  const QImage small =
      QImage(QStringLiteral(SOURCE_DIR "/cable/icon/cable16.xpm")).convertToFormat(QImage::Format_ARGB32);
  const QImage large =
      QImage(QStringLiteral(SOURCE_DIR "/cable/icon/cable32.xpm")).convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(small.isNull());
  ASSERT_FALSE(large.isNull());
  struct Size {
    int pixels;
    const QImage* image;
  } sizes[] = {{16, &small}, {32, &large}, {48, &small}, {64, &large}, {128, &large}, {256, &large}};
  for (const Size& s : sizes) {
    std::string dir = std::to_string(s.pixels) + "x" + std::to_string(s.pixels);
    fs::path file = Data("icons/hicolor/" + dir + "/apps/" DESKTOP_ID ".png");
    QImage icon(QString::fromStdString(file.string()));
    ASSERT_FALSE(icon.isNull()) << file;
    ASSERT_EQ(icon.size(), QSize(s.pixels, s.pixels)) << file;
    icon = icon.convertToFormat(QImage::Format_ARGB32);
    const int scale = s.pixels / s.image->width();
    int wrong = 0;
    QSet<QRgb> colours;
    for (int y = 0; y < s.pixels; ++y) {
      for (int x = 0; x < s.pixels; ++x) {
        QRgb want = s.image->pixel(x / scale, y / scale), got = icon.pixel(x, y);
        if (qAlpha(want) == 0 ? qAlpha(got) != 0 : got != want) ++wrong;
        colours.insert(got);
      }
    }
    EXPECT_EQ(wrong, 0) << file;
    if (s.pixels <= 32) {
      EXPECT_LE(colours.size(), 16) << file << ": more colours than the 16 of the window's icon";
    }
  }
  std::string svg = Read(Data("icons/hicolor/scalable/apps/" DESKTOP_ID ".svg"));
  EXPECT_NE(svg.find("viewBox=\"0 0 32 32\""), std::string::npos);
  // The drum's yellow flanges and the rule's black frame are drawn.
  EXPECT_NE(svg.find("fill=\"#808000\""), std::string::npos);
  EXPECT_NE(svg.find("fill=\"#000000\""), std::string::npos);
}

}  // namespace
