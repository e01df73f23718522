// What Explorer and the loader read from murmurel.exe, read back from the
// built program with Windows' own calls (Wine's, here): the version
// information equals the project's version, the icon holds every size,
// the manifest is there, and the header names the real minimum Windows and no time stamp.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/library.h"

namespace Murmurel::test {

namespace {

// Examines the built program in two ways: as a module Windows maps for its resources, and as plain
// bytes read from disk. The fixture maps the file for each test and hands out single resources as
// byte strings, which the icon and manifest tests take apart by offset or by text search. The
// version test goes through the version calls, which take the path instead of the mapping. The
// header test uses no fixture and follows offsets from the start of the file.
std::wstring programPath() {
  const std::string ansi = platform::ProgramDirectory() + MURMUREL_APPLET_FILE;
  return std::wstring(ansi.begin(), ansi.end());
}

class ProgramResources : public ::testing::Test {
 protected:
  void SetUp() override {
    // Mapped as data and image resource, the program is not run and its imports are not resolved.
    // The handle serves resource calls only.
    module = LoadLibraryExW(programPath().c_str(), nullptr,
                            LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << GetLastError();
  }
  // GoogleTest calls this even when the assertion in SetUp failed, hence the null check.
  void TearDown() override {
    if (module != nullptr) FreeLibrary(module);
  }

  // A missing resource comes back as an empty string, so callers check the size before they index.
  // The length comes from SizeofResource, so zero bytes inside the data survive the copy.
  std::string resourceBytes(const wchar_t* type, int id) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(module, found);
    const char* data = loaded != nullptr ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    return data != nullptr ? std::string(data, SizeofResource(module, found)) : std::string();
  }

  HMODULE module = nullptr;
};

TEST_F(ProgramResources, VersionInformationIsTheProjectsVersion) {
  const std::wstring path = programPath();
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  // VerQueryValueW returns pointers into this block, not copies, so it has to outlive every value
  // read below.
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // Each half of the version packs two 16-bit numbers: 2.1 would be stored as 0x00020001.
  EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), MURMUREL_VERSION_MAJOR);
  EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), MURMUREL_VERSION_MINOR);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  struct Field {
    const wchar_t* name;
    std::wstring expected;
  } const fields[] = {
      {L"ProductName", L"Murmurel"},
      {L"ProductVersion", MURMUREL_VERSION_TEXT},
      {L"FileVersion", MURMUREL_VERSION_TEXT},
      {L"OriginalFilename", L"murmurel.exe"},
  };
  for (const Field& f : fields) {
    wchar_t* value = nullptr;
    // The key names one string table: language 0409, US English, with code page 04B0, Unicode.
    // Strings filed under another language would not be found.
    std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + f.name;
    ASSERT_TRUE(
        VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
        << std::string(query.begin(), query.end());
    EXPECT_EQ(std::wstring(value), f.expected);
  }
  for (const wchar_t* name : {L"FileDescription", L"LegalCopyright", L"CompanyName"}) {
    wchar_t* value = nullptr;
    std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    ASSERT_TRUE(
        VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length));
    EXPECT_GT(std::wstring(value).size(), 3u);
  }
}

// The icon group Explorer and the notification area pick from holds every
// size they ask for, each entry the size its directory says, each a 32-bit
// PNG. Each size is then loaded as the system loads it and measured.
TEST_F(ProgramResources, TheApplicationIconHoldsEverySize) {
  const std::string group = resourceBytes(MAKEINTRESOURCEW(14), 1);  // RT_GROUP_ICON
  ASSERT_GE(group.size(), 6u);
  // Without the cast, a byte such as 0x89 would turn negative where char is signed and spoil the
  // values built from it.
  auto byte = [](const std::string& bytes, size_t at) { return static_cast<uint8_t>(bytes[at]); };
  auto word = [&](const std::string& bytes, size_t at) {
    return static_cast<uint32_t>(byte(bytes, at) | byte(bytes, at + 1) << 8);
  };
  const uint32_t count = word(group, 4);
  // A 6-byte header, then 14 bytes an entry: eight icons make 118 bytes. The exact match also
  // keeps every read of the loop inside the group.
  ASSERT_EQ(group.size(), 6u + 14u * count);
  std::vector<int> sizes;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = 6 + 14 * i;
    // The directory gives the side one byte, so 256 does not fit and is stored as 0.
    const int side = byte(group, at) == 0 ? 256 : byte(group, at);
    EXPECT_EQ(byte(group, at + 1), byte(group, at)) << "square";
    EXPECT_EQ(word(group, at + 6), 32u) << side << " px: bits per pixel";
    const uint32_t length = word(group, at + 8) | word(group, at + 10) << 16;
    // The entry's last word is the id of the separate icon resource that holds the image.
    const std::string image =
        resourceBytes(MAKEINTRESOURCEW(3), static_cast<int>(word(group, at + 12)));
    ASSERT_EQ(image.size(), length) << side << " px";
    ASSERT_GE(image.size(), 24u) << side << " px";
    ASSERT_EQ(image.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << side << " px";
    EXPECT_EQ(image.substr(12, 4), "IHDR");
    // PNG numbers put the high byte first, the reverse of the directory's: 00 00 01 00 is 256.
    auto bigEndian = [&](size_t from) {
      return static_cast<uint32_t>(byte(image, from)) << 24 | byte(image, from + 1) << 16 |
             byte(image, from + 2) << 8 | byte(image, from + 3);
    };
    EXPECT_EQ(bigEndian(16), static_cast<uint32_t>(side)) << "PNG width";
    EXPECT_EQ(bigEndian(20), static_cast<uint32_t>(side)) << "PNG height";
    EXPECT_EQ(byte(image, 24), 8) << side << " px: bits per channel";
    EXPECT_EQ(byte(image, 25), 6) << side << " px: colour type (RGBA)";
    sizes.push_back(side);
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 256}));

  for (int side : sizes) {
    HICON icon =
        static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, side, side, 0));
    ASSERT_NE(icon, nullptr) << side << " px: " << GetLastError();
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap{};
    ASSERT_NE(
        GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap),
        0);
    EXPECT_EQ(bitmap.bmWidth, side);
    // GetIconInfo makes new bitmaps that belong to the caller; DestroyIcon does not free them. An
    // icon without colour has only the mask.
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
}

TEST_F(ProgramResources, TheManifestRunsAsInvokerOnVistaAndLaterWithoutACodePage) {
  const std::string manifest = resourceBytes(MAKEINTRESOURCEW(24), 1);  // RT_MANIFEST
  ASSERT_FALSE(manifest.empty());
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
  EXPECT_NE(manifest.find("{e2011457-1546-43c5-a5fe-008deee3d3f0}"), std::string::npos);  // Vista
  EXPECT_NE(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string::npos);  // 10, 11
  // The macro must be a string literal, since it is joined to its neighbours at compile time.
  EXPECT_NE(manifest.find("version=\"" MURMUREL_VERSION_DOTS "\""), std::string::npos);
  // The client's strings are ANSI text: no UTF-8 process code page.
  EXPECT_EQ(manifest.find("activeCodePage"), std::string::npos);
  // Its own DPI: per-monitor v2, the older per-monitor declaration beside.
  EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos);
  EXPECT_NE(manifest.find(">true/pm</dpiAware>"), std::string::npos);
}

TEST(ProgramHeader, NamesVistaAsTheMinimumAndHasNoTimeStamp) {
  std::ifstream in(platform::ProgramDirectory() + MURMUREL_APPLET_FILE, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that could not be opened reads as empty and stops here, before any offset is used.
  ASSERT_GT(bytes.size(), 0x200u);
  auto word = [&](size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                                 static_cast<uint8_t>(bytes[at + 1]) << 8);
  };
  auto dword = [&](size_t at) {
    return static_cast<uint32_t>(word(at)) | static_cast<uint32_t>(word(at + 2)) << 16;
  };
  // The DOS header keeps the file offset of the PE signature at 0x3C.
  const size_t pe = dword(0x3C);
  // The explicit length keeps the two zero bytes; without it the string would end after "PE".
  ASSERT_EQ(bytes.substr(pe, 4), std::string("PE\0\0", 4));
  const size_t file = pe + 4;  // IMAGE_FILE_HEADER
  EXPECT_EQ(dword(file + 4), 0u) << "TimeDateStamp";
  // The file header is 20 bytes long. With the signature at 0x80 it starts at 0x84, its time stamp
  // is at 0x88 and the optional header at 0x98.
  const size_t optional = file + 20;  // IMAGE_OPTIONAL_HEADER32
  // 0x10B marks the 32-bit form; a 64-bit build carries 0x20B and stops here.
  ASSERT_EQ(word(optional), 0x10Bu);
  EXPECT_EQ(word(optional + 40), 6u) << "MajorOperatingSystemVersion";
  EXPECT_EQ(word(optional + 48), 6u) << "MajorSubsystemVersion";
  // Major 6 with minor 0 is Vista; 6.1 would already demand Windows 7.
  EXPECT_EQ(word(optional + 50), 0u) << "MinorSubsystemVersion";
  EXPECT_EQ(word(optional + 68), IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

}  // namespace

}  // namespace Murmurel::test
