// The stand-in host's own mechanics, where a fault of the stand-in would
// make every plug-in test wrong: missing exports, the guarded call, guard
// pages, the import-table walk, the profile store, text conversion, and the
// sales screen's files.
#include <stdarg.h>
#include <string.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/calling_forms.h"
#include "standin_describe.h"
#include "standin_guard.h"
#include "standin_imports.h"
#include "standin_temp_folder.h"
#include "standin_text.h"
#include "tarvok_control.h"

namespace {

// Tests the host through two ways in: its exported functions, looked up by ordinal in the loaded
// TARVOK.DLL, and the Tarvok control calls that set it up and read back its state. StandinTest
// resets the host before and after each of its tests, and SalesScreenTest adds a fresh sample
// folder, opened in the host, on top of that. A call that may fault runs under a guard that hands
// back the exception code, or 0 if none came. The temporary-folder and import-table tests need no
// host state and stand outside these fixtures.
HMODULE Host() { return GetModuleHandleA("TARVOK.DLL"); }

// Looks the ordinal up again on each call and caches nothing, so a function taken away or restored
// with TarvokSetMissing shows at once; a missing one gives null.
void *HostFunction(unsigned ordinal) {
  return reinterpret_cast<void *>(GetProcAddress(Host(), MAKEINTRESOURCEA(ordinal)));
}

template <class F>
F As(unsigned ordinal) {
  return reinterpret_cast<F>(HostFunction(ordinal));
}

// On 32-bit Windows fs:0 holds the head of the thread's chain of exception frames. Tests compare
// it before and after a guarded call to see that no frame was left linked or lost.
EXCEPTION_REGISTRATION_RECORD *SehTop() {
  EXCEPTION_REGISTRATION_RECORD *top;
  asm volatile("movl %%fs:0, %0" : "=r"(top));
  return top;
}

std::string TempFolder(const char *prefix) { return standin::MakeNewFolder(standin::TempRoot(), prefix); }

class StandinTest : public ::testing::Test {
 protected:
  void SetUp() override { TarvokReset(); }
  // Guard pages go off before the reset because MakeObject swaps a table object for one of the
  // other mode only during a reset; the other order would leave guarded objects in place after the
  // test.
  void TearDown() override {
    TarvokCloseDataFolder();
    TarvokSetGuardPages(0);
    TarvokReset();
  }
};

// ---- missing exports -------------------------------------------------------

TEST_F(StandinTest, EveryHostFunctionResolvesAndAMissingOneGivesNullUntilRestored) {
  int32_t count = 0;
  const standin::HostFunctionInfo *catalog = standin::HostFunctionCatalog(&count);
  for (int32_t i = 0; i < count; ++i) {
    unsigned ordinal = static_cast<unsigned>(catalog[i].ordinal);
    if (catalog[i].ordinal <= 0) continue;
    SCOPED_TRACE(std::to_string(ordinal) + " " + catalog[i].name);
    void *exported = HostFunction(ordinal);
    ASSERT_NE(exported, nullptr);
    ASSERT_EQ(TarvokSetMissing(ordinal, 1), 0);
    EXPECT_EQ(HostFunction(ordinal), nullptr);
    EXPECT_EQ(TarvokIsMissing(ordinal), 1);
    ASSERT_EQ(TarvokSetMissing(ordinal, 0), 0);
    EXPECT_EQ(HostFunction(ordinal), exported);
  }
}

TEST_F(StandinTest, ResetRestoresMissingFunctionsAndOrdinalsTheHostNeverHadAreRefused) {
  void *message = HostFunction(52028);
  ASSERT_EQ(TarvokSetMissing(52028, 1), 0);
  ASSERT_EQ(TarvokSetMissing(52028, 1), 0) << "a second removal keeps the saved entry";
  TarvokReset();
  // If the second removal had saved the entry again, it would have saved the emptied one, and the
  // reset would bring back null instead of message.
  EXPECT_EQ(HostFunction(52028), message);
  for (unsigned never : {20012u, 30006u, 52549u}) {
    EXPECT_EQ(TarvokSetMissing(never, 1), -1) << never;
    EXPECT_EQ(HostFunction(never), nullptr) << never;
  }
}

// ---- the guarded call --------------------------------------------------------

int unwindCalls;

EXCEPTION_DISPOSITION NTAPI CountUnwind(EXCEPTION_RECORD *record, void *, CONTEXT *, void *) {
  // The system calls a handler once while searching for a taker and again, with this flag set,
  // while unwinding. Counting only the second call makes 1 the right total for one exception.
  if (record->ExceptionFlags & EXCEPTION_UNWINDING) ++unwindCalls;
  return ExceptionContinueSearch;
}

// Raises what a plug-in raises for an abandoned host call, from under an SEH
// frame of its own (as a plug-in object that owns a host object has one).
__attribute__((noinline)) void AbandonCall() {
  static DelayLoadInfo info;
  info.cb = sizeof info;
  info.szDll = "TARVOK.DLL";
  info.dlp.fImportByName = FALSE;
  info.dlp.dwOrdinal = 52158;
  info.hmodCur = Host();
  info.dwLastError = ERROR_PROC_NOT_FOUND;
  EXCEPTION_REGISTRATION_RECORD own;
  // The frame is filled in before fs:0 points at it, so the chain is whole at each moment an
  // exception could walk it; Next keeps the guard's frame reachable behind this one.
  own.Handler = CountUnwind;
  own.Next = SehTop();
  asm volatile("movl %0, %%fs:0" : : "r"(&own) : "memory");
  ULONG_PTR args[1] = {reinterpret_cast<ULONG_PTR>(&info)};
  RaiseException(STANDIN_DELAY_LOAD_FAILURE, EXCEPTION_NONCONTINUABLE, 1, args);
  // Reached only if RaiseException returns. When the exception is caught further out, this line is
  // skipped and CallGuarded has to put fs:0 back, which the test checks.
  asm volatile("movl %0, %%fs:0" : : "r"(own.Next) : "memory");
}

TEST_F(StandinTest, AnAbandonedHostCallIsCaughtWithACopyOfItsRecordAfterTheFramesBelowAreUnwound) {
  EXCEPTION_REGISTRATION_RECORD *before = SehTop();
  unwindCalls = 0;
  StandinFault fault;
  bool returned = false;
  DWORD code = CallGuarded([&] {
    AbandonCall();
    returned = true;
  }, &fault);
  EXPECT_EQ(code, STANDIN_DELAY_LOAD_FAILURE);
  EXPECT_FALSE(returned);
  EXPECT_EQ(unwindCalls, 1) << "the inner frame got its unwind call before the host resumed";
  EXPECT_EQ(SehTop(), before);
  ASSERT_TRUE(fault.hasDelayLoadInfo);
  EXPECT_STREQ(fault.delayLoad.szDll, "TARVOK.DLL");
  // Equal text would also be seen through the original pointer; equal addresses show that the copy
  // does not lean on the raiser's memory.
  EXPECT_EQ(fault.delayLoad.szDll, fault.dllName) << "the copy points at its own text";
  EXPECT_EQ(fault.delayLoad.dlp.dwOrdinal, 52158u);
  EXPECT_EQ(fault.delayLoad.dwLastError, static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
}

TEST_F(StandinTest, NestedGuardsEachCatchTheirOwnAndAFaultDoesNotReachTheOuterOne) {
  EXCEPTION_REGISTRATION_RECORD *before = SehTop();
  StandinFault inner, outer;
  DWORD innerCode = 0;
  DWORD outerCode = CallGuarded([&] {
    innerCode = CallGuarded([] {
      volatile uintptr_t address = 16;  // read at run time: a plain fault, not a compile-time one
      *reinterpret_cast<volatile int *>(address) = 1;
    }, &inner);
  }, &outer);
  EXPECT_EQ(innerCode, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
  // For an access violation the second parameter is the address touched, here 16, so this is the
  // fault provoked above and not some other.
  EXPECT_EQ(inner.parameters[1], 16u);
  EXPECT_EQ(outerCode, 0u);
  EXPECT_EQ(outer.code, 0u);
  EXPECT_EQ(SehTop(), before);
}

// ---- guard pages ---------------------------------------------------------------

int32_t HOST_FORM_H WriteField(int32_t, int32_t offset) {
  // The second argument, an event code in the other handlers, serves as the offset here, so
  // TarvokCallDialogHandler can aim the write at a chosen byte of the field.
  char *field = As<char *(HOST_FORM_H *)(int32_t)>(52033)(TARVOK_FIELD_ISSUE_DATE);
  field[offset] = 'x';
  return 0;
}

TEST_F(StandinTest, InGuardPageModeOneBytePastAHostBufferFaults) {
  TarvokSetGuardPages(1);
  // It is the reset that makes the table objects anew in the new mode. The table and buffer
  // pointers must be fetched after it, since the old objects are released.
  TarvokReset();
  auto *table = As<unsigned char *(HOST_FORM_H *)(int32_t)>(52256)(TARVOK_TABLE_SALES);
  ASSERT_NE(table, nullptr);
  auto *record = TarvokValueAt<unsigned char *>(table, TARVOK_TABLE_BUFFER);
  struct Row {
    const char *what;
    volatile unsigned char *last;
  } rows[] = {{"table object", table + TARVOK_TABLE_OBJECT - 1}, {"sales record", record + TARVOK_SALES_RECORD - 1}};
  for (const Row &row : rows) {
    StandinFault fault;
    EXPECT_EQ(CallGuarded([&] { *row.last = 0; }, &fault), 0u) << row.what;
    // last is the final byte that belongs to the buffer, so last[1] is the first byte behind it.
    // The volatile keeps both stores in the program although nothing reads them.
    EXPECT_EQ(CallGuarded([&] { row.last[1] = 0; }, &fault), static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION)) << row.what;
  }
  // A dialog field of 9 bytes: the callback writes where the host lets it.
  As<int32_t(HOST_FORM_H *)(int32_t, void *)>(52020)(350, reinterpret_cast<void *>(WriteField));
  StandinFault fault;
  int32_t result = 0;
  // Offset 8 is the ninth and last byte of the field; offset 9 is the first one past it.
  EXPECT_EQ(TarvokCallDialogHandler(350, 0, 8, &result, &fault), 0u);
  EXPECT_EQ(TarvokCallDialogHandler(350, 0, 9, &result, &fault), static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
}

// ---- temporary folders -------------------------------------------------------

// A folder that is there (here: one made and kept) is never handed out again;
// the scope's folder goes with its files; a root that is not there gives none.
TEST(TempFolderTest, EachFolderIsNewAndGoesWithItsFilesAtTheEndOfItsScope) {
  const std::string root = standin::MakeNewFolder(standin::TempRoot(), "standin-root-");
  ASSERT_FALSE(root.empty());
  std::vector<std::string> made;
  for (int i = 0; i < 20; ++i) {
    std::string folder = standin::MakeNewFolder(root, "same-");
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.rfind(root + "\\same-", 0), 0u) << folder;
    EXPECT_TRUE(std::find(made.begin(), made.end(), folder) == made.end()) << folder << " handed out twice";
    made.push_back(folder);
  }
  std::string scoped;
  {
    standin::TempFolder folder("scoped-", root + "\\");
    ASSERT_TRUE(folder.made());
    scoped = folder.path();
    EXPECT_EQ(scoped.rfind(root + "\\scoped-", 0), 0u) << scoped << ": one separator after a root that ends in one";
    // The folder gets a file because Windows will not remove a folder that is not empty: its going
    // proves that the file was deleted first. The handle is closed before the scope ends, as it
    // shares nothing and would block that deletion.
    HANDLE file = CreateFileA((scoped + "\\file").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
  }
  EXPECT_EQ(GetFileAttributesA(scoped.c_str()), INVALID_FILE_ATTRIBUTES) << scoped << " is still there";
  EXPECT_EQ(standin::MakeNewFolder(root + "\\absent", "x-"), "");
  for (const std::string &folder : made) standin::RemoveFolderAndFiles(folder);
  standin::RemoveFolderAndFiles(root);
  EXPECT_EQ(GetFileAttributesA(root.c_str()), INVALID_FILE_ATTRIBUTES);
}

// ---- the import table ------------------------------------------------------------

TEST(ImportTableTest, AProgramsOwnImportsAreFoundByNameWithTheirEntries) {
  void *real = reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetProcAddress"));
  int found = 0;
  for (const standin::NamedImport &import : standin::NamedImports(GetModuleHandleA(nullptr))) {
    if (_stricmp(import.dll, "kernel32.dll") != 0 || strcmp(import.function, "GetProcAddress") != 0) continue;
    ++found;
    // entry is the slot in the import table, not the function, so following it once gives the
    // address the loader put there.
    EXPECT_EQ(*import.entry, real);
  }
  EXPECT_EQ(found, 1);
  EXPECT_TRUE(standin::NamedImports(nullptr).empty());
}

// A two-page image of our own: headers in the first page, one descriptor of
// "x.dll" with the imports "One" and "Two" in the second; each case spoils one
// offset so that it points out of the image.
constexpr DWORD kImageSize = 0x2000;
constexpr DWORD kDescriptors = 0x1000, kNames = 0x1100, kEntries = 0x1200, kDllName = 0x1300;
constexpr DWORD kOne = 0x1400, kTwo = 0x1410;

// One case: spoil changes a freshly built, intact image, and functions lists the names the walk
// should still report, in table order. An empty list means that nothing of the image's imports is
// reported.
struct SpoiledImage {
  const char *name;
  void (*spoil)(BYTE *image);
  std::vector<std::string> functions;  // what the walk still gives
};

IMAGE_NT_HEADERS32 *NtHeaders(BYTE *image) {
  return reinterpret_cast<IMAGE_NT_HEADERS32 *>(image + reinterpret_cast<IMAGE_DOS_HEADER *>(image)->e_lfanew);
}
IMAGE_IMPORT_DESCRIPTOR *Descriptor(BYTE *image) {
  return reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(image + kDescriptors);
}
DWORD *NameTable(BYTE *image) { return reinterpret_cast<DWORD *>(image + kNames); }

// Expects a zeroed image: the second, all-zero descriptor that ends the list and the header fields
// not set here come from the caller's memset.
void BuildImage(BYTE *image) {
  auto *dos = reinterpret_cast<IMAGE_DOS_HEADER *>(image);
  dos->e_magic = IMAGE_DOS_SIGNATURE;
  dos->e_lfanew = 0x80;
  IMAGE_NT_HEADERS32 *nt = NtHeaders(image);
  nt->Signature = IMAGE_NT_SIGNATURE;
  nt->OptionalHeader.Magic = IMAGE_NT_OPTIONAL_HDR32_MAGIC;
  nt->OptionalHeader.SizeOfImage = kImageSize;
  nt->OptionalHeader.NumberOfRvaAndSizes = IMAGE_NUMBEROF_DIRECTORY_ENTRIES;
  nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT] = {kDescriptors, 2 * sizeof(IMAGE_IMPORT_DESCRIPTOR)};
  *Descriptor(image) = {};
  Descriptor(image)->OriginalFirstThunk = kNames;
  Descriptor(image)->FirstThunk = kEntries;
  Descriptor(image)->Name = kDllName;
  NameTable(image)[0] = kOne;
  NameTable(image)[1] = kTwo;
  NameTable(image)[2] = 0;
  memcpy(image + kDllName, "x.dll", 6);
  // The first two bytes of a by-name import are its hint, so the text starts at kOne + 2; the 4
  // counts the terminator.
  memcpy(image + kOne + 2, "One", 4);
  memcpy(image + kTwo + 2, "Two", 4);
}

// A fault at the second entry still leaves One, while a fault in the headers, the descriptor
// position or the DLL name leaves nothing. An import by ordinal is no fault: it is skipped and Two
// is still reported.
const SpoiledImage kSpoiledImages[] = {
    {"intact", [](BYTE *) {}, {"One", "Two"}},
    {"headers past the first page", [](BYTE *image) { reinterpret_cast<IMAGE_DOS_HEADER *>(image)->e_lfanew = 0x7FFFFFF0; },
     {}},
    {"image smaller than its headers' pages", [](BYTE *image) { NtHeaders(image)->OptionalHeader.SizeOfImage = 0x100; },
     {}},
    {"descriptors past the end", [](BYTE *image) {
       // Only 8 bytes are left in the image from here, too few for a 20-byte descriptor. They are
       // filled so that they cannot pass for the all-zero end of the list.
       NtHeaders(image)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress = kImageSize - 8;
       memset(image + kImageSize - 8, 0x11, 8);
     }, {}},
    {"dll name past the end", [](BYTE *image) { Descriptor(image)->Name = 0xFFFFFF00; }, {}},
    {"dll name without its end in the image", [](BYTE *image) {
       Descriptor(image)->Name = kImageSize - 4;
       memset(image + kImageSize - 4, 'x', 4);
     }, {}},
    {"second function name past the end", [](BYTE *image) { NameTable(image)[1] = 0xFFFFFFF0 & ~IMAGE_ORDINAL_FLAG32; },
     {"One"}},
    {"second function name wrapping round", [](BYTE *image) { NameTable(image)[1] = 0x7FFFFFFF; }, {"One"}},
    {"function name without its end in the image", [](BYTE *image) {
       // Offset 0x1FFA plus the 2-byte hint puts the text at 0x1FFC, where four x bytes run up to
       // the end without a terminator.
       NameTable(image)[1] = kImageSize - 6;
       memset(image + kImageSize - 4, 'x', 4);
     }, {"One"}},
    {"name table running out of the image", [](BYTE *image) {
       // A table at 0x1FFC has room for one 4-byte entry, kOne. The next would be read at 0x2000,
       // outside the image, so One is reported and the walk must end there.
       Descriptor(image)->OriginalFirstThunk = kImageSize - 4;
       memcpy(image + kImageSize - 4, &kOne, 4);
     }, {"One"}},
    {"entry table running out of the image", [](BYTE *image) { Descriptor(image)->FirstThunk = kImageSize - 4; },
     {"One"}},
    {"by ordinal is passed over", [](BYTE *image) { NameTable(image)[0] = IMAGE_ORDINAL_FLAG32 | 7; }, {"Two"}},
};

TEST(ImportTableTest, EveryOffsetIsKeptInsideTheImageItsHeadersDescribe) {
  BYTE *image = static_cast<BYTE *>(VirtualAlloc(nullptr, kImageSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  ASSERT_NE(image, nullptr);
  for (const SpoiledImage &c : kSpoiledImages) {
    SCOPED_TRACE(c.name);
    memset(image, 0, kImageSize);
    BuildImage(image);
    c.spoil(image);
    std::vector<std::string> functions;
    for (const standin::NamedImport &import : standin::NamedImports(reinterpret_cast<HMODULE>(image))) {
      EXPECT_STREQ(import.dll, "x.dll");
      functions.push_back(import.function);
      const BYTE *entry = reinterpret_cast<const BYTE *>(import.entry);
      EXPECT_TRUE(entry >= image && entry + sizeof(void *) <= image + kImageSize) << "entry outside the image";
    }
    EXPECT_EQ(functions, c.functions);
  }
  VirtualFree(image, 0, MEM_RELEASE);
}

// ---- the profile store ---------------------------------------------------------

int32_t Profile(uint32_t mode, const char *key, const char *format, ...) {
  using Fn = int32_t(HOST_FORM_P *)(uint32_t, const char *, const char *, const char *, va_list);
  // The host function takes a va_list, so the variable arguments are packed here: a pointer to
  // fill for a read, mode 1, or the value itself for a write, mode 2.
  va_list values;
  va_start(values, format);
  int32_t result = As<Fn>(52224)(mode, "Merokast", key, format, values);
  va_end(values);
  // Just the low 16 bits are the result; the host may put other bits above them, as Widen16 does.
  return static_cast<int16_t>(result);
}

TEST_F(StandinTest, TheProfileStoreKeepsValuesInItsFileAndFillsSixteenBitsNoWider) {
  std::string folder = TempFolder("standin-profile-");
  ASSERT_FALSE(folder.empty());
  std::string file = folder + "\\TARVOK.INI";
  TarvokSetProfileFile(file.c_str());
  int32_t variable = 0x7777AAAA;
  EXPECT_NE(Profile(1, "Pytaj", "%d", &variable), 0) << "a missing entry is not done";
  EXPECT_EQ(variable, 0x7777AAAA);
  EXPECT_EQ(Profile(0x10002, "Pytaj", "%d", -5), 0) << "only the low half of the mode counts";
  char stored[16] = {};
  GetPrivateProfileStringA("Merokast", "Pytaj", "", stored, sizeof stored, file.c_str());
  EXPECT_STREQ(stored, "-5");
  // -5 is 0xFFFB in 16 bits. Laid over the low half of 0x7777AAAA it gives 0x7777FFFB; a 32-bit
  // store would give 0xFFFFFFFB.
  EXPECT_EQ(Profile(1, "Pytaj", "%d", &variable), 0);
  EXPECT_EQ(variable, 0x7777FFFB) << "16 bits filled, the upper half untouched";
  TarvokSetProfileFile(nullptr);
  standin::RemoveFolderAndFiles(folder);
}

struct StoredTextCase {
  const char *name;
  const char *stored;
  int32_t result;    // the read's 16-bit result
  int32_t variable;  // the variable afterwards, primed with 0x7777AAAA
};

// How a read takes the stored text apart, as the host's own store does.
TEST_F(StandinTest, TheProfileStoreReadsStoredTextIntoSixteenBitsOrNotAtAll) {
  const StoredTextCase cases[] = {
      {"65536: its low 16 bits, 0, done", "65536", 0, 0x77770000},
      {"text that is no number: unreadable (3), the variable untouched", "tak", 3, 0x7777AAAA},
  };
  std::string folder = TempFolder("standin-profile-");
  ASSERT_FALSE(folder.empty());
  std::string file = folder + "\\TARVOK.INI";
  TarvokSetProfileFile(file.c_str());
  for (const StoredTextCase &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WritePrivateProfileStringA("Merokast", "Pytaj", c.stored, file.c_str()));
    int32_t variable = 0x7777AAAA;
    EXPECT_EQ(Profile(1, "Pytaj", "%d", &variable), c.result);
    EXPECT_EQ(variable, c.variable);
  }
  TarvokSetProfileFile(nullptr);
  standin::RemoveFolderAndFiles(folder);
}

// ---- texts -----------------------------------------------------------------------

TEST_F(StandinTest, ConvertTextTurnsMazoviaIntoWindows1250InPlaceByteForByte) {
  struct Row {
    unsigned char mazovia, windows1250;
  } rows[] = {
      {0x86, 0xB9}, {0x8D, 0xE6}, {0x91, 0xEA}, {0x92, 0xB3}, {0xA4, 0xF1}, {0xA2, 0xF3}, {0x9E, 0x9C},
      {0xA6, 0x9F}, {0xA7, 0xBF}, {0x8F, 0xA5}, {0x95, 0xC6}, {0x90, 0xCA}, {0x9C, 0xA3}, {0xA5, 0xD1},
      {0xA3, 0xD3}, {0x98, 0x8C}, {0xA0, 0x8F}, {0xA1, 0xAF},
      {0xC4, '-'}, {0xB3, '|'}, {0xDA, '+'}, {0xDB, '#'},  // 437's lines and blocks
      {0x01, 0x01}, {'A', 'A'},
  };
  auto convert = As<int32_t(HOST_FORM_H *)(char *, const char *, int32_t, int32_t)>(52158);
  for (const Row &row : rows) {
    // Source and destination are this same buffer. The > shows that the neighbour of a converted
    // byte is kept, and z, behind the terminator, would change if the call wrote too far.
    char text[] = {'<', static_cast<char>(row.mazovia), '>', 0, 'z'};
    convert(text, text, 1, 3);
    EXPECT_EQ(static_cast<unsigned char>(text[1]), row.windows1250) << "Mazovia 0x" << std::hex << int(row.mazovia);
    EXPECT_EQ(text[2], '>');
    EXPECT_EQ(text[4], 'z') << "nothing written past the terminator";
  }
}

TEST_F(StandinTest, ReadableTextsShowTheMarkupBytesAndPolishLetters) {
  // "\x02Żółw\x01\tą\n"
  std::string text = standin::MazoviaToUtf8("\x02\xA1\xA2\x92w\x01\t\x86\n", standin::TextStyle::kInline);
  EXPECT_EQ(text, "\u2402\u017B\u00F3\u0142w\u2401\\t\u0105\\n");
}

// ---- the sales screen on its files -------------------------------------------------

class SalesScreenTest : public StandinTest {
 protected:
  // The order matters: the host is reset, then the sample files are written, then the folder is
  // opened, and only then are the command arguments fetched for the tests.
  void SetUp() override {
    StandinTest::SetUp();
    folder_ = TempFolder("standin-sales-");
    ASSERT_FALSE(folder_.empty());
    ASSERT_EQ(TarvokCreateSampleData(folder_.c_str()), 0);
    ASSERT_EQ(TarvokOpenDataFolder(folder_.c_str()), 0);
    TarvokGetCommandArgs(&args_);
  }
  void TearDown() override {
    // The base class closes the data folder, so it has to run before the files are deleted.
    StandinTest::TearDown();
    standin::RemoveFolderAndFiles(folder_);
  }

  std::vector<std::string> ListedNumbers() {
    std::vector<std::string> numbers;
    unsigned char record[TARVOK_SALES_RECORD];
    for (int32_t p = 0; p < TarvokListCount(); ++p)
      if (TarvokReadListRecord(p, record) == 0) numbers.push_back(reinterpret_cast<char *>(record) + TARVOK_SALES_NUMBER);
    return numbers;
  }

  std::string folder_;
  TarvokCommandArgs args_{};
};

TEST_F(SalesScreenTest, ABlankedRecordIsWrittenToItsPlaceAndDropsOutOfTheReloadedList) {
  using Record = int32_t(HOST_FORM_H *)(int32_t, int32_t, void *, void *, void *);
  const std::vector<std::string> arranged = {"FV/2024/0001", "FV/2024/0002", "FV/2024/0003", "FV/2024/0004",
                                             "PA/2024/0001"};
  ASSERT_EQ(ListedNumbers(), arranged);
  int32_t handle = *args_.listHandleRef;
  // Position 3 counts from 0, so this reads the fourth listed record into the buffer of
  // args_.table; the write below takes its bytes from the same buffer.
  ASSERT_NE(As<Record>(52286)(handle, 3, args_.table, nullptr, args_.stream), 0);
  auto *buffer = TarvokValueAt<unsigned char *>(args_.table, TARVOK_TABLE_BUFFER);
  EXPECT_STREQ(reinterpret_cast<char *>(buffer) + TARVOK_SALES_NUMBER, "FV/2024/0004");
  memset(buffer, 0, TARVOK_SALES_RECORD);
  ASSERT_NE(As<Record>(52287)(handle, 3, args_.table, nullptr, args_.stream), 0);

  // The recount stores the new number of rows through args_.rowCount, and the reload further down
  // is given that number, so the two calls go in this order.
  As<int32_t(HOST_FORM_H *)(int32_t, int32_t *, int32_t, void *)>(52292)(handle, args_.rowCount, args_.listParam, args_.stream);
  EXPECT_EQ(*args_.rowCount, 4);
  EXPECT_EQ(TarvokFileRecordCount(), 5) << "the record stays in the file, blank";
  As<int32_t(HOST_FORM_H *)(int32_t, int32_t, int32_t)>(52293)(handle, *args_.rowCount, args_.listParam);
  EXPECT_EQ(ListedNumbers(), (std::vector<std::string>{"FV/2024/0001", "FV/2024/0002", "FV/2024/0003", "PA/2024/0001"}));
  int blank = 0;
  unsigned char record[TARVOK_SALES_RECORD];
  for (int32_t i = 0; i < TarvokFileRecordCount(); ++i) {
    ASSERT_EQ(TarvokReadFileRecord(i, record), 0);
    blank += std::all_of(record, record + sizeof record, [](unsigned char b) { return b == 0; });
  }
  EXPECT_EQ(blank, 1);
}

// The dialog callbacks of a plug-in that fills the fields of the reserved
// invoice FV/2024/0004 of customer ŻÓŁWIK.
int32_t HOST_FORM_H Fill350(int32_t, int32_t eventCode) {
  // Only the low 16 bits are the event code; the cast drops whatever the host put in the upper
  // half.
  if (static_cast<int16_t>(eventCode) != TARVOK_FILL_FIELDS) return 0;
  auto field = As<char *(HOST_FORM_H *)(int32_t)>(52033);
  strcpy(field(TARVOK_FIELD_NUMBER), "FV/2024/0004");
  strcpy(field(TARVOK_FIELD_ISSUE_DATE), "11.03.24");
  strcpy(field(TARVOK_FIELD_SALE_DATE), "12.03.24");
  return 0;
}

int32_t HOST_FORM_H Fill1227(int32_t, int32_t eventCode) {
  if (static_cast<int16_t>(eventCode) == TARVOK_FILL_FIELDS)
    strcpy(As<char *(HOST_FORM_H *)(int32_t)>(52033)(TARVOK_FIELD_CUSTOMER), "\xA1\xA3\x9CWIK");
  return 0;
}

TEST_F(SalesScreenTest, TheHostsFetchMakesADocumentFromTheDialogFieldsAndTheChosenNotesOnlyWhenConfirmed) {
  struct Row {
    const char *name;
    bool confirm;
    std::vector<int32_t> chosen;
    // Counted from the sample data: note 201 has two lines and 202 has one, so both together make
    // 3.
    int32_t newLines;  // -1: no document
  } rows[] = {
      {"confirmed, note 201 of two", true, {201}, 2},
      {"confirmed, both notes", true, {201, 202}, 3},
      {"dialog 350 declined", false, {201}, -1},
      {"no note chosen", true, {}, -1},
  };
  auto addHandler = As<int32_t(HOST_FORM_H *)(int32_t, void *)>(52020);
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    TarvokReset();  // no answer left over from the row before
    // The old folder is closed before its files are deleted, and folder_ takes each new path, so
    // TearDown removes the last one.
    TarvokCloseDataFolder();
    standin::RemoveFolderAndFiles(folder_);
    folder_ = TempFolder("standin-sales-");
    ASSERT_FALSE(folder_.empty());
    ASSERT_EQ(TarvokCreateSampleData(folder_.c_str()), 0);
    ASSERT_EQ(TarvokOpenDataFolder(folder_.c_str()), 0);
    // The handlers and answers follow the reset, which clears dialogs and answers, and come before
    // the command that uses them.
    addHandler(350, reinterpret_cast<void *>(Fill350));
    addHandler(1227, reinterpret_cast<void *>(Fill1227));
    TarvokQueueDialog350Answer(row.confirm);
    TarvokQueueDialog1227Answer(row.chosen.data(), static_cast<int32_t>(row.chosen.size()));
    int32_t result = -1;
    ASSERT_EQ(TarvokGiveCommand(TARVOK_COMMAND_FETCH_WZ, 0, &result, nullptr), 0u);
    if (row.newLines < 0) {
      EXPECT_EQ(TarvokFileRecordCount(), 5);
      EXPECT_EQ(TarvokListCount(), 5);
      continue;
    }
    ASSERT_EQ(TarvokFileRecordCount(), 6);
    EXPECT_EQ(TarvokListCount(), 6) << "the host lists the new document";
    unsigned char r[TARVOK_SALES_RECORD];
    // The file held records 0 to 4, so index 5 is the new one, added at the end. The reserved
    // invoice with the same number is still a record of its own.
    ASSERT_EQ(TarvokReadFileRecord(5, r), 0);
    const char *t = reinterpret_cast<const char *>(r);
    EXPECT_STREQ(t + TARVOK_SALES_NUMBER, "FV/2024/0004");
    EXPECT_STREQ(t + TARVOK_SALES_ISSUE_DATE, "11.03.24");
    EXPECT_STREQ(t + TARVOK_SALES_SALE_DATE, "12.03.24");
    EXPECT_STREQ(t + TARVOK_SALES_CUSTOMER, "\xA1\xA3\x9CWIK");
    const int32_t id = TarvokValueAt<int32_t>(r, TARVOK_SALES_DOCUMENT_ID);
    EXPECT_EQ(TarvokValueAt<int32_t>(r, TARVOK_SALES_CUSTOMER_NO), 1001);
    EXPECT_EQ(TarvokReadLines(id, nullptr, 0), row.newLines);
    unsigned char wz[TARVOK_SALES_RECORD];
    int32_t taken = 0;
    for (int32_t i = 0; TarvokReadWz(i, wz) == 0; ++i) {
      // Each note marked with the new id adds 1. With only 201 chosen the sum must be 1, which
      // shows that the customer's other free note, 202, was left alone.
      taken += TarvokValueAt<int32_t>(wz, TARVOK_SALES_INVOICED_INTO) == id;
    }
    EXPECT_EQ(taken, static_cast<int32_t>(row.chosen.size()));
  }
}

}  // namespace
