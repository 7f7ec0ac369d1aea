// Where the language, country and time-zone tables are read from: the application's
// "kov_system_setting" folder (a test build can point it elsewhere).
#pragma once

#include <string>

#include "kov_build_config.h"

// Full path of one table file, encoded for fopen.
std::string locale_tables_file_path(const char* file_name);

#if KOV_TEST_SEAMS
// Test builds only: read the tables from this folder instead; an empty text restores the default.
void locale_tables_set_folder_for_test(const std::string& folder);
#endif
