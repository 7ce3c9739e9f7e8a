// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppTranslation.h"

#include <QCoreApplication>
#include <QTranslator>

#include <memory>

namespace {

// The modifier names in shortcut texts (the File menu's Ctrl+N): QKeySequence translates
// them in Qt's own catalogue, which is packaged apart from Qt and often not installed,
// so ours carries them under Qt's context.
[[maybe_unused]] constexpr const char *shortcutKeyNames[] = {
    QT_TRANSLATE_NOOP("QShortcut", "Ctrl"),
    QT_TRANSLATE_NOOP("QShortcut", "Shift"),
    QT_TRANSLATE_NOOP("QShortcut", "Alt"),
    QT_TRANSLATE_NOOP("QShortcut", "Meta"),
};

} // namespace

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
