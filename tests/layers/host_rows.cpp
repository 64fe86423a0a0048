// The host declarations and their row checks, from whichever host_imports.inc
// comes first on the include path.
#include "host/host_api.h"
