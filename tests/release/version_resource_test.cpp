// The version resource of the shipped plug-in, read the way Explorer's
// Details tab reads it: the translations it lists, then each string of each
// block through VerQueryValueW.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "loaded_plugin.h"

namespace {

// Fixture that reads the whole version resource into memory before each test. The pointers Query
// hands out point into data_, so they stay valid for the length of the test and must not be kept
// beyond it.
class VersionResource : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string path = BuiltFilePath(kPluginFile);
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    // A size of 0 is how the API reports failure. A fatal assertion in SetUp also keeps the test
    // body from running on an empty buffer.
    ASSERT_NE(size, 0u) << path << " has no version resource (error " << GetLastError() << ")";
    data_.resize(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, data_.data()));
  }

  // The value at a path of the resource, or null.
  const void *Query(const wchar_t *path, UINT *length = nullptr) {
    void *value = nullptr;
    UINT bytes = 0;
    if (!VerQueryValueW(data_.data(), path, &value, &bytes)) return nullptr;
    // For the two binary values whose length the tests ask for, the unit is bytes; for a string
    // value the API counts characters instead.
    if (length) *length = bytes;
    return value;
  }

  // A missing string comes back as "(none)", because a std::wstring may not be built from null,
  // and the comparison then fails with readable text.
  std::wstring Text(const std::wstring &block, const wchar_t *name) {
    auto *value = static_cast<const wchar_t *>(Query((L"\\StringFileInfo\\" + block + L"\\" + name).c_str()));
    return value ? value : L"(none)";
  }

  std::vector<char> data_;
};

std::string Utf8(const std::wstring &text) {
  // One UTF-16 unit needs at most three UTF-8 bytes (a surrogate pair needs four for its two
  // units), so the buffer always suffices; resize then cuts it to the bytes written.
  std::string bytes(text.size() * 3, '\0');
  bytes.resize(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0],
                                   static_cast<int>(bytes.size()), nullptr, nullptr));
  return bytes;
}

constexpr wchar_t kVersion[] = MEROKAST_VERSION_TEXT;

TEST_F(VersionResource, FixedPartCarriesTheProjectVersionOfADll) {
  UINT length = 0;
  auto *fixed = static_cast<const VS_FIXEDFILEINFO *>(Query(L"\\", &length));
  ASSERT_NE(fixed, nullptr);
  ASSERT_EQ(length, sizeof *fixed);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  wchar_t text[32];
  // Each 32-bit half holds two 16-bit numbers: 0x00010002 and 0x00030000 give "1.2.3". The fourth
  // number is left out of the comparison.
  swprintf(text, 32, L"%u.%u.%u", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
           HIWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(std::wstring(text), kVersion);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
  // Only flags that the mask declares valid count.
  EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "neither debug nor pre-release";
}

TEST_F(VersionResource, TranslationsArePolishInCodePage1250ThenEnglish) {
  UINT length = 0;
  auto *pairs = static_cast<const uint16_t *>(Query(L"\\VarFileInfo\\Translation", &length));
  ASSERT_NE(pairs, nullptr);
  // Two pairs of 16-bit words, each a language followed by a code page.
  ASSERT_EQ(length, 8u);
  EXPECT_EQ(pairs[0], 0x0415);
  // 1250 is 0x04E2, so this pair names the string block 041504E2 used below; likewise 1252 is
  // 0x04E4, giving 040904E4.
  EXPECT_EQ(pairs[1], 1250);
  EXPECT_EQ(pairs[2], 0x0409);
  EXPECT_EQ(pairs[3], 1252);
}

// Compared as UTF-16, so a Polish letter that a code page turned into
// another shows up as itself in the failure.
TEST_F(VersionResource, EachBlockNamesTheFileAndItsVersionInItsLanguage) {
  struct Row {
    const wchar_t *block;
    const wchar_t *name;
    std::wstring expected;
  };
  const Row rows[] = {
      {L"041504E2", L"FileDescription",
       L"Wtyczka programu TARVOK: dokumenty WZ na zarezerwowan\u0105 faktur\u0119"},
      {L"041504E2", L"Comments", L"Dokumenty sprzeda\u017Cy: pobieranie WZ-t\u00F3w"},
      {L"040904E4", L"FileDescription", L"TARVOK plug-in: WZ delivery notes into a reserved invoice"},
      {L"040904E4", L"Comments", L"Sales documents: fetching WZ notes"},
  };
  for (const Row &row : rows)
    EXPECT_EQ(Utf8(Text(row.block, row.name)), Utf8(row.expected)) << Utf8(row.block) << " " << Utf8(row.name);
  for (const wchar_t *block : {L"041504E2", L"040904E4"}) {
    SCOPED_TRACE(Utf8(block));
    EXPECT_EQ(Text(block, L"FileVersion"), kVersion);
    EXPECT_EQ(Text(block, L"ProductVersion"), kVersion);
    EXPECT_EQ(Text(block, L"ProductName"), L"Merokast");
    EXPECT_EQ(Text(block, L"InternalName"), L"Merokast");
    EXPECT_EQ(Text(block, L"OriginalFilename"), L"Merokast.dll");
  }
}

}  // namespace
