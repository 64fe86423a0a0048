// Every text the plug-in shows or hands to the host, byte for byte, in the host's
// Mazovia code page.  Bytes above 0x7F are hex escapes so that no compiler
// charset setting can change them; the readable text stands in the comment.
// A literal is closed after an escape when a hex digit follows.
#pragma once

#include <cstdint>

// The host's in-band mark-up: 0x01 encloses format groups and ends a name run,
// 0x02 begins a name run.
#define MARKUP_GROUP "\x01"
#define MARKUP_NAME "\x02"
inline constexpr char kMarkupGroup = 0x01;
inline constexpr char kMarkupName = 0x02;

// <02>DOKUMENTY SPRZEDAŻY:<01>\n1. Pobierz WZ-ty na zarezerwowany dokument.
inline constexpr char kPluginDescription[] = MARKUP_NAME "DOKUMENTY SPRZEDA\xA1Y:" MARKUP_GROUP "\n1. Pobierz WZ-ty na zarezerwowany dokument.";
static_assert(sizeof kPluginDescription == 66 + 1);

// TARVOK
inline constexpr char kHostModuleName[] = "TARVOK";

// TARVOK.DLL
inline constexpr char kHostLibraryName[] = "TARVOK.DLL";

// <nieznany>
inline constexpr char kUnknownModule[] = "<nieznany>";

// W module <02>%s<01>\nbrak wpisu <02>%s<01>\nWywołano z wtyczki <02>%s<01>.\n\nBłąd ten można zignorować lecz dalsza praca\nprogramu w tych warunkach może być niebezpieczna.\n\nKonieczna jest aktualizacja programu!
inline constexpr char kMissingFunctionFormat[] = "W module " MARKUP_NAME "%s" MARKUP_GROUP "\nbrak wpisu " MARKUP_NAME "%s" MARKUP_GROUP "\nWywo\x92" "ano z wtyczki " MARKUP_NAME "%s" MARKUP_GROUP ".\n\nB\x92\x86" "d ten mo\xA7na zignorowa\x8D lecz dalsza praca\nprogramu w tych warunkach mo\xA7" "e by\x8D niebezpieczna.\n\nKonieczna jest aktualizacja programu!";
static_assert(sizeof kMissingFunctionFormat == 188 + 1);

// POWAŻNY BŁĄD WTYCZKI
inline constexpr char kMissingFunctionCaption[] = "POWA\xA1NY B\x9C\x8F" "D WTYCZKI";

// Program wymaga nowszej wtyczki!
inline constexpr char kNeedsNewerPlugin[] = "Program wymaga nowszej wtyczki!";

// Rozmiary rekordów niektórych tabel nie zgadzają się\nmiędzy programem a wtyczką "
inline constexpr char kReportHeaderStart[] = "Rozmiary rekord\xA2w niekt\xA2rych tabel nie zgadzaj\x86 si\x91\nmi\x91" "dzy programem a wtyczk\x86 \"";

// ":\n\n<01>tl18l33<01>TABELA\tWE WTYCZCE\tW PROGRAMIE\n
inline constexpr char kReportHeaderEnd[] = "\":\n\n" MARKUP_GROUP "tl18l33" MARKUP_GROUP "TABELA\tWE WTYCZCE\tW PROGRAMIE\n";

// <01>tp25p40<01>
inline constexpr char kReportRowStart[] = MARKUP_GROUP "tp25p40" MARKUP_GROUP;

// brak
inline constexpr char kReportNoTable[] = "brak";

// \nModuł wtyczki <02>
inline constexpr char kReportTrailerStart[] = "\nModu\x92 wtyczki " MARKUP_NAME;

// <01>\nNIE zostanie załadowany!
inline constexpr char kReportTrailerEnd[] = MARKUP_GROUP "\nNIE zostanie za\x92" "adowany!";

// STOP!
inline constexpr char kReportCaption[] = "STOP!";

// STOP!!!
inline constexpr char kVersionsCaption[] = "STOP!!!";

// Moduł "%s" i program występują w różnych wersjach!\n\nZostał zakualizowany tylko program albo tylko moduł,\na nie oba jednocześnie! Aby naprawić tę sytuację\nzainstaluj aktualizację programu wraz z modułem "%s".\n\nMODUŁ NIE ZOSTANIE ZAŁADOWANY!!!\n
inline constexpr char kVersionsFormat[] = "Modu\x92 \"%s\" i program wyst\x91puj\x86 w r\xA2\xA7nych wersjach!\n\nZosta\x92 zakualizowany tylko program albo tylko modu\x92,\na nie oba jednocze\x9Enie! Aby naprawi\x8D t\x91 sytuacj\x91\nzainstaluj aktualizacj\x91 programu wraz z modu\x92" "em \"%s\".\n\nMODU\x9C NIE ZOSTANIE ZA\x9C" "ADOWANY!!!\n";

// Tspr
inline constexpr char kSalesTableName[] = "Tspr";

// Tspr_dok
inline constexpr char kLinesTableName[] = "Tspr_dok";

// uwagi
inline constexpr char kRemarksTableName[] = "uwagi";

// Uwaga
inline constexpr char kQuestionCaption[] = "Uwaga";

// Kursor ustawiony jest na fakturze bez zawartości!\nCzy mam  wczytać do niej  dokumenty WZ wystawione\ndla tego kontrahenta?
inline constexpr char kFetchQuestion[] = "Kursor ustawiony jest na fakturze bez zawarto\x9E" "ci!\nCzy mam  wczyta\x8D do niej  dokumenty WZ wystawione\ndla tego kontrahenta?";

// Błąd
inline constexpr char kErrorCaption[] = "B\x92\x86" "d";

// Błąd operacji dyskowej nr 1 w Merokast!
inline constexpr char kDiskError1[] = "B\x92\x86" "d operacji dyskowej nr 1 w Merokast!";

// Błąd operacji dyskowej nr 2 w Merokast!
inline constexpr char kDiskError2[] = "B\x92\x86" "d operacji dyskowej nr 2 w Merokast!";

// Pusta nazwa do wykasowania!
inline constexpr char kEmptyLineFileName[] = "Pusta nazwa do wykasowania!";

// Merokast
inline constexpr char kProfileSection[] = "Merokast";

// Pytaj
inline constexpr char kProfileKey[] = "Pytaj";

// %d
inline constexpr char kProfileFormat[] = "%d";

// Zainstalowano wtyczkę do programu:\n%s
inline constexpr char kInstallNoticeFormat[] = "Zainstalowano wtyczk\x91 do programu:\n%s";
static_assert(sizeof kInstallNoticeFormat == 37 + 1);

// The one-field input dialog of the remark command, in the host's template
// format: length 118 of what follows, field id 1001 at byte 10, the title
// "Wprowadź" at byte 28.
inline constexpr uint8_t kRemarkDialogTemplate[122] = {
    0x76, 0x00, 0x00, 0x00, 0x72, 0x00, 0x03, 0x00, 0xFF, 0xFF, 0xE9, 0x03, 0x00, 0x02, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x4D, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x57, 0x70, 0x72, 0x6F,
    0x77, 0x61, 0x64, 0xA6, 0x00, 0x03, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0x64,
    0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x26, 0x00, 0x05, 0x00,
    0xFF, 0xFF, 0x00, 0x04, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x4B, 0x00, 0x04, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x01, 0x08, 0x00, 0x00, 0x00,
    0x2C, 0x01, 0x04, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x00, 0x10, 0x09, 0x0D, 0x00, 0x64, 0x00, 0x64,
    0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};
static_assert(kRemarkDialogTemplate[0] == 118 && kRemarkDialogTemplate[10] == 0xE9 &&
              kRemarkDialogTemplate[11] == 0x03 && kRemarkDialogTemplate[28] == 'W');
