// Writes the Windows icon of the programs from the window's own icon images, so
// that Explorer, the task bar and the Start menu show the same drum and rule as the
// Linux desktop:
//   xpm_to_ico SMALL.xpm LARGE.xpm OUT.ico
// The icon holds 16, 32, 48 and 256 pixels: 16 and 32 are the images themselves,
// 48 and 256 whole multiples of them, pixel for pixel (as the Linux theme's icons).
// Each is a palette bitmap of the image's own colours with a mask for the
// transparent pixels. Built and run on the build machine: plain C++, no library.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint32_t> palette;  // 0xRRGGBB
  std::vector<int> pixels;             // palette index, -1 transparent; row by row from the top
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The quoted strings of an XPM file, in order.
std::vector<std::string> QuotedStrings(std::istream& in) {
  std::vector<std::string> out;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      std::size_t end = text.find("*/", i + 2);
      if (end == std::string::npos) break;
      i = end + 1;
    } else if (text[i] == '"') {
      std::size_t end = text.find('"', i + 1);
      if (end == std::string::npos) break;
      out.push_back(text.substr(i + 1, end - i - 1));
      i = end;
    }
  }
  return out;
}

// The XPM images of the project: colours as #RRGGBB or None, any characters per pixel.
bool ReadXpm(const char* file, Image& image, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return error = "cannot read", false;
  std::vector<std::string> s = QuotedStrings(in);
  int colours = 0, cpp = 0;
  if (s.empty() || !(std::istringstream(s[0]) >> image.width >> image.height >> colours >> cpp) ||
      image.width <= 0 || image.height <= 0 || colours <= 0 || colours > 255 || cpp <= 0 ||
      s.size() < static_cast<std::size_t>(1 + colours + image.height))
    return error = "not an XPM image", false;
  std::map<std::string, int> index;
  for (int c = 0; c < colours; ++c) {
    const std::string& line = s[1 + c];
    if (line.size() < static_cast<std::size_t>(cpp)) return error = "bad colour line", false;
    std::istringstream rest(line.substr(cpp));
    std::string key, value;
    int found = -2;
    while (rest >> key >> value) {
      if (key != "c") continue;
      if (value == "None" || value == "none") {
        found = -1;
      } else if (value.size() == 7 && value[0] == '#') {
        std::uint32_t rgb = 0;
        for (int i = 1; i < 7; ++i) {
          int d = HexDigit(value[i]);
          if (d < 0) return error = "bad colour " + value, false;
          rgb = rgb << 4 | static_cast<std::uint32_t>(d);
        }
        found = static_cast<int>(image.palette.size());
        image.palette.push_back(rgb);
      } else {
        return error = "colour not #RRGGBB or None: " + value, false;
      }
    }
    if (found == -2) return error = "colour line without a c colour", false;
    index[line.substr(0, cpp)] = found;
  }
  for (int y = 0; y < image.height; ++y) {
    const std::string& row = s[1 + colours + y];
    if (row.size() != static_cast<std::size_t>(image.width * cpp)) return error = "bad pixel row", false;
    for (int x = 0; x < image.width; ++x) {
      auto it = index.find(row.substr(static_cast<std::size_t>(x * cpp), cpp));
      if (it == index.end()) return error = "pixel of no colour", false;
      image.pixels.push_back(it->second);
    }
  }
  return true;
}

void Put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8 & 0xFF);
}
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// The icon image: BITMAPINFOHEADER, palette, 8-bit pixels and the 1-bit mask, both
// from the bottom row up, every row a multiple of 4 bytes.
std::string IconImage(const Image& image, int scale) {
  const int w = image.width * scale, h = image.height * scale;
  const int pixel_row = (w + 3) / 4 * 4, mask_row = (w + 31) / 32 * 4;
  std::string out;
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(w));
  Put32(out, static_cast<std::uint32_t>(2 * h));  // the pixels and the mask
  Put16(out, 1);
  Put16(out, 8);
  Put32(out, 0);
  Put32(out, static_cast<std::uint32_t>((pixel_row + mask_row) * h));
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 256);
  Put32(out, 0);
  // Entry 0 is black, for the transparent pixels: under their mask the screen stays.
  for (int i = 0; i < 256; ++i) {
    std::uint32_t rgb = i >= 1 && i <= static_cast<int>(image.palette.size()) ? image.palette[i - 1] : 0;
    out += static_cast<char>(rgb & 0xFF);
    out += static_cast<char>(rgb >> 8 & 0xFF);
    out += static_cast<char>(rgb >> 16 & 0xFF);
    out += '\0';
  }
  auto at = [&](int x, int y) {
    return image.pixels[static_cast<std::size_t>(y / scale * image.width + x / scale)];
  };
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < pixel_row; ++x) out += static_cast<char>(x < w ? at(x, y) + 1 : 0);
  }
  for (int y = h - 1; y >= 0; --y) {
    std::string row(static_cast<std::size_t>(mask_row), '\0');
    for (int x = 0; x < w; ++x)
      if (at(x, y) < 0) row[static_cast<std::size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
    out += row;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: xpm_to_ico SMALL.xpm LARGE.xpm OUT.ico\n";
    return 2;
  }
  Image small, large;
  std::string error;
  if (!ReadXpm(argv[1], small, error))
    return std::cerr << "xpm_to_ico: " << argv[1] << ": " << error << "\n", 1;
  if (!ReadXpm(argv[2], large, error))
    return std::cerr << "xpm_to_ico: " << argv[2] << ": " << error << "\n", 1;
  if (small.width != 16 || small.height != 16 || large.width != 32 || large.height != 32) {
    std::cerr << "xpm_to_ico: the images must be 16 and 32 pixels square\n";
    return 1;
  }
  struct Entry {
    const Image* image;
    int scale;
  } entries[] = {{&small, 1}, {&large, 1}, {&small, 3}, {&large, 8}};
  const unsigned count = std::size(entries);
  std::string header, images;
  Put16(header, 0);
  Put16(header, 1);  // an icon
  Put16(header, count);
  for (const Entry& e : entries) {
    const int size = e.image->width * e.scale;
    std::string image = IconImage(*e.image, e.scale);
    header += static_cast<char>(size >= 256 ? 0 : size);  // 0 stands for 256
    header += static_cast<char>(size >= 256 ? 0 : size);
    header += '\0';  // 256 colours or more
    header += '\0';
    Put16(header, 1);
    Put16(header, 8);
    Put32(header, static_cast<std::uint32_t>(image.size()));
    Put32(header, static_cast<std::uint32_t>(6 + 16 * count + images.size()));
    images += image;
  }
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out << header << images;
  if (!out.flush()) return std::cerr << "xpm_to_ico: cannot write " << argv[3] << "\n", 1;
  return 0;
}
