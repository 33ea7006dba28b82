// The version the three archivers report with --version.
#pragma once

extern const char TOOLS_VERSION[];
