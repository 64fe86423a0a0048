// The stand-in host's own texts, Mazovia bytes (hex escapes above 0x7F; a
// literal is closed where a hex digit follows an escape).
#ifndef STANDIN_TARVOK_HOST_TEXTS_H
#define STANDIN_TARVOK_HOST_TEXTS_H

namespace tarvok {

// "Faktura z dokumentów WZ"
inline constexpr char kDialog350Title[] = "Faktura z dokument\xA2w WZ";
// "Wybór dokumentów WZ kontrahenta"
inline constexpr char kDialog1227Title[] = "Wyb\xA2r dokument\xA2w WZ kontrahenta";
// "Informacja"
inline constexpr char kNoticeTitle[] = "Informacja";
// "Dokumentów: %ld"
inline constexpr char kListInfoFormat[] = "Dokument\xA2w: %ld";
// "Błąd" (the host's own error notices)
inline constexpr char kErrorTitle[] = "B\x92\x86" "d";

// Numbers the host gives new invoices: "FV/2024/0007".
inline constexpr char kInvoiceNumberFormat[] = "FV/2024/%04d";
inline constexpr char kInvoiceNumberScan[] = "FV/2024/%d";

// Files of a data folder.
inline constexpr char kSalesFile[] = "TSPR.DAT";
inline constexpr char kWzFile[] = "WZ.DAT";
inline constexpr char kRemarksFile[] = "UWAGI.DAT";
inline constexpr char kProfileFile[] = "TARVOK.INI";
inline constexpr char kLineFileFormat[] = "L%08ld.DAT";

}  // namespace tarvok

#endif
