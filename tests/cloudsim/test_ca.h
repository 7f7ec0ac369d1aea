// Test certificate authority made at run time: a CA certificate and server certificates it
// signs (subject alternative names IP:127.0.0.1 and DNS:localhost). Keys live in memory only.
#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <memory>

namespace cloudsim {

struct ServerIdentity {
  QSslCertificate certificate;
  QSslKey privateKey;
  QList<QSslCertificate> chain;  // the server certificate, then the issuing CA
};

class TestCa {
 public:
  // Makes a fresh CA (EC P-256 key, self-signed, valid from an hour ago for two days).
  explicit TestCa(const QString& commonName);
  ~TestCa();
  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;

  bool isValid() const { return !caCertificate_.isNull(); }
  QString errorString() const { return error_; }

  QSslCertificate certificate() const { return caCertificate_; }
  // A server certificate for 127.0.0.1 and localhost, signed by this CA.
  ServerIdentity issueServerIdentity(const QString& commonName) const;

  // Writes the CA certificate (never a key) as PEM, for programs that load a CA file.
  bool writeCertificatePem(const QString& path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  QSslCertificate caCertificate_;
  QString error_;
};

// Adds a CA to QSslConfiguration::defaultConfiguration(). Call once, before the first request
// and before worker threads start; verification stays on.
void installCaInDefaultConfiguration(const QSslCertificate& ca);

// The process-wide trusted and untrusted test CAs, made on first use.
const TestCa& trustedTestCa();
const TestCa& untrustedTestCa();

}  // namespace cloudsim
