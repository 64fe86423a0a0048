# Writes the benchmark's generated sources from the rows of
# host/host_imports.inc, so that the benchmark always meets the plug-in's own
# table of declared host functions, row for row.  ROWS is the table run
# through the C preprocessor by bench/host_rows.in: CMake calls of the two
# macros below.  Run at build time:
#   cmake -DROWS=<preprocessed rows> -DOUT=<folder> -P generate_sources.cmake
#
# Outputs, in OUT:
#   bench_rows.h          the rows (ordinal, occurrence) and their counts
#   bench_host.def        the benchmark's TARVOK.DLL: every distinct declared
#                         ordinal (BenchHost<ordinal>), 30005 and 30007
#   bench_host_functions.S  one small function per distinct ordinal
#   bench_delay.def       the same ordinals as BenchDelay<ordinal>, for a
#                         delay-import library
#   bench_eager.def       one name per row (BenchRow<row>), so that an import
#                         table holds all rows, the twins of a repeated
#                         ordinal included
#   bench_calls.S         MerokastBench.dll's first-call sequences and tables
#   bench_calls.def       its exports
#   delay_refs_all.S, delay_refs_one.S  code that calls every delay import,
#                         or one, for the size of a delay import
cmake_minimum_required(VERSION 3.25)

# ordinal_<row>: the row's ordinal; list(GET) in loops would be quadratic.
set(row_count 0)
set(called_count 0)
macro(bench_declared_rows first last)
  foreach(ordinal RANGE ${first} ${last})
    set(ordinal_${row_count} ${ordinal})
    math(EXPR row_count "${row_count} + 1")
  endforeach()
endmacro()
macro(bench_called_row ordinal)
  set(ordinal_${row_count} ${ordinal})
  math(EXPR row_count "${row_count} + 1")
  math(EXPR called_count "${called_count} + 1")
endmacro()
include("${ROWS}")
math(EXPR last_row "${row_count} - 1")

# Occurrence of each row's ordinal (0 for the first row declaring it) and the
# rows of distinct ordinals, in row order.
set(distinct_rows "")
set(distinct_count 0)
foreach(row RANGE ${last_row})
  set(ordinal ${ordinal_${row}})
  if(DEFINED seen_${ordinal})
    set(occurrence_${row} ${seen_${ordinal}})
  else()
    set(occurrence_${row} 0)
    set(distinct_${distinct_count} ${row})
    math(EXPR distinct_count "${distinct_count} + 1")
    list(APPEND distinct_rows ${row})
  endif()
  math(EXPR seen_${ordinal} "${occurrence_${row}} + 1")
endforeach()

set(banner "Generated from host/host_imports.inc by bench/generate_sources.cmake; do not edit.")

# ---- bench_rows.h ------------------------------------------------------------
set(ordinals_text "")
set(occurrences_text "")
foreach(row RANGE ${last_row})
  string(APPEND ordinals_text "${ordinal_${row}},")
  string(APPEND occurrences_text "${occurrence_${row}},")
endforeach()
file(WRITE "${OUT}/bench_rows.h" "// ${banner}
#pragma once

#include <cstdint>

inline constexpr int kRowCount = ${row_count};
inline constexpr int kCalledRowCount = ${called_count};
inline constexpr int kDistinctOrdinalCount = ${distinct_count};
inline constexpr uint16_t kRowOrdinals[kRowCount] = {${ordinals_text}};
inline constexpr uint8_t kRowOccurrences[kRowCount] = {${occurrences_text}};
")

# ---- the benchmark's host module ---------------------------------------------
set(def_text "; ${banner}\nLIBRARY \"TARVOK.DLL\"\nEXPORTS\n  HostTranslateException @30005 NONAME\n  HostDelayLoadHook@8 @30007 NONAME\n")
set(delay_def_text "; ${banner}\nLIBRARY \"TARVOK.DLL\"\nEXPORTS\n")
set(functions_text "/* ${banner} */\n        .text\n")
foreach(row IN LISTS distinct_rows)
  set(ordinal ${ordinal_${row}})
  string(APPEND def_text "  BenchHost${ordinal} @${ordinal} NONAME\n")
  string(APPEND delay_def_text "  BenchDelay${ordinal} @${ordinal} NONAME\n")
  string(APPEND functions_text "        .balign 16\n        .globl _BenchHost${ordinal}\n_BenchHost${ordinal}:\n        xorl %eax, %eax\n        ret\n")
endforeach()
file(WRITE "${OUT}/bench_host.def" "${def_text}")
file(WRITE "${OUT}/bench_delay.def" "${delay_def_text}")
file(WRITE "${OUT}/bench_host_functions.S" "${functions_text}")

set(eager_text "; ${banner}\nLIBRARY \"TARVOK.DLL\"\nEXPORTS\n")
foreach(row RANGE ${last_row})
  string(APPEND eager_text "  BenchRow${row} @${ordinal_${row}} NONAME\n")
endforeach()
file(WRITE "${OUT}/bench_eager.def" "${eager_text}")

# ---- MerokastBench.dll's own part ---------------------------------------------
# The first calls: every row's stub once, and every delay import once by its
# plain symbol (GNU ld drops a delay import's lazy code when only its __imp_
# pointer is referenced).  The bound calls are made by code the benchmark
# writes at run time, through the stubs and the import thunks listed here.
set(first_stubs "")
foreach(row RANGE ${last_row})
  math(EXPR offset "${row} * 8")
  string(APPEND first_stubs "        call    _HostStubTable+${offset}\n")
endforeach()
set(first_delay "")
set(delay_cells "")
set(all_thunks "")
foreach(row IN LISTS distinct_rows)
  set(ordinal ${ordinal_${row}})
  string(APPEND first_delay "        call    _BenchDelay${ordinal}\n")
  string(APPEND delay_cells "        .long   __imp__BenchDelay${ordinal}\n")
  string(APPEND all_thunks "        .long   _BenchHost${ordinal}\n")
endforeach()
set(calls_text "/* ${banner} */
        .text
        .balign 16
        .globl _BenchFirstCallStubs
_BenchFirstCallStubs:
${first_stubs}        ret

        .balign 16
        .globl _BenchFirstCallDelay
_BenchFirstCallDelay:
${first_delay}        ret

/* void *__cdecl BenchSetDelayHook(void *hook): the delay-load helper's
   notification hook, returning the one it replaces. */
        .globl _BenchSetDelayHook
_BenchSetDelayHook:
        movl    4(%esp), %eax
        xchgl   %eax, ___pfnDliNotifyHook2
        ret

        .section .rdata,\"dr\"
        .balign 4
/* Every import thunk, referenced so that all of them are linked, spread as
   all the stubs are, and not only the called ones. */
        .globl _BenchThunks
_BenchThunks:
${all_thunks}
/* The delay imports' address table entries, in the order of the calls. */
        .globl _BenchDelayCells
_BenchDelayCells:
${delay_cells}        .globl _BenchDelayCellCount
_BenchDelayCellCount:
        .long   ${distinct_count}
")
file(WRITE "${OUT}/bench_calls.S" "${calls_text}")
file(WRITE "${OUT}/bench_calls.def" "; ${banner}
LIBRARY \"MerokastBench.dll\"
EXPORTS
  ProbeStub
  ProbeSlot
  ProbeSlotCount
  ProbeBoundSlots
  BenchFirstCallStubs
  BenchFirstCallDelay
  BenchSetDelayHook
  BenchDelayCells DATA
  BenchThunks DATA
  BenchDelayCellCount DATA
")

# ---- the size of a delay import: all of them called, or one -----------------
set(refs_all "/* ${banner} */\n        .text\n        .globl _BenchDelayRefs\n_BenchDelayRefs:\n${first_delay}        ret\n")
set(first_ordinal ${ordinal_${distinct_0}})
set(refs_one "/* ${banner} */\n        .text\n        .globl _BenchDelayRefs\n_BenchDelayRefs:\n        call    _BenchDelay${first_ordinal}\n        ret\n")
file(WRITE "${OUT}/delay_refs_all.S" "${refs_all}")
file(WRITE "${OUT}/delay_refs_one.S" "${refs_one}")
