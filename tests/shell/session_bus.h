// Test support: a private D-Bus session with an unlocked test keyring (gnome-keyring-daemon's
// secret service) for one test program. The bus address is put into this process's environment,
// so that started programs and this process's own keychain calls use it. Both daemons run with
// their own HOME and XDG folders and are ended by their pid.
#pragma once

#include <signal.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include "shell/process_fixture.h"

namespace shelltest {

class SessionBus {
 public:
  SessionBus() : dir_(QStringLiteral("/tmp/kovbus-XXXXXX")) {}
  ~SessionBus() { stop(); }

  // Starts both daemons; false (with errorString) when either does not come up.
  bool start() {
    const QString root = dir_.path();
    for (const char* sub : {"run", "home", "data", "config", "cache"}) QDir().mkpath(root + QLatin1Char('/') + sub);
    QFile::setPermissions(root + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    address_ = QStringLiteral("unix:path=") + root + QStringLiteral("/run/bus");
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);

    bus_.setProcessEnvironment(env);
    bus_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    bus_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                               QStringLiteral("--nopidfile"), QStringLiteral("--address=") + address_});
    if (!bus_.waitForStarted(10000) ||
        !QTest::qWaitFor([&]() { return QFile::exists(root + QStringLiteral("/run/bus")); }, 10000)) {
      error_ = QStringLiteral("dbus-daemon did not start");
      return false;
    }

    keyring_.setProcessEnvironment(env);
    keyring_.setProcessChannelMode(QProcess::MergedChannels);
    keyring_.start(QStringLiteral("gnome-keyring-daemon"),
                   {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"), QStringLiteral("--foreground")});
    if (!keyring_.waitForStarted(10000)) {
      error_ = QStringLiteral("gnome-keyring-daemon did not start");
      return false;
    }
    keyring_.write("test-keyring-password");
    keyring_.closeWriteChannel();

    QDBusConnection probe = QDBusConnection::connectToBus(address_, QStringLiteral("kov-session-probe"));
    const bool ready = QTest::qWaitFor(
        [&]() {
          return probe.isConnected() && probe.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"));
        },
        15000);
    QDBusConnection::disconnectFromBus(QStringLiteral("kov-session-probe"));
    if (!ready) {
      error_ = QStringLiteral("the secret service did not appear: ") + QString::fromUtf8(keyring_.readAll());
      return false;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    return true;
  }

  void stop() {
    // GLib's D-Bus connection (the credential store's, in this process) raises SIGTERM in its own
    // thread when its bus goes away; this process ends the bus on purpose, right before it exits.
    if (bus_.state() != QProcess::NotRunning) signal(SIGTERM, SIG_IGN);
    for (QProcess* process : {&keyring_, &bus_}) {
      if (process->state() != QProcess::NotRunning) {
        kill(static_cast<pid_t>(process->processId()), SIGTERM);
        if (!process->waitForFinished(5000)) {
          kill(static_cast<pid_t>(process->processId()), SIGKILL);
          process->waitForFinished(5000);
        }
      }
    }
  }

  QString address() const { return address_; }
  // The two daemons' process ids (tests that end their own children leave these alone).
  QList<qint64> pids() const { return {bus_.processId(), keyring_.processId()}; }
  QString errorString() const { return error_; }

 private:
  QTemporaryDir dir_;
  QProcess bus_;
  QProcess keyring_;
  QString address_;
  QString error_;
};

}  // namespace shelltest
