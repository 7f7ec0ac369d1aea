// The file name under which a downloaded controller installer is kept: the last path segment of
// its download address, so that the desktop recognises the package type by its name.
#pragma once

#include <QString>

namespace KOV {

// The address's last path segment (percent-decoded) reduced to ASCII letters, digits, '.', '-'
// and '_', without leading dots and at most 128 characters. When no letter or digit is left in
// front of the extension, "controller-update" plus that extension. Never equal to avoid (the
// version marker's name).
QString ClientPackageName(const QString& downloadUrl, const QString& avoid = QString());

}  // namespace KOV
