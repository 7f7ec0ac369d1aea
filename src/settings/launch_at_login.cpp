#include "settings/launch_at_login.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <utility>

namespace KOV {
namespace {

constexpr char kEntryName[] = "com.corvane.Zorvacontroller.desktop";

// One argument of an Exec line: quoted, with the characters that are special inside quotes
// escaped, "%" doubled (field codes), then the string-level escaping of the key file.
QString QuotedExecArgument(const QString& argument) {
  QString quoted;
  for (const QChar ch : argument) {
    if (ch == QLatin1Char('"') || ch == QLatin1Char('`') || ch == QLatin1Char('$') || ch == QLatin1Char('\\')) {
      quoted += QLatin1Char('\\');
    } else if (ch == QLatin1Char('%')) {
      quoted += QLatin1Char('%');
    }
    quoted += ch;
  }
  quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

QString LaunchAtLogin::DefaultFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

LaunchAtLogin::LaunchAtLogin(QString folder) : folder_(std::move(folder)) {}

QString LaunchAtLogin::EntryPath() const { return folder_ + QLatin1Char('/') + QLatin1String(kEntryName); }

bool LaunchAtLogin::IsEnabled() const { return QFile::exists(EntryPath()); }

QByteArray LaunchAtLogin::EntryText(const QString& executablePath) {
  QByteArray text;
  text += "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Name=Corvane Zorva Controller\n";
  text += "Exec=" + QuotedExecArgument(executablePath).toUtf8() + "\n";
  text += "X-GNOME-Autostart-enabled=true\n";
  return text;
}

void LaunchAtLogin::Enable(const QString& executablePath) const {
  // A line break in the path would end the Exec line early and add keys of its own.
  if (executablePath.contains(QLatin1Char('\n')) || executablePath.contains(QLatin1Char('\r'))) return;
  if (!QDir().mkpath(folder_)) return;
  QSaveFile file(EntryPath());
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(EntryText(executablePath));
  if (!file.commit()) return;
  QFile::setPermissions(EntryPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                         QFileDevice::ReadOther);
}

void LaunchAtLogin::Disable() const { QFile::remove(EntryPath()); }

}  // namespace KOV
