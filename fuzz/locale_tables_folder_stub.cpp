// The fuzz build's stand-in for the table folder lookup: the fuzz target hands every loader an
// explicit path, so the Qt-based path helper behind the real lookup stays out of the build. An
// empty path opens nothing.
#include "utilities/locale_tables/setting_folder.h"

std::string locale_tables_file_path(const char*) { return std::string(); }
