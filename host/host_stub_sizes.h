/* The bytes of one call stub and one binder entry, for host/host_stubs.S,
 * which lays them out, and for the C++ that finds a row's entry in their tables.
 */
#pragma once

#define HOST_STUB_SIZE 8
#define HOST_BINDER_SIZE 5
