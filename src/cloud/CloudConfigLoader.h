// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CloudConfig.h"

#include <QProcessEnvironment>
#include <QStringList>

#include <optional>

// Finds and reads the cloud configuration: Firebase's GoogleService-Info.plist or
// google-services.json, or our own tarnwick.json. FIREBASE_AUTH_EMULATOR_HOST and
// FIRESTORE_EMULATOR_HOST point the clients at local emulators.
class CloudConfigLoader
{
public:
    struct Result
    {
        std::optional<CloudConfig> config;
        // One line naming the file and what is wrong with it; set when config is not.
        QString error;
        // The folders looked in, when no file was found there (and none was named).
        QStringList searched;
    };

    // Project used when only the emulator variables are given.
    static QString emulatorProjectId() { return QStringLiteral("demo-tarnwick"); }
    // File names looked for in each search directory, in this order.
    static QStringList fileNames();
    // The per-user config directory, then /etc/tarnwick (the machine's set-up), then the
    // installation's data folder (<prefix>/share/tarnwick).
    static QStringList defaultSearchDirectories();

    CloudConfigLoader();

    // A file named on the command line; when set, it is the only one read.
    void setExplicitPath(const QString &path) { m_explicitPath = path; }
    void setSearchDirectories(const QStringList &directories) { m_searchDirectories = directories; }
    void setEnvironment(const QProcessEnvironment &environment) { m_environment = environment; }

    Result load() const;
    // Reads one file, whatever its name, in the format its content shows.
    Result loadFile(const QString &path) const;

private:
    Result finish(CloudConfig config) const;

    QString m_explicitPath;
    QStringList m_searchDirectories;
    QProcessEnvironment m_environment;
};
