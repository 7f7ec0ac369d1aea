// Test support: the control library's QML singletons (theme, icons, translation access) registered
// as the composition root registers them, with the shipped English texts loaded, for tests that
// show a real page in a view of their own.
#pragma once

#include <QJSEngine>
#include <QQmlEngine>
#include <QString>
#include <QUrl>
#include <qqml.h>

#include "modules/translation/cor_translator.h"
#include "utilities/helper/helper.h"

namespace viewtest {

inline void RegisterControlLibrary() {
  qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/qml/cor_control/basic/CorUI.qml")), "CorUI", 1, 0, "CorUI");
  qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/qml/cor_control/basic/CorIcon.qml")), "CorIcon", 1, 0,
                           "CorIcon");
  qmlRegisterSingletonType<KOV::CorTranslator>("Corva.ts", 1, 0, "CorvaTS", [](QQmlEngine*, QJSEngine*) -> QObject* {
    KOV::CorTranslator* translator = KOV::CorTranslator::GetInstance();
    QJSEngine::setObjectOwnership(translator, QJSEngine::CppOwnership);
    return translator;
  });
  qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/qml/cor_control/basic/CorTranslation.qml")), "CorTS", 1, 0,
                           "TS");
  KOV::CorTranslator::GetInstance()->load(KOV::Helper::GetAppBuiltinTranslationFiles(QStringLiteral("English")));
}

}  // namespace viewtest
