// Table 44's object as the stand-in host keeps it, and its command-handler
// field, for the tests that watch the plug-in put its handler in and out.
#pragma once

#include <cstdint>

uint8_t *SalesTableObject();
void *SalesHandlerField();
void SetSalesHandlerField(void *handler);
