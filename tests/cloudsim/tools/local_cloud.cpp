// kov_local_cloud: the local HTTPS cloud as a program, for running the whole application against
// it (scripts/look). It listens on the fixed ports that the test build's application uses
// (kov_app_config.h), writes its CA certificate (new at every start) to the CA file that the
// application of the same run trusts, prints "ready" and serves until SIGINT or SIGTERM.
// Arguments: [--scenario <file>] [--device-scenario <out file for the device simulator>]
//            [--ca-file <file>]: where the CA goes; without it, the build's fixed CA file when it
//            has one, else kLocalCloudCaFileName in this run's runtime folder (XDG_RUNTIME_DIR),
//            where the application started with the same runtime folder looks for it
//            [--request-log <file>]: one JSON line per answered request, written as it is answered
//            ("seq", "ms" (wall clock), "host", "method", "path", "status", "userToken": "valid",
//            "other" or "none", "contentMd5": whether the header was sent); tokens and queries
//            are never written.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cstdio>

#include <nlohmann/json.hpp>

#include "cloudsim/cloud_server.h"
#include "cloudsim/logical_host.h"
#include "cloudsim/server_options.h"
#include "kov_app_config.h"

namespace {

int g_signal_pipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  (void)!write(g_signal_pipe[1], &byte, 1);
}

void Say(const QString& line) {
  std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  using namespace KOV::AppConfig;
  if (kLocalCloudBasePort <= 0) {
    Say(QStringLiteral("this build has no local cloud ports (a test build is needed)"));
    return 2;
  }

  QString scenarioFile;
  QString deviceScenario;
  QString requestLog;
  QString caFile = QString::fromUtf8(kExtraCaFile);
  if (caFile.isEmpty()) {
    caFile = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QLatin1Char('/') +
             QString::fromUtf8(kLocalCloudCaFileName);
  }
  const QStringList args = QCoreApplication::arguments();
  for (int i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == QLatin1String("--scenario")) {
      scenarioFile = args[i + 1];
    } else if (args[i] == QLatin1String("--device-scenario")) {
      deviceScenario = args[i + 1];
    } else if (args[i] == QLatin1String("--ca-file")) {
      caFile = args[i + 1];
    } else if (args[i] == QLatin1String("--request-log")) {
      requestLog = args[i + 1];
    } else {
      Say(QStringLiteral("unknown argument ") + args[i]);
      return 2;
    }
  }

  cloudsim::ServerOptions options;
  if (!scenarioFile.isEmpty()) {
    QString error;
    const std::optional<cloudsim::Scenario> loaded = cloudsim::Scenario::load(scenarioFile, &error);
    if (!loaded) {
      Say(QStringLiteral("scenario: ") + error);
      return 2;
    }
    options.scenario = *loaded;
  }
  using cloudsim::Host;
  const std::pair<Host, int> ports[] = {
      {Host::SummaryTestCn, kSummaryTestCN},         {Host::SummaryTestOther, kSummaryTestOther},
      {Host::SummaryPreRelease, kSummaryPreRelease}, {Host::SummaryReleaseCn, kSummaryReleaseCN},
      {Host::SummaryReleaseUs, kSummaryReleaseUS},   {Host::SummaryReleaseEu, kSummaryReleaseEU},
      {Host::OpenApiTest, kOpenApiTest},             {Host::OpenApiPreRelease, kOpenApiPreRelease},
      {Host::OpenApiRelease, kOpenApiRelease},       {Host::ProductProd, kProductProd},
      {Host::ProductTest, kProductTest},             {Host::Storage, kStorage},
      {Host::Crash, kCrash},
  };
  for (const auto& [host, offset] : ports) options.fixedPorts[host] = static_cast<quint16>(kLocalCloudBasePort + offset);

  cloudsim::CloudServer server(options);
  if (!server.start()) {
    Say(QStringLiteral("cannot start: ") + server.errorString());
    return 1;
  }
  QDir().mkpath(QFileInfo(caFile).absolutePath());
  if (!cloudsim::CloudServer::writeCaFile(caFile)) {
    Say(QStringLiteral("cannot write ") + caFile);
    return 1;
  }
  if (!deviceScenario.isEmpty() && !server.writeSharedScenario(deviceScenario)) {
    Say(QStringLiteral("cannot write ") + deviceScenario);
    return 1;
  }

  QFile requestLogFile(requestLog);
  if (!requestLog.isEmpty()) {
    if (!requestLogFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
      Say(QStringLiteral("cannot write ") + requestLog);
      return 1;
    }
    const std::string validToken = options.scenario.account.userToken;
    // Emitted on the server thread; the lines are written on this one, in arrival order.
    QObject::connect(&server, &cloudsim::CloudServer::requestArrived, &app,
                     [&server, &requestLogFile, validToken](qint64 sequence) {
                       for (const cloudsim::RecordedRequest& request : server.requests()) {
                         if (request.sequence != sequence) continue;
                         const char* token = !request.hasHeader("X-User-Token") ? "none"
                                             : request.header("X-User-Token").toStdString() == validToken ? "valid"
                                                                                                        : "other";
                         const nlohmann::json line = {
                             {"seq", request.sequence},
                             {"ms", request.epochMs},
                             {"host", cloudsim::hostName(request.host).toStdString()},
                             {"method", request.method.toStdString()},
                             {"path", request.path.toStdString()},
                             {"status", request.replyStatus},
                             {"userToken", token},
                             {"contentMd5", request.hasHeader("Content-MD5")},
                         };
                         requestLogFile.write(QByteArray::fromStdString(line.dump() + "\n"));
                       }
                     },
                     Qt::QueuedConnection);
  }

  if (pipe(g_signal_pipe) != 0) return 1;
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  QSocketNotifier stop(g_signal_pipe[0], QSocketNotifier::Read);
  QObject::connect(&stop, &QSocketNotifier::activated, &app, []() { QCoreApplication::quit(); });

  Say(QStringLiteral("ready ports %1-%2 ca %3")
          .arg(kLocalCloudBasePort)
          .arg(kLocalCloudBasePort + kCrash)
          .arg(caFile));
  const int rc = QCoreApplication::exec();
  server.stop();
  for (const cloudsim::RecordedRequest& request : server.requests()) {
    Say(QStringLiteral("served %1 %2 %3").arg(QString::fromUtf8(request.method), QString::fromUtf8(request.path)).arg(request.replyStatus));
  }
  return rc;
}
