// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppTranslation.h"

#include <QCoreApplication>
#include <QTranslator>

#include <memory>

QTranslator *installAppTranslation(const QLocale &locale)
{
    // One by one rather than QTranslator::load(locale, ...): that would take German for
    // someone who lists English before German.
    for (QString language : locale.uiLanguages()) {
        language.replace(QLatin1Char('-'), QLatin1Char('_'));
        if (language == QLatin1String("C") || language == QLatin1String("en") ||
            language.startsWith(QLatin1String("en_")))
            return nullptr;
        auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
        // qt_add_translations embeds tarnwick_<language>.qm under :/i18n.
        if (translator->load(QStringLiteral("tarnwick_") + language, QStringLiteral(":/i18n"))) {
            QCoreApplication::installTranslator(translator.get());
            return translator.release();
        }
    }
    return nullptr;
}
