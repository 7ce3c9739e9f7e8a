// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CloudConfigLoader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QXmlStreamReader>

namespace {

// Each name serves both as the lookup key and as the text shown in error messages.
const char authEmulatorVariable[] = "FIREBASE_AUTH_EMULATOR_HOST";
const char firestoreEmulatorVariable[] = "FIRESTORE_EMULATOR_HOST";

// Leaves config unset, which is what loadFile() tests to tell a failure from a success.
CloudConfigLoader::Result failure(const QString &message)
{
    CloudConfigLoader::Result result;
    result.error = message;
    return result;
}

QString inFile(const QString &path, const QString &problem)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the path is not taken
    // for a placeholder.
    return QStringLiteral("Cloud configuration %1: %2")
        .arg(QDir::toNativeSeparators(path), problem);
}

// An empty variable counts as unset, as in Firebase's own tools.
QString environmentValue(const QProcessEnvironment &environment, const char *name)
{
    // Trimming makes a variable holding only spaces count as unset too.
    return environment.value(QString::fromLatin1(name)).trimmed();
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Checks "host:port" (or "[v6]:port") of an emulator; returns a problem or an empty text.
QString emulatorHostProblem(const QString &value)
{
    QString host;
    QString port;
    if (value.startsWith(QLatin1Char('['))) {
        // For "[::1]:9099" the match is at 4, so the host is the 3 characters from 1, "::1", and
        // the port starts at 6, "9099".
        const qsizetype close = value.indexOf(QLatin1String("]:"));
        if (close < 0)
            return QStringLiteral("is not host:port");
        host = value.mid(1, close - 1);
        port = value.mid(close + 2);
    } else {
        const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
        // Covers a missing colon (-1) and an empty host (0). More than one colon means an IPv6
        // address without brackets, where the port could not be told from the address.
        if (colon <= 0 || value.count(QLatin1Char(':')) != 1)
            return QStringLiteral("is not host:port");
        host = value.left(colon);
        port = value.mid(colon + 1);
    }
    bool numeric = false;
    const int portNumber = port.toInt(&numeric);
    // toInt() also fails on empty text, so "localhost:" is refused here along with port 0 and
    // 65536.
    if (!numeric || portNumber < 1 || portNumber > 65535)
        return QStringLiteral("is not host:port");
    if (!isLoopbackHost(host))
        return QStringLiteral("is not a loopback address; emulators are reached over plain HTTP "
                              "and only on this machine");
    return {};
}

// https anywhere, plain http only to this machine.
bool isAcceptableEndpoint(const QUrl &url)
{
    // Relative text such as "v1/token" can be a valid QUrl, so the host is checked as well.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && isLoopbackHost(url.host());
}

QString missingList(const QStringList &missing)
{
    return QStringLiteral("missing ") + missing.join(QStringLiteral(", "));
}

// Reads the list as a flat stream of start tags, pairing each <string> with the <key> before it.
// Nesting is not tracked: keys of inner dicts land in the same table, and a repeated key keeps its
// last value.
CloudConfigLoader::Result readPlist(const QString &path, const QByteArray &content)
{
    QHash<QString, QString> values;
    QXmlStreamReader xml(content);
    bool sawPlist = false;
    bool sawDict = false;
    QString key;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == QLatin1String("plist")) {
            sawPlist = true;
        } else if (name == QLatin1String("dict")) {
            sawDict = true;
        } else if (name == QLatin1String("key")) {
            // readElementText() reads on to the closing tag, so the loop continues with the
            // element that follows.
            key = xml.readElementText();
        } else if (name == QLatin1String("string")) {
            const QString value = xml.readElementText();
            if (!key.isEmpty())
                values.insert(key, value);
            key.clear();
        } else {
            // A value of another type, such as <true/>, uses up its key. Otherwise a later
            // <string> without a key would be stored under it.
            key.clear();
        }
    }
    // A parse error also ends the loop, so this check has to come before the values are used; they
    // may be only part of the file.
    if (xml.hasError())
        return failure(inFile(path, QStringLiteral("not a valid property list: %1 (line %2)")
                                        .arg(xml.errorString())
                                        .arg(xml.lineNumber())));
    if (!sawPlist || !sawDict)
        return failure(inFile(path, QStringLiteral("not a property list with a <dict>")));

    CloudConfig config;
    config.apiKey = values.value(QStringLiteral("API_KEY"));
    config.projectId = values.value(QStringLiteral("PROJECT_ID"));
    // Optional: an absent CLIENT_ID leaves the field empty and is not reported as missing.
    config.googleClientId = values.value(QStringLiteral("CLIENT_ID"));
    QStringList missing;
    if (config.apiKey.isEmpty())
        missing << QStringLiteral("API_KEY");
    if (config.projectId.isEmpty())
        missing << QStringLiteral("PROJECT_ID");
    if (!missing.isEmpty())
        return failure(inFile(path, missingList(missing)));
    return {config, {}, {}};
}

CloudConfigLoader::Result readGoogleServicesJson(const QString &path, const QJsonObject &root)
{
    CloudConfig config;
    config.projectId = root.value(QLatin1String("project_info"))
                           .toObject()
                           .value(QLatin1String("project_id"))
                           .toString();
    // Only the first client is read. at(0) on an empty array gives an undefined value, and
    // toObject() and toString() turn that into empty results, so a gap at any level ends as an
    // empty field caught by the check below.
    const QJsonObject client = root.value(QLatin1String("client")).toArray().at(0).toObject();
    config.apiKey = client.value(QLatin1String("api_key"))
                        .toArray()
                        .at(0)
                        .toObject()
                        .value(QLatin1String("current_key"))
                        .toString();
    const QJsonArray oauthClients = client.value(QLatin1String("oauth_client")).toArray();
    // The first entry with a non-empty id wins, whatever kind of client it is; having none is
    // accepted.
    for (const QJsonValue &entry : oauthClients) {
        const QString id = entry.toObject().value(QLatin1String("client_id")).toString();
        if (!id.isEmpty()) {
            config.googleClientId = id;
            break;
        }
    }
    QStringList missing;
    if (config.apiKey.isEmpty())
        missing << QStringLiteral("client[0].api_key[0].current_key");
    if (config.projectId.isEmpty())
        missing << QStringLiteral("project_info.project_id");
    if (!missing.isEmpty())
        return failure(inFile(path, missingList(missing)));
    return {config, {}, {}};
}

CloudConfigLoader::Result readTarnwickJson(const QString &path, const QJsonObject &root)
{
    CloudConfig config;
    QStringList wrongType;
    // An absent or null key leaves the target as it was. A value of the wrong type is only noted,
    // so that one message can name several such keys.
    auto text = [&](const char *key, QString &target) {
        const QJsonValue value = root.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return;
        if (!value.isString())
            wrongType << QString::fromLatin1(key);
        else
            target = value.toString().trimmed();
    };
    text("apiKey", config.apiKey);
    text("projectId", config.projectId);
    text("googleClientId", config.googleClientId);
    text("googleClientSecret", config.googleClientSecret);
    text("authEmulatorHost", config.authEmulatorHost);
    text("firestoreEmulatorHost", config.firestoreEmulatorHost);

    struct Endpoint
    {
        const char *key;
        QUrl *target;
    };
    // The targets point into the local config, so a URL written through them is already in place
    // when config is returned.
    const Endpoint endpoints[] = {
        {"identityToolkitEndpoint", &config.identityToolkitEndpoint},
        {"secureTokenEndpoint", &config.secureTokenEndpoint},
        {"firestoreEndpoint", &config.firestoreEndpoint},
        {"googleAuthorizationEndpoint", &config.googleAuthorizationEndpoint},
        {"googleTokenEndpoint", &config.googleTokenEndpoint},
    };
    for (const Endpoint &endpoint : endpoints) {
        QString value;
        text(endpoint.key, value);
        // Absent, blank and wrongly typed values all end here and keep the built-in endpoint; a
        // wrong type is still reported after the loop.
        if (value.isEmpty())
            continue;
        // Strict mode makes a malformed URL invalid instead of letting QUrl repair it, so the
        // check below sees what was really written.
        const QUrl url(value, QUrl::StrictMode);
        if (!isAcceptableEndpoint(url))
            return failure(inFile(path, QStringLiteral("%1 \"%2\" must be an https URL (plain http "
                                                       "only to this machine)")
                                            .arg(QString::fromLatin1(endpoint.key), value)));
        *endpoint.target = url;
    }
    // Comes before the check for missing keys: a numeric apiKey leaves the field empty and would
    // otherwise be reported as missing.
    if (!wrongType.isEmpty())
        return failure(inFile(path, QStringLiteral("%1 must be text").arg(wrongType.join(", "))));

    QStringList missing;
    if (config.apiKey.isEmpty())
        missing << QStringLiteral("apiKey");
    if (config.projectId.isEmpty())
        missing << QStringLiteral("projectId");
    if (!missing.isEmpty())
        return failure(inFile(path, missingList(missing)));
    return {config, {}, {}};
}

} // namespace

// The order is the priority within one directory, as load() takes the first name that exists.
QStringList CloudConfigLoader::fileNames()
{
    return {QStringLiteral("tarnwick.json"), QStringLiteral("GoogleService-Info.plist"),
            QStringLiteral("google-services.json")};
}

// Ordered from the user's own settings to the machine's and then the install's; load() stops at
// the first directory holding a known file.
QStringList CloudConfigLoader::defaultSearchDirectories()
{
    QStringList directories;
    const QString userConfig = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // An empty entry would make load() look in the current working directory.
    if (!userConfig.isEmpty())
        directories << userConfig;
    directories << QStringLiteral("/etc/tarnwick");
    // The install's own data folder; never the folder of the executable (/usr/bin).
    directories << QStringLiteral(TARNWICK_INSTALLED_DATADIR);
    return directories;
}

// The environment is copied here, so variables the process changes later are not seen by load().
// The user directory depends on the application's name, which must therefore be set before a
// loader is constructed.
CloudConfigLoader::CloudConfigLoader()
    : m_searchDirectories(defaultSearchDirectories()),
      m_environment(QProcessEnvironment::systemEnvironment())
{}

// Tries the explicit path, then the search directories, then the emulator variables alone. The
// first source that exists decides the result, even if it turns out to be broken.
CloudConfigLoader::Result CloudConfigLoader::load() const
{
    // An explicit path never falls back to the search, so a mistyped path gives an error instead
    // of quietly loading other settings.
    if (!m_explicitPath.isEmpty()) {
        if (!QFileInfo(m_explicitPath).isFile())
            return failure(inFile(m_explicitPath, QStringLiteral("file not found")));
        return loadFile(m_explicitPath);
    }
    // Directory outranks file name: google-services.json in the first directory wins over
    // tarnwick.json in the second. A file that fails to load is reported, not skipped.
    for (const QString &directory : m_searchDirectories) {
        for (const QString &name : fileNames()) {
            const QString path = QDir(directory).filePath(name);
            if (QFileInfo(path).isFile())
                return loadFile(path);
        }
    }
    // Both are needed: finish() redirects only the services whose host is set, so with one
    // variable the other service would be called for real with the demo key.
    if (!environmentValue(m_environment, authEmulatorVariable).isEmpty() &&
        !environmentValue(m_environment, firestoreEmulatorVariable).isEmpty()) {
        // The emulators accept any project id and key.
        CloudConfig config;
        config.projectId = emulatorProjectId();
        config.apiKey = QStringLiteral("demo-api-key");
        return finish(config);
    }
    QStringList shownDirectories;
    for (const QString &directory : m_searchDirectories)
        shownDirectories << QDir::toNativeSeparators(directory);
    Result notFound =
        failure(QStringLiteral("Cloud configuration not found: no %1 in %2 (or set %3 and %4 "
                               "for the local emulators)")
                    .arg(fileNames().join(QStringLiteral(", ")),
                         shownDirectories.join(QStringLiteral(", ")),
                         QString::fromLatin1(authEmulatorVariable),
                         QString::fromLatin1(firestoreEmulatorVariable)));
    // Filled only for this failure; errors about a particular file leave the list empty.
    notFound.searched = shownDirectories;
    return notFound;
}

// Reads one file in any of the three formats, then passes the settings through finish() so that
// the emulator rules apply to all of them alike.
CloudConfigLoader::Result CloudConfigLoader::loadFile(const QString &path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(inFile(path, QStringLiteral("cannot be read: ") + file.errorString()));
    const QByteArray content = file.readAll();

    Result result;
    // The format is told from the content, not the file name: a first non-blank "<" means a
    // property list, and anything else, an empty file included, goes to the JSON parser.
    if (content.trimmed().startsWith('<')) {
        result = readPlist(path, content);
    } else {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(content, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            return failure(inFile(path, QStringLiteral("not valid JSON: %1 at offset %2")
                                            .arg(parseError.errorString())
                                            .arg(parseError.offset)));
        if (!document.isObject())
            return failure(inFile(path, QStringLiteral("not a JSON object")));
        const QJsonObject root = document.object();
        // A top-level project_info marks Google's layout; without it the object is read with the
        // application's own keys.
        result = root.contains(QLatin1String("project_info")) ? readGoogleServicesJson(path, root)
                                                              : readTarnwickJson(path, root);
    }
    if (!result.config)
        return result;
    // Set before finish(), which names this file when an emulator host from it is wrong.
    result.config->sourceFile = path;
    return finish(*result.config);
}

// Settles the emulator hosts and derives the endpoints from them. Works on its own copy of config,
// which the table below points into.
CloudConfigLoader::Result CloudConfigLoader::finish(CloudConfig config) const
{
    struct Emulator
    {
        const char *variable;
        const char *fileKey;
        QString *host;
    };
    const Emulator emulators[] = {
        {authEmulatorVariable, "authEmulatorHost", &config.authEmulatorHost},
        {firestoreEmulatorVariable, "firestoreEmulatorHost", &config.firestoreEmulatorHost},
    };
    // The environment wins over the file. Only the value that wins is checked, so a bad host in
    // the file does no harm while the variable is set.
    for (const Emulator &emulator : emulators) {
        const QString variable = QString::fromLatin1(emulator.variable);
        QString source;
        if (const QString value = environmentValue(m_environment, emulator.variable);
            !value.isEmpty()) {
            *emulator.host = value;
            source = variable;
        } else if (!emulator.host->isEmpty()) {
            source = QString::fromLatin1(emulator.fileKey);
        }
        if (source.isEmpty())
            continue;
        const QString problem = emulatorHostProblem(*emulator.host);
        if (problem.isEmpty())
            continue;
        const QString line = QStringLiteral("%1 \"%2\" %3").arg(source, *emulator.host, problem);
        // Names the file only when the value came from it; a bad variable is not the file's fault.
        if (source == variable || config.sourceFile.isEmpty())
            return failure(QStringLiteral("Cloud configuration: ") + line);
        return failure(inFile(config.sourceFile, line));
    }

    if (!config.authEmulatorHost.isEmpty()) {
        const QString root = QStringLiteral("http://") + config.authEmulatorHost;
        config.identityToolkitEndpoint =
            QUrl(root + QStringLiteral("/identitytoolkit.googleapis.com/v1"));
        config.secureTokenEndpoint = QUrl(root + QStringLiteral("/securetoken.googleapis.com/v1"));
    }
    if (!config.firestoreEmulatorHost.isEmpty())
        config.firestoreEndpoint =
            QUrl(QStringLiteral("http://") + config.firestoreEmulatorHost + QStringLiteral("/v1"));
    return {config, {}, {}};
}
