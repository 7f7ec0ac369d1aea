/*
 * Joins a table's file name to the settings folder and encodes the path for the file system,
 * looking the folder up on each call so that a test folder takes effect at once.
 */
#include "utilities/locale_tables/setting_folder.h"

#include <QFile>

#include "utilities/helper/path_helper.h"

namespace {
#if KOV_TEST_SEAMS
std::string& test_folder() {
  static std::string folder;
  return folder;
}
#endif
}  // namespace

std::string locale_tables_file_path(const char* file_name) {
  QString folder = KOV::PathHelper::GetKovSettingsFileDir();
#if KOV_TEST_SEAMS
  if (!test_folder().empty()) folder = QString::fromStdString(test_folder());
#endif
  return QFile::encodeName(folder + QLatin1Char('/') + QString::fromUtf8(file_name)).toStdString();
}

#if KOV_TEST_SEAMS
void locale_tables_set_folder_for_test(const std::string& folder) { test_folder() = folder; }
#endif
