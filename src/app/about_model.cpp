/*
 * Copies the build's compiled-in constants into a record and joins its date and count once, when
 * the model is constructed.
 */
#include "app/about_model.h"

#include <utility>

#include "kov_build_config.h"
#include "kov_build_stamp.h"

namespace KOV {

// Leaves userAgreement unset, so the model's agreement and privacy texts are both empty.
Info Info::FromBuild() {
  Info info;
  info.commit = QStringLiteral("Commit: ") + QString::fromLatin1(BuildStamp::kCommit);
  info.version = QString::fromUtf8(BuildConfig::kAppVersion);
  info.rights = QString::fromUtf8(BuildConfig::kCopyright);
  info.appName = QString::fromUtf8(BuildConfig::kAppName);
  info.buildDate = QString::fromLatin1(BuildStamp::kDate);
  info.buildCount = QStringLiteral("0");
  return info;
}

// buildInfo_ reads info_, since the parameter is already moved from; info_ must stay declared
// first.
AboutModel::AboutModel(Info info, QObject* parent)
    : QObject(parent),
      info_(std::move(info)),
      buildInfo_(QStringLiteral("Build Date: %1\nBuild Count: %2").arg(info_.buildDate, info_.buildCount)) {}

}  // namespace KOV
