/*
 * Creates throwaway certificate authorities with OpenSSL and hands the results to Qt. A CA object
 * generates a key and a self-signed certificate in its constructor and keeps both, because issuing
 * a server identity later signs a new certificate with that key. Certificates and keys cross from
 * OpenSSL to Qt as PEM text held in memory. Failures inside the helpers come back as null
 * pointers, false or empty arrays, and the public class turns them into an error text or an empty
 * identity.
 */
#include "cloudsim/test_ca.h"

#include <QFile>
#include <QSslConfiguration>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace cloudsim {
namespace {

struct PkeyDeleter {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Deleter {
  void operator()(X509* p) const { X509_free(p); }
};
struct BioDeleter {
  void operator()(BIO* p) const { BIO_free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using X509Ptr = std::unique_ptr<X509, X509Deleter>;
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

PkeyPtr makeKey() {
  return PkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
}

// Fills the serial with 16 random bytes, so that certificates from the same issuer differ without
// a counter having to be kept.
bool setRandomSerial(X509* cert) {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
  bytes[0] &= 0x7f;  // positive
  BIGNUM* bn = BN_bin2bn(bytes, sizeof bytes, nullptr);
  if (!bn) return false;
  const bool ok = BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) != nullptr;
  BN_free(bn);
  return ok;
}

// The context gives OpenSSL both certificates: "hash" is computed from the public key of cert, and
// "keyid" is copied from the issuer. X509_add_ext stores its own copy, so the extension is freed
// here whether or not adding worked.
bool addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) return false;
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// A certificate for subjectKey named commonName; issuer == nullptr makes it self-signed.
X509Ptr makeCertificate(EVP_PKEY* subjectKey, const QString& commonName, X509* issuer, EVP_PKEY* issuerKey,
                        bool isCa) {
  X509Ptr cert(X509_new());
  // Version numbers start at zero, so 2 means X.509 v3, the version that allows extensions.
  if (!cert || X509_set_version(cert.get(), 2) != 1 || !setRandomSerial(cert.get())) return nullptr;
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 2 * 24 * 3600);
  // The public key must be in place before the extensions are added, since the subject key
  // identifier is a hash of it.
  if (X509_set_pubkey(cert.get(), subjectKey) != 1) return nullptr;
  X509_NAME* name = X509_get_subject_name(cert.get());
  const QByteArray cn = commonName.toUtf8();
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("cloudsim"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()), -1,
                             -1, 0);
  // For a self-signed certificate the issuer is the certificate itself, so its subject name has to
  // be complete before it is copied as the issuer name.
  X509* issuerCert = issuer ? issuer : cert.get();
  if (X509_set_issuer_name(cert.get(), X509_get_subject_name(issuerCert)) != 1) return nullptr;
  bool ok = addExtension(cert.get(), issuerCert, NID_subject_key_identifier, "hash");
  if (isCa) {
    // With pathlen:0 this CA may sign server certificates but no further intermediate CAs.
    ok = ok && addExtension(cert.get(), issuerCert, NID_basic_constraints, "critical,CA:TRUE,pathlen:0") &&
         addExtension(cert.get(), issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    ok = ok && addExtension(cert.get(), issuerCert, NID_basic_constraints, "critical,CA:FALSE") &&
         addExtension(cert.get(), issuerCert, NID_key_usage, "critical,digitalSignature,keyEncipherment") &&
         addExtension(cert.get(), issuerCert, NID_ext_key_usage, "serverAuth") &&
         addExtension(cert.get(), issuerCert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
         addExtension(cert.get(), issuerCert, NID_authority_key_identifier, "keyid:always");
  }
  if (!ok) return nullptr;
  // Signing comes last because the signature covers all the fields set above; a later change would
  // invalidate it.
  if (X509_sign(cert.get(), issuerKey ? issuerKey : subjectKey, EVP_sha256()) <= 0) return nullptr;
  return cert;
}

// The pointer refers to the BIO's own buffer, so the bytes are copied into the returned array
// before the caller's BIO is freed.
QByteArray readBio(BIO* bio) {
  char* data = nullptr;
  const long len = BIO_get_mem_data(bio, &data);
  return QByteArray(data, int(len));
}

QByteArray certificatePem(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) return {};
  return readBio(bio.get());
}

// No cipher or passphrase is given, so the PEM is unencrypted and QSslKey can read it without a
// password.
QByteArray keyPem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) return {};
  return readBio(bio.get());
}

}  // namespace

struct TestCa::Impl {
  PkeyPtr key;
  X509Ptr cert;
};

// On failure the constructor returns early with the Qt certificate still null, which is what
// isValid() tests; callers check that instead of catching an exception.
TestCa::TestCa(const QString& commonName) : impl_(std::make_unique<Impl>()) {
  impl_->key = makeKey();
  if (!impl_->key) {
    error_ = QStringLiteral("CA key generation failed");
    return;
  }
  impl_->cert = makeCertificate(impl_->key.get(), commonName, nullptr, nullptr, true);
  if (!impl_->cert) {
    error_ = QStringLiteral("CA certificate creation failed");
    return;
  }
  caCertificate_ = QSslCertificate(certificatePem(impl_->cert.get()), QSsl::Pem);
}

// Defined here because unique_ptr needs the complete Impl type to destroy it, and the header only
// declares it.
TestCa::~TestCa() = default;

// Each call makes a new key. On any failure the returned identity has a null certificate and an
// empty chain.
ServerIdentity TestCa::issueServerIdentity(const QString& commonName) const {
  ServerIdentity identity;
  if (!isValid()) return identity;
  PkeyPtr key = makeKey();
  if (!key) return identity;
  X509Ptr cert = makeCertificate(key.get(), commonName, impl_->cert.get(), impl_->key.get(), false);
  if (!cert) return identity;
  identity.certificate = QSslCertificate(certificatePem(cert.get()), QSsl::Pem);
  identity.privateKey = QSslKey(keyPem(key.get()), QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
  identity.chain = {identity.certificate, caCertificate_};
  return identity;
}

// Validity is tested before opening, so an invalid CA does not truncate a file that already
// exists.
bool TestCa::writeCertificatePem(const QString& path) const {
  QFile file(path);
  if (!isValid() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const QByteArray pem = caCertificate_.toPem();
  return file.write(pem) == pem.size();
}

// defaultConfiguration() returns a copy, so the addition takes effect only once it is set back.
// Adding the same CA again changes nothing.
void installCaInDefaultConfiguration(const QSslCertificate& ca) {
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  if (config.caCertificates().contains(ca)) return;
  config.addCaCertificate(ca);
  QSslConfiguration::setDefaultConfiguration(config);
}

const TestCa& trustedTestCa() {
  static const TestCa ca(QStringLiteral("cloudsim test CA"));
  return ca;
}

// Has its own key and name, so what it issues does not verify against the other CA.
const TestCa& untrustedTestCa() {
  static const TestCa ca(QStringLiteral("cloudsim untrusted CA"));
  return ca;
}

}  // namespace cloudsim
