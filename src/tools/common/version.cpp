// The version the three archivers report with --version.
#include "tools/common/version.h"

const char TOOLS_VERSION[] = "1.0.0";
