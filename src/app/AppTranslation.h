// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLocale>

class QTranslator;

// Installs the application's translation for the first of the locale's languages that has
// one, and returns it (owned by the application). None is installed when English comes
// first, since the texts are written in English.
QTranslator *installAppTranslation(const QLocale &locale = QLocale());
