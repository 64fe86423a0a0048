// The record-layout check, the list of disagreeing tables and its report.
#pragma once

#include <cstdint>

struct LayoutDescriptor {
  int32_t expectedSize;      // what the plug-in was built for
  int32_t hostSize;          // what the host reported; 0 when it has no such table
  const char *tableName;
  LayoutDescriptor *next;    // in MismatchList
};

extern LayoutDescriptor *MismatchList;

int32_t CheckRecordLayouts();
int32_t AddMismatch(LayoutDescriptor *descriptor);
int32_t AddMismatchIfDifferent(LayoutDescriptor *descriptor);
int32_t CountMismatches();
void ShowMismatchReport();
