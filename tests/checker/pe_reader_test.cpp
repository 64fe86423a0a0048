// The plug-in file check on the built plug-in and on what a customer might
// be sent instead: cut or corrupted copies, a 64-bit DLL, a DLL with foreign
// imports, a file with a version resource.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <imagehlp.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "checker/output.h"
#include "checker/pe_file.h"
#include "checker/plugin_check.h"
#include "checker_files.h"
#include "loaded_plugin.h"

namespace {

// Windows' own sum is the measure, on whole files and on odd lengths.
TEST(PeChecksumTest, SameAsCheckSumMappedFile) {
  for (const char *name : {kPluginFile, kProbeFile, "TARVOK.DLL", "checker/CheckerVersion.dll"}) {
    Bytes whole = BuiltFile(name);
    checker::PeFile pe;
    checker::PeProblem problem;
    ASSERT_TRUE(pe.Parse(whole, &problem)) << name << ": " << problem.text;
    for (size_t less : {0u, 1u, 3u}) {
      Bytes bytes(whole.begin(), whole.end() - less);
      // Windows sums whole words: an odd length reads one byte past the end.
      Bytes padded = bytes;
      padded.push_back(0);
      DWORD stored = 0, computed = 0;
      ASSERT_TRUE(CheckSumMappedFile(padded.data(), bytes.size(), &stored, &computed)) << name;
      EXPECT_EQ(checker::PeChecksum(bytes, pe.checksumOffset()), computed) << name << " less " << less << " bytes";
    }
  }
}

TEST(PluginCheckTest, BuiltPluginFits) {
  Verdict verdict = CheckPlugin(BuiltFile(kPluginFile));
  EXPECT_EQ(verdict.status, checker::kFits) << verdict.output;
  EXPECT_EQ(verdict.output.find("FAIL"), std::string::npos) << verdict.output;
}

// Every length in the headers, then a spread through the sections and each
// of the last bytes: a copy cut anywhere is damaged, and says where it ends.
TEST(PluginCheckTest, EveryCutCopyIsDamagedAndSaysWhereItEnds) {
  Bytes whole = BuiltFile(kPluginFile);
  ASSERT_GT(whole.size(), 8192u);
  std::vector<size_t> lengths;
  for (size_t n = 0; n < 2048; ++n) lengths.push_back(n);
  for (size_t n = 2048; n < whole.size() - 256; n += 97) lengths.push_back(n);
  for (size_t n = whole.size() - 256; n < whole.size(); ++n) lengths.push_back(n);
  for (size_t n : lengths) {
    Verdict verdict = CheckPlugin(Bytes(whole.begin(), whole.begin() + n));
    EXPECT_EQ(verdict.status, checker::kDamaged) << n << " bytes:\n" << verdict.output;
    bool says = verdict.output.find("the file is cut off at ") != std::string::npos ||
                (n == 0 && verdict.output.find("the file is empty") != std::string::npos);
    EXPECT_TRUE(says) << n << " bytes:\n" << verdict.output;
  }
  Verdict cut = CheckPlugin(Bytes(whole.begin(), whole.begin() + 104000));
  EXPECT_NE(cut.output.find("the file is cut off at 104,000 of " + std::to_string(whole.size() / 1000) + ","),
            std::string::npos)
      << cut.output;
}

// Byte ranges that the loader and the check read: the headers up to the end
// of the section table, and the export, import, relocation and TLS data.
std::vector<std::pair<size_t, size_t>> TableRanges(const Bytes &bytes) {
  checker::PeFile pe;
  checker::PeProblem problem;
  pe.Parse(bytes, &problem);
  const IMAGE_DOS_HEADER *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(bytes.data());
  size_t headersEnd = dos->e_lfanew + 4 + sizeof(IMAGE_FILE_HEADER) + pe.fileHeader().SizeOfOptionalHeader +
                      pe.sections().size() * sizeof(IMAGE_SECTION_HEADER);
  std::vector<std::pair<size_t, size_t>> ranges = {{0, 64}, {static_cast<size_t>(dos->e_lfanew), headersEnd}};
  for (const IMAGE_SECTION_HEADER &s : pe.sections()) {
    std::string name(reinterpret_cast<const char *>(s.Name), strnlen(reinterpret_cast<const char *>(s.Name), 8));
    if (name == ".edata" || name == ".idata" || name == ".reloc" || name == ".tls" || name == ".rsrc")
      ranges.emplace_back(s.PointerToRawData, s.PointerToRawData + std::min(s.SizeOfRawData, s.Misc.VirtualSize));
  }
  return ranges;
}

// Seeded corruptions of headers and tables: never a fault in the check.
// With the stored checksum left as it was, every copy is rejected; with the
// checksum made to fit, a copy that the check passes must really load.
TEST(PluginCheckTest, CorruptedCopiesAreRejectedOrLoad) {
  Bytes whole = BuiltFile(kPluginFile);
  std::vector<std::pair<size_t, size_t>> ranges = TableRanges(whole);
  ScratchFolder folder;
  int passed = 0;
  for (unsigned seed = 1; seed <= 600; ++seed) {
    std::mt19937 random(seed);
    Bytes copy = whole;
    int changes = 1 + random() % 3;
    for (int i = 0; i < changes; ++i) {
      const auto &range = ranges[random() % ranges.size()];
      size_t at = range.first + random() % (range.second - range.first);
      copy[at] ^= static_cast<unsigned char>(1 + random() % 255);
    }
    Verdict kept = CheckPlugin(copy);
    EXPECT_NE(kept.status, checker::kFits) << "seed " << seed << ":\n" << kept.output;
    SetChecksum(&copy);
    Verdict summed = CheckPlugin(copy);
    if (summed.status != checker::kFits) continue;
    ++passed;
    std::string path = folder.Path("seed" + std::to_string(seed) + ".dll");
    ASSERT_TRUE(WriteBytes(path, copy));
    EXPECT_TRUE(LoadsInProbe(path)) << "seed " << seed << " passes the check but does not load:\n" << summed.output;
  }
  RecordProperty("copies that passed and loaded", passed);
}

// A built file with every run of some bytes replaced, the checksum put right.
Bytes Patched(const char *file, const std::string &fromText, const std::string &toText) {
  Bytes bytes = BuiltFile(file), from(fromText.begin(), fromText.end()), to(toText.begin(), toText.end());
  for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), from.begin(), from.end())) != bytes.end();)
    at = std::copy(to.begin(), to.end(), at);
  SetChecksum(&bytes);
  return bytes;
}

// What a customer might be sent instead of the plug-in, each for its own reason.
TEST(PluginCheckTest, WrongKindsOfFileDoNotFitAndSayWhy) {
  struct Case {
    const char *name;
    Bytes bytes;
    const char *says;
  } const kCases[] = {
      {"a 64-bit DLL", BuiltFile("checker/Checker64.dll"), "a 64-bit file (machine 0x8664)"},
      {"a program", BuiltFile("tarvokhost.exe"), "a program, not a DLL"},
      {"a text file", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'D', 'L', 'L', '\n'}, "no MZ header"},
      {"the host module itself", BuiltFile("TARVOK.DLL"), "FAIL  ordinal base 30001 with 9 entries"},
      {"the probe build with named exports", BuiltFile(kProbeFile), "FAIL  no exports by name: it has 6"},
      {"a DLL of another name", Patched(kPluginFile, std::string("Merokast.dll\0", 13), "Merokast.dlx"),
       "FAIL  export directory named \"Merokast.dll\": it is named \"Merokast.dlx\""},
      // Its import lookup and address tables both name the ordinal (0x80007535).
      {"another ordinal from TARVOK.DLL",
       Patched(kPluginFile, std::string("\x35\x75\x00\x80", 4), std::string("\x36\x75\x00\x80", 4)),
       "FAIL  from TARVOK.DLL: ordinal 30005 only, by ordinal: it imports ordinals 30006"},
      {"a DLL beside it that Windows lacks", BuiltFile("checker/CheckerImports.dll"), "it also needs FOREIGN.DLL"},
      {"ucrtbase.dll", BuiltFile("checker/CheckerImports.dll"), "ucrtbase.dll needs Windows 10"},
      {"an API set", BuiltFile("checker/CheckerImports.dll"),
       "api-ms-win-core-synch-l1-2-0.dll needs Windows 7 or later"},
      {"nothing from TARVOK.DLL", BuiltFile("checker/CheckerImports.dll"),
       "from TARVOK.DLL: ordinal 30005 only, by ordinal: it imports nothing from it"},
      // The loader would refuse it here with error 127.
      {"a Windows function this Windows lacks",
       Patched(kPluginFile, std::string("GetModuleHandleA\0", 17), std::string("GetModuleHandleQ\0", 17)),
       "it lacks KERNEL32.dll GetModuleHandleQ"},
  };
  for (const Case &c : kCases) {
    Verdict verdict = CheckPlugin(c.bytes);
    EXPECT_EQ(verdict.status, checker::kDoesNotFit) << c.name << ":\n" << verdict.output;
    EXPECT_NE(verdict.output.find(c.says), std::string::npos) << c.name << " should say: " << c.says << "\n"
                                                              << verdict.output;
  }
}

TEST(PluginCheckTest, VersionResourceIsReadInBothLanguages) {
  checker::PeFile pe;
  checker::PeProblem problem;
  ASSERT_TRUE(pe.Parse(BuiltFile("checker/CheckerVersion.dll"), &problem)) << problem.text;
  checker::VersionInfo version;
  ASSERT_TRUE(pe.ReadVersion(&version, &problem)) << problem.text;
  EXPECT_EQ(version.fileVersion[0], 1);
  EXPECT_EQ(version.fileVersion[3], 4);
  ASSERT_EQ(version.blocks.size(), 2u);
  EXPECT_EQ(version.blocks[0].key, "041504E2");
  EXPECT_EQ(version.blocks[1].key, "040904E4");
  ASSERT_FALSE(version.blocks[0].values.empty());
  EXPECT_EQ(version.blocks[0].values[0].first, "FileDescription");
  // "zażółć gęślą jaźń" in UTF-8
  EXPECT_NE(version.blocks[0].values[0].second.find(
                "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84"),
            std::string::npos)
      << version.blocks[0].values[0].second;
  Verdict verdict = CheckPlugin(BuiltFile("checker/CheckerVersion.dll"));
  EXPECT_NE(verdict.output.find("Version: 1.2.3.4\n  041504E2 (Polish, code page 1250): FileDescription \"Wtyczka"),
            std::string::npos)
      << verdict.output;
}

// Lengths in the version resource that point past it give a reason, not a read
// outside the resource.
TEST(PluginCheckTest, DamagedVersionResourceIsDamaged) {
  Bytes copy = BuiltFile("checker/CheckerVersion.dll");
  const char16_t key[] = u"VS_VERSION_INFO";
  const unsigned char *keyBytes = reinterpret_cast<const unsigned char *>(key);
  auto at = std::search(copy.begin(), copy.end(), keyBytes, keyBytes + sizeof key - 2);
  ASSERT_NE(at, copy.end());
  at[-6] = 0xFF;  // wLength of the root: far past the resource
  at[-5] = 0x7F;
  SetChecksum(&copy);
  Verdict verdict = CheckPlugin(copy);
  EXPECT_EQ(verdict.status, checker::kDamaged) << verdict.output;
  EXPECT_NE(verdict.output.find("its version resource is damaged"), std::string::npos) << verdict.output;
}

}  // namespace

namespace {

// A signed DLL carries its certificate table after the sections' data, by
// file offset: the check takes it, and a copy cut inside it is cut off.
TEST(PluginCheckTest, CertificateTableAfterTheSectionsIsTakenAndCounted) {
  Bytes signedCopy = BuiltFile(kPluginFile);
  signedCopy.resize((signedCopy.size() + 7) / 8 * 8, 0);
  const uint32_t at = static_cast<uint32_t>(signedCopy.size()), length = 8 + 1000;
  const unsigned char header[8] = {length & 0xFF, length >> 8, 0, 0, 0x00, 0x02, 0x02, 0x00};  // revision 2, PKCS#7
  signedCopy.insert(signedCopy.end(), header, header + 8);
  signedCopy.resize(at + length, 0x30);
  checker::PeFile pe;
  checker::PeProblem problem;
  ASSERT_TRUE(pe.Parse(BuiltFile(kPluginFile), &problem));
  size_t directory = pe.checksumOffset() +
                     (offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory) - offsetof(IMAGE_OPTIONAL_HEADER32, CheckSum)) +
                     IMAGE_DIRECTORY_ENTRY_SECURITY * sizeof(IMAGE_DATA_DIRECTORY);
  memcpy(&signedCopy[directory], &at, 4);
  memcpy(&signedCopy[directory + 4], &length, 4);
  SetChecksum(&signedCopy);

  Verdict verdict = CheckPlugin(signedCopy);
  EXPECT_EQ(verdict.status, checker::kFits) << verdict.output;
  ScratchFolder folder;
  ASSERT_TRUE(WriteBytes(folder.Path("signed.dll"), signedCopy));
  EXPECT_TRUE(LoadsInProbe(folder.Path("signed.dll")));

  Bytes cut(signedCopy.begin(), signedCopy.end() - 500);
  Verdict cutVerdict = CheckPlugin(cut);
  EXPECT_EQ(cutVerdict.status, checker::kDamaged) << cutVerdict.output;
  EXPECT_NE(cutVerdict.output.find("of " + checker::Number(signedCopy.size()) + " bytes"), std::string::npos)
      << cutVerdict.output;
}

}  // namespace
