// SPDX-License-Identifier: MIT
#include "core/qt_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace core {
namespace {

void install(QCoreApplication &app, const QString &catalog, const QString &folder = QString())
{
    auto *translator = new QTranslator(&app);
    if (translator->load(catalog, folder))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace

void installJapaneseQtTexts(QCoreApplication &app)
{
    // Installed first, so asked last: where Qt's own catalogue has a text, it wins.
    install(app, QStringLiteral(":/i18n/qt_gaps_ja.qm"));
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char *catalog : {"qtbase_ja", "qt_ja"})
        install(app, QLatin1String(catalog), folder);
    // Installed last, so asked first: the texts this program writes otherwise than Qt's own
    // catalogue (フォルダ, 「」 around a value, です・ます).
    install(app, QStringLiteral(":/i18n/qt_overrides_ja.qm"));
}

} // namespace core
