// KOV::Info, the About record of the build, and KOV::AboutModel, which hands it to QML as
// read-only properties (the singleton "AboutModel" of module "KOV").
#pragma once

#include <QObject>
#include <QString>

namespace KOV {

struct Info {
  QString commit;          // "Commit: " and the 40-digit commit id
  QString version;         // "1.1.0"
  QString rights;          // the one-line rights notice
  QString appName;         // "Corvane Zorva Controller"
  QString userAgreement;   // empty
  QString buildDate;       // "Oct 08 2026 10:08:10"
  QString buildCount;      // "0"

  // The record of this build, from the build settings and the build stamp.
  static Info FromBuild();
};

class AboutModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString appName READ AppName CONSTANT)
  Q_PROPERTY(QString version READ Version CONSTANT)
  Q_PROPERTY(QString buildInfo READ BuildInfo CONSTANT)
  Q_PROPERTY(QString commitInfo READ CommitInfo CONSTANT)
  Q_PROPERTY(QString copyright READ Copyright CONSTANT)
  Q_PROPERTY(QString userAgreement READ UserAgreement CONSTANT)
  Q_PROPERTY(QString privacyPolicy READ PrivacyPolicy CONSTANT)

 public:
  explicit AboutModel(Info info, QObject* parent = nullptr);

  QString AppName() const { return info_.appName; }
  QString Version() const { return info_.version; }
  // "Build Date: <date>\nBuild Count: <count>".
  QString BuildInfo() const { return buildInfo_; }
  QString CommitInfo() const { return info_.commit; }
  QString Copyright() const { return info_.rights; }
  QString UserAgreement() const { return info_.userAgreement; }
  QString PrivacyPolicy() const { return info_.userAgreement; }
  QString GetOpenSourceLicense() const { return QString(); }

 private:
  Info info_;
  QString buildInfo_;
};

}  // namespace KOV
