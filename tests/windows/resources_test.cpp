// The resources of every program as Windows reads them: Explorer's icon sizes, the
// version information of both languages and the manifest.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <set>
#include <string>
#include <vector>

#include "program_path.h"

namespace {

// Opens each built program as data, without running it, and checks what Windows finds inside. The
// fixture maps the file before each test and unmaps it afterwards, and the icon and manifest tests
// take raw bytes or icons from that mapping. The version test goes by the file's path through the
// version calls instead. The parameter list at the end runs every test once per program and
// supplies the expected texts.
constexpr auto WindowsPath = calc_test::ProgramPath;

// Cuts each wide character down to one char, so it holds only for ASCII names such as loadcalc.
std::string Utf8Name(const wchar_t* name) { return std::string(name, name + std::wcslen(name)); }

struct Program {
  const char* path;
  // Serves twice: as the suffix of the test's name and, with .exe added, as the expected
  // OriginalFilename.
  const wchar_t* name;
  const wchar_t* description_ru;
  bool window = false;  // a program with windows of its own: DPI awareness of its own
};

class Resources : public ::testing::TestWithParam<Program> {
 protected:
  void SetUp() override {
    module_ = ::LoadLibraryExW(WindowsPath(GetParam().path).c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << ::GetLastError();
  }
  void TearDown() override {
    // TearDown runs even when the assertion in SetUp has failed, so the module may still be null
    // here.
    if (module_) ::FreeLibrary(module_);
  }
  // Returns a copy, so the bytes do not depend on the module staying loaded. A missing resource
  // gives an empty string, which fails the callers' size and text checks.
  std::string Resource(LPCWSTR type, LPCWSTR name) {
    HRSRC found = ::FindResourceW(module_, name, type);
    if (!found) return {};
    const char* data = static_cast<const char*>(::LockResource(::LoadResource(module_, found)));
    return std::string(data, ::SizeofResource(module_, found));
  }
  HMODULE module_ = nullptr;
};

#pragma pack(push, 2)
// Packed to 2 bytes, an entry takes 4 + 4 + 4 + 2 = 14 bytes, as in the file. Default alignment
// would pad it to 16 and misread every entry after the first.
struct GroupEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bits;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

TEST_P(Resources, IconOfFourSizes) {
  std::string group = Resource(MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(1));
  ASSERT_GE(group.size(), 6u);
  // The count is the third WORD of a 6-byte header. Four images make a group of 6 + 4 * 14 = 62
  // bytes.
  WORD count = *reinterpret_cast<const WORD*>(group.data() + 4);
  ASSERT_EQ(group.size(), 6 + count * sizeof(GroupEntry));
  std::set<int> sizes;
  for (WORD i = 0; i < count; ++i) {
    const auto* e = reinterpret_cast<const GroupEntry*>(group.data() + 6 + i * sizeof(GroupEntry));
    // The width is a single byte, which cannot hold 256, so that size is stored as 0.
    sizes.insert(e->width == 0 ? 256 : e->width);
  }
  EXPECT_EQ(sizes, (std::set<int>{16, 32, 48, 256}));
  // What a window and Explorer ask for loads, at each size.
  for (int size : sizes) {
    HICON icon = static_cast<HICON>(::LoadImageW(module_, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
    ASSERT_NE(icon, nullptr) << size;
    ICONINFO info{};
    // GetIconInfo makes new colour and mask bitmaps that the caller must delete, apart from the
    // icon itself.
    ASSERT_TRUE(::GetIconInfo(icon, &info));
    BITMAP bitmap{};
    ::GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, size);
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
    ::DestroyIcon(icon);
  }
}

TEST_P(Resources, VersionInEnglishAndRussian) {
  std::wstring file = WindowsPath(GetParam().path);
  DWORD handle = 0;
  DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &handle);
  ASSERT_GT(size, 0u);
  // VerQueryValueW returns pointers into this buffer, so it must outlive fixed, languages and the
  // texts read below.
  std::vector<char> data(size);
  ASSERT_TRUE(::GetFileVersionInfoW(file.c_str(), 0, size, data.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // Each half packs two 16-bit numbers, the major one high: 0x00010000 is 1.0, and with a low half
  // of 0 the version is 1.0.0.0.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  WORD* languages = nullptr;
  ASSERT_TRUE(::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&languages), &length));
  // A translation is a pair of WORDs, language then code page. Two pairs make 8 bytes and put the
  // languages at indexes 0 and 2.
  ASSERT_EQ(length, 8u);
  EXPECT_EQ(languages[0], 0x409);
  EXPECT_EQ(languages[2], 0x419);
  // The block name is the language and code page in hexadecimal, so 0x419 with 04B0 gives
  // 041904B0. A missing text comes back empty and fails the comparison.
  auto text = [&](const wchar_t* block, const wchar_t* key) {
    wchar_t* value = nullptr;
    UINT n = 0;
    std::wstring path = std::wstring(L"\\StringFileInfo\\") + block + L"\\" + key;
    if (!::VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void**>(&value), &n))
      return std::wstring();
    return std::wstring(value);
  };
  EXPECT_EQ(text(L"040904B0", L"ProductVersion"), L"1.0.0.0");
  EXPECT_EQ(text(L"041904B0", L"ProductVersion"), L"1.0.0.0");
  EXPECT_EQ(text(L"040904B0", L"ProductName"), L"Engineering calculators");
  EXPECT_EQ(text(L"041904B0", L"ProductName"), L"Инженерные калькуляторы");
  EXPECT_EQ(text(L"041904B0", L"FileDescription"), GetParam().description_ru);
  EXPECT_EQ(text(L"040904B0", L"OriginalFilename"), std::wstring(GetParam().name) + L".exe");
}

TEST_P(Resources, ManifestOfCommonControlsAndSupportedSystems) {
  std::string manifest = Resource(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
  // The manifest is searched as plain text, so quotes, spacing and attribute order must match
  // exactly.
  EXPECT_NE(manifest.find(".Windows.Common-Controls\" version=\"6.0.0.0\""),
            std::string::npos)
      << manifest;
  EXPECT_NE(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string::npos)
      << "Windows 10 and 11";
  EXPECT_NE(manifest.find("{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"), std::string::npos) << "Windows 7";
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
  // The search for dpiAware in the other branch also rules out dpiAwareness, which begins with the
  // same letters.
  if (GetParam().window) {
    EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find(">true/pm</dpiAware>"), std::string::npos) << "before Windows 10 1607";
  } else {
    // A console program's window is the console's.
    EXPECT_EQ(manifest.find("dpiAware"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, Resources,
    ::testing::Values(Program{LOADCALC_PATH, L"loadcalc",
                              L"Опасные наведённые напряжения в кабеле связи, режим нагрузки"},
                      Program{SCCALC_PATH, L"sccalc",
                              L"Опасные наведённые напряжения в кабеле связи, режим короткого замыкания"},
                      Program{CABLE_PATH, L"cable", L"Расчёт длины кабеля", true}),
    [](const auto& info) { return Utf8Name(info.param.name); });

}  // namespace
