// The shared HTTP client at exit: when the application object goes away, the access manager is
// released without waiting for the network thread, also when that thread is blocked delivering a
// signal to a reply while the GUI thread no longer runs its event loop. Each case runs in a child
// process (the release happens once per process, with the application object); the parent plays
// the servers and tells the child when to let go.
#include <QTest>
#include <QHostAddress>
#include <QSsl>

#include <QDir>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QProcess>
#include <QSocketNotifier>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "cloudsim/cloud_server.h"
#include "cloudsim/test_ca.h"
#include "utilities/common/network_manager.h"

using cloudsim::CloudServer;
using cloudsim::Endpoint;
using cloudsim::Host;
using KOV::NetWorkManager;
using KOV::NetworkParams;

namespace {

constexpr char kChildFlag[] = "--shutdown-child";

// Network threads of this process: Qt names them "QNetworkAccessManager thread", which the
// system cuts to 15 characters.
int NetworkThreads() {
  int count = 0;
  const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& task : tasks) {
    QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
    if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("QNetworkAccessM")) ++count;
  }
  return count;
}

// The child: starts a request through the shared client and says "started"; serves events until
// the parent writes "hold", then stops serving them (as main does after its event loop) until the
// parent writes "go"; then destroys the application object and reports how long that took and how
// many network threads are left once they had a moment to end.
int RunChild(int& argc, char** argv) {
  const QString mode = QString::fromLocal8Bit(argv[2]);
  const QString caFile = QString::fromLocal8Bit(argv[3]);
  const QString base = QString::fromLocal8Bit(argv[4]);
  auto app = std::make_unique<QCoreApplication>(argc, argv);
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  if (!tls.addCaCertificates(caFile)) return 3;
  QSslConfiguration::setDefaultConfiguration(tls);

  NetworkParams params;
  params.transferTimeoutMs = 60000;
  if (mode == QLatin1String("keep-alive")) {
    // A first request leaves an open connection behind; the second one runs on it.
    QNetworkReply* first = NetWorkManager::Singleton()->Get(base + QStringLiteral("/echo"), {}, params);
    QEventLoop loop;
    QObject::connect(first, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!first->isFinished()) loop.exec();
    if (first->error() != QNetworkReply::NoError) return 4;
    delete first;
    NetWorkManager::Singleton()->Get(base + QStringLiteral("/stall"), {}, params);
  } else {
    NetWorkManager::Singleton()->Get(base + QStringLiteral("/echo"), {}, params);
  }
  std::cout << "started" << std::endl;
  {
    QSocketNotifier input(0, QSocketNotifier::Read);
    QEventLoop loop;
    QObject::connect(&input, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    loop.exec();
  }
  std::string line;
  std::getline(std::cin, line);  // "hold"
  std::cout << "holding" << std::endl;
  std::getline(std::cin, line);  // "go"

  QElapsedTimer clock;
  clock.start();
  app.reset();
  const qint64 released = clock.elapsed();
  // A finished thread can stay listed for a moment while the system tears it down.
  int threads = NetworkThreads();
  QElapsedTimer gone;
  gone.start();
  while (threads > 0 && gone.elapsed() < 2000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    threads = NetworkThreads();
  }
  std::cout << "released_ms=" << released << " network_threads=" << threads << std::endl;
  return 0;
}

// Accepts connections and completes their TLS handshakes when told to, then answers nothing: the
// client's request stays in flight. TLS 1.2, where the server's Finished message comes last: once
// this side reports the handshake done, the client only has to read that message to be done too.
class HandshakeOnlyServer : public QTcpServer {
 public:
  HandshakeOnlyServer() : identity_(cloudsim::trustedTestCa().issueServerIdentity(QStringLiteral("localhost"))) {}
  int accepted = 0;
  int handshakes = 0;

  void startHandshakes() {
    for (QSslSocket* socket : findChildren<QSslSocket*>()) {
      if (socket->mode() == QSslSocket::UnencryptedMode) socket->startServerEncryption();
    }
  }

 protected:
  void incomingConnection(qintptr descriptor) override {
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) return;
    socket->setLocalCertificateChain(identity_.chain);
    socket->setPrivateKey(identity_.privateKey);
    socket->setProtocol(QSsl::TlsV1_2);
    connect(socket, &QSslSocket::encrypted, this, [this] { ++handshakes; });
    ++accepted;
  }

 private:
  cloudsim::ServerIdentity identity_;
};

}  // namespace

class NetworkShutdownTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString caFile_;
  std::unique_ptr<CloudServer> cloud_;
  std::unique_ptr<HandshakeOnlyServer> handshakes_;

 private slots:
  void initTestCase() {
    caFile_ = dir_.filePath(QStringLiteral("ca.pem"));
    QVERIFY(CloudServer::writeCaFile(caFile_));
    cloud_ = std::make_unique<CloudServer>();
    QVERIFY2(cloud_->start(), qPrintable(cloud_->errorString()));
    handshakes_ = std::make_unique<HandshakeOnlyServer>();
    QVERIFY(handshakes_->listen(QHostAddress::LocalHost));
  }

  void cleanupTestCase() {
    handshakes_.reset();
    cloud_.reset();
  }

  void releaseAtExit_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("TLS handshake finishing as the application goes away") << QStringLiteral("handshake");
    QTest::newRow("request in flight on a kept-alive connection") << QStringLiteral("keep-alive");
  }

  void releaseAtExit() {
    QFETCH(QString, mode);
    const bool keepAlive = mode == QLatin1String("keep-alive");
    const QString base = keepAlive ? QString::fromLatin1(cloud_->url(Host::SummaryReleaseEu))
                                   : QStringLiteral("https://127.0.0.1:%1").arg(handshakes_->serverPort());
    const int acceptedBefore = handshakes_->accepted;
    const int handshakesBefore = handshakes_->handshakes;
    cloud_->clearLog();

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(kChildFlag), mode, caFile_, base});
    QVERIFY(child.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine(), 20000);
    QCOMPARE(child.readLine().trimmed(), QByteArray("started"));

    // The request is under way while the child still serves events; then the child stops serving
    // them. Its network thread gets as far as it can: the handshake completes (its report to the
    // reply then waits for the child's GUI thread), or the second request reaches the server.
    if (keepAlive) {
      QVERIFY(cloud_->waitForRequests(Endpoint::any("GET", "/stall"), 1, 20000));
    } else {
      QTRY_VERIFY_WITH_TIMEOUT(handshakes_->accepted > acceptedBefore, 20000);
    }
    child.write("hold\n");
    QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine(), 20000);
    QCOMPARE(child.readLine().trimmed(), QByteArray("holding"));
    if (!keepAlive) {
      handshakes_->startHandshakes();
      QTRY_VERIFY_WITH_TIMEOUT(handshakes_->handshakes > handshakesBefore, 20000);
    }
    child.write("go\n");
    QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, 30000);
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);

    const QByteArray report = child.readAll().trimmed();
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^released_ms=(\\d+) network_threads=(\\d+)$"))
                                          .match(QString::fromLatin1(report));
    QVERIFY2(m.hasMatch(), report.constData());
    // A stalled release waits the toolkit's 5 s for the network thread; a sound one takes a few ms.
    QVERIFY2(m.captured(1).toInt() < 2500, report.constData());
    QCOMPARE(m.captured(2).toInt(), 0);
  }
};

int main(int argc, char** argv) {
  if (argc == 5 && qstrcmp(argv[1], kChildFlag) == 0) return RunChild(argc, argv);
  QCoreApplication app(argc, argv);
  NetworkShutdownTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_network_shutdown.moc"
