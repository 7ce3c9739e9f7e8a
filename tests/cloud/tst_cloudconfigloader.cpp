// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cloud/CloudConfigLoader.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Samples in each format, as Firebase's console and our own documentation give them.
QByteArray sample(const QString &name)
{
    // QFINDTESTDATA gives an empty string when it finds no such file. The open below then fails
    // and qFatal ends the whole run, so a lost sample cannot reach a test as empty content.
    QFile file(QFINDTESTDATA(QStringLiteral("cloudconfig/") + name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing sample %s", qPrintable(name));
    return file.readAll();
}

// A QVERIFY that fails in here returns from this helper only: the test is marked as failed, but
// its caller goes on to the next line.
void writeFile(const QString &path, const QByteArray &content)
{
    // QFile does not create folders, so the parent comes first; this is what lets a test write
    // "chosen/app.plist" straight away. An existing folder is no error for mkpath.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file is closed, and with that flushed, when it goes out of scope at the end of the
    // helper, so a load() after the call reads the full content.
    file.write(content);
}

// Builds an environment that holds just the given pairs. Names and values are taken as Latin-1,
// which is enough for variable names and host:port values.
QProcessEnvironment
environmentWith(std::initializer_list<std::pair<const char *, const char *>> values)
{
    // A default-constructed environment starts empty and does not copy that of the process, so
    // emulator variables set in the developer's shell do not leak into a test.
    QProcessEnvironment environment;
    for (const auto &[name, value] : values)
        environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    return environment;
}

} // namespace

// Each test writes configuration files into a temporary folder, points a loader at it and compares
// the config, or the exact error text, that load() returns. A result carries either a config or an
// error, so tests check config before they read through it. The error texts are compared word for
// word, so a change of wording in the loader has to be made here too.
class TestCloudConfigLoader : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests and emptied by cleanup() after each one. The path stays the same for the
    // whole run; only the content changes.
    QTemporaryDir m_dir;

    // Gives the loader both its inputs, the folders and the environment, so that a result depends
    // on what the test set up. Without a second argument the environment is empty, which means no
    // emulator variables.
    CloudConfigLoader loaderFor(const QStringList &directories,
                                QProcessEnvironment environment = {})
    {
        CloudConfigLoader loader;
        loader.setSearchDirectories(directories);
        loader.setEnvironment(environment);
        return loader;
    }

private Q_SLOTS:
    // Test mode moves the writable QStandardPaths locations away from the user's real ones, so the
    // run does not touch the real settings. It has to be on before a test asks for such a path.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Runs before each test function and each data row; when it fails, that row is not run.
    void init() { QVERIFY(m_dir.isValid()); }
    void cleanup()
    {
        // This removes the folder itself too, so the next line has to make it again. Leftovers
        // would change later results: a tarnwick.json from one bad-file row would be found ahead
        // of the google-services.json that a later row writes.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    void readsEachFileFormat_data()
    {
        // The rows share one check, so each gives the file's name and content together with the
        // values expected from it. The samples are read while the table is built, before the first
        // row runs.
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("apiKey");
        QTest::addColumn<QString>("projectId");
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QString>("documentsUrl");

        QTest::newRow("GoogleService-Info.plist")
            << "GoogleService-Info.plist" << sample(QStringLiteral("GoogleService-Info.plist"))
            << "AIzaPlistKey"
            << "plist-project"
            << "123-abc.apps.googleusercontent.com"
            << "https://firestore.googleapis.com/v1/projects/plist-project/databases/(default)/"
               "documents";
        QTest::newRow("google-services.json")
            << "google-services.json" << sample(QStringLiteral("google-services.json"))
            << "AIzaJsonKey"
            << "android-project"
            << "456-web.apps.googleusercontent.com"
            << "https://firestore.googleapis.com/v1/projects/android-project/databases/(default)/"
               "documents";
        // Unlike the rows above, this one expects another Firestore host. The environment is empty
        // here, so that endpoint can only come from the file itself.
        QTest::newRow("tarnwick.json")
            << "tarnwick.json" << sample(QStringLiteral("tarnwick.json")) << "AIzaOwnKey"
            << "own-project"
            << "789-desktop.apps.googleusercontent.com"
            << "https://firestore.example.test/v1/projects/own-project/databases/(default)/"
               "documents";
    }
    void readsEachFileFormat()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(QString, apiKey);
        QFETCH(QString, projectId);
        QFETCH(QString, clientId);
        QFETCH(QString, documentsUrl);
        writeFile(m_dir.filePath(fileName), content);

        const CloudConfigLoader::Result result = loaderFor({m_dir.path()}).load();
        // Has to stand before the dereference below: if there is no config, the test ends here and
        // prints the loader's error.
        QVERIFY2(result.config, qPrintable(result.error));
        const CloudConfig &config = *result.config;
        QCOMPARE(config.apiKey, apiKey);
        QCOMPARE(config.projectId, projectId);
        QCOMPARE(config.googleClientId, clientId);
        QCOMPARE(config.firestoreDocumentsUrl().toString(), documentsUrl);
        // The full path is expected, not just the file name, so a message can point at the exact
        // file that was used.
        QCOMPARE(config.sourceFile, m_dir.filePath(fileName));
        // The key was compared with the row's value above, so using config.apiKey here checks the
        // form of the URL: the action follows "accounts:" and the key is a query parameter.
        QCOMPARE(config.identityToolkitUrl(QStringLiteral("signUp")).toString(),
                 QStringLiteral("https://identitytoolkit.googleapis.com/v1/accounts:signUp?key=") +
                     config.apiKey);
        QCOMPARE(config.secureTokenUrl().toString(),
                 QStringLiteral("https://securetoken.googleapis.com/v1/token?key=") +
                     config.apiKey);
    }

    void explicitPathWinsThenDirectoriesInOrder()
    {
        // Each sample names a different project, so the projectId of a result tells which file was
        // read: android-project from the first folder, own-project from the second, plist-project
        // from the chosen file.
        const QString first = m_dir.filePath(QStringLiteral("user"));
        const QString second = m_dir.filePath(QStringLiteral("beside-app"));
        writeFile(first + QStringLiteral("/google-services.json"),
                  sample(QStringLiteral("google-services.json")));
        writeFile(second + QStringLiteral("/tarnwick.json"),
                  sample(QStringLiteral("tarnwick.json")));
        writeFile(m_dir.filePath(QStringLiteral("chosen/app.plist")),
                  sample(QStringLiteral("GoogleService-Info.plist")));

        CloudConfigLoader loader = loaderFor({first, second});
        // Folder order counts before file name: the first folder holds only google-services.json,
        // the second a tarnwick.json, and the first still wins.
        QCOMPARE(loader.load().config->projectId, QStringLiteral("android-project"));

        // Within one directory our own file comes before Firebase's.
        writeFile(first + QStringLiteral("/tarnwick.json"),
                  sample(QStringLiteral("tarnwick.json")));
        // The same loader is used again without being set up anew, so load() has to look at the
        // disk on each call and notice the file just written.
        QCOMPARE(loader.load().config->projectId, QStringLiteral("own-project"));

        // The chosen file lies outside both folders, and app.plist is not one of the names the
        // search looks for, so an explicit path must work for a file with a name of its own.
        loader.setExplicitPath(m_dir.filePath(QStringLiteral("chosen/app.plist")));
        QCOMPARE(loader.load().config->projectId, QStringLiteral("plist-project"));

        // A named file that is missing is an error, not a reason to look elsewhere.
        loader.setExplicitPath(m_dir.filePath(QStringLiteral("chosen/missing.json")));
        const CloudConfigLoader::Result missing = loader.load();
        QVERIFY(!missing.config);
        QCOMPARE(missing.error, QStringLiteral("Cloud configuration %1: file not found")
                                    .arg(m_dir.filePath(QStringLiteral("chosen/missing.json"))));
    }

    // The user's own file first, then the machine's set-up, then what the package brought;
    // the folder of the executable (/usr/bin) is never read.
    void defaultSearchGoesFromTheUserToTheMachineToTheInstall()
    {
        const QStringList directories = CloudConfigLoader::defaultSearchDirectories();
        // Checked first, because at() below must not be called with an index past the end.
        QCOMPARE(directories.size(), 3);
        QCOMPARE(directories.at(0),
                 QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
        QCOMPARE(directories.at(1), QStringLiteral("/etc/tarnwick"));
        // The third folder depends on where the program is installed, so only its form is checked:
        // an absolute path that ends in /share/tarnwick.
        QVERIFY2(QDir::isAbsolutePath(directories.at(2)) &&
                     directories.at(2).endsWith(QStringLiteral("/share/tarnwick")),
                 qPrintable(directories.at(2)));
        QVERIFY(!directories.contains(QCoreApplication::applicationDirPath()));
        QVERIFY(!directories.contains(QStringLiteral("/usr/bin")));
    }

    void badFileGivesOneLineNamingFileAndProblem_data()
    {
        // The column "problem" holds only what follows the file's path in the message; the test
        // puts the common start in front.
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("problem");

        // The text is 16 characters long, at offsets 0 to 15, so offset 16 is its end: the parser
        // read all of it while still waiting for the closing brace.
        QTest::newRow("truncated JSON") << "tarnwick.json" << QByteArray(R"({"apiKey": "k", )")
                                        << "not valid JSON: unterminated object at offset 16";
        QTest::newRow("JSON array") << "tarnwick.json" << QByteArray("[1]") << "not a JSON object";
        QTest::newRow("no key, no project")
            << "tarnwick.json" << QByteArray("{}") << "missing apiKey, projectId";
        // A key that is present with the wrong type gets its own message and is not reported as
        // missing.
        QTest::newRow("key of wrong type")
            << "tarnwick.json" << QByteArray(R"({"apiKey": 5, "projectId": "p"})")
            << "apiKey must be text";
        // The address is well formed and names a remote host, so it is the plain http that makes
        // it fail. Emulators on this machine do use http, as the emulator tests below show.
        QTest::newRow("plain http to a remote endpoint")
            << "tarnwick.json"
            << QByteArray("{\"apiKey\": \"k\", \"projectId\": \"p\", "
                          "\"firestoreEndpoint\": \"http://example.com/v1\"}")
            << "firestoreEndpoint \"http://example.com/v1\" must be an https URL (plain http only "
               "to "
               "this machine)";
        QTest::newRow("google-services without key")
            << "google-services.json" << QByteArray(R"({"project_info": {"project_id": "p"}})")
            << "missing client[0].api_key[0].current_key";
        QTest::newRow("plist without project")
            << "GoogleService-Info.plist"
            << QByteArray("<plist><dict><key>API_KEY</key><string>k</string></dict></plist>")
            << "missing PROJECT_ID";
        // The closing plist tag comes while dict is still open. The middle of the message is the
        // wording of Qt's XML reader, and the line is 1 because the content has no line break.
        QTest::newRow("broken plist")
            << "GoogleService-Info.plist" << QByteArray("<plist><dict><key>API_KEY</key></plist>")
            << "not a valid property list: Opening and ending tag mismatch. (line 1)";
    }
    void badFileGivesOneLineNamingFileAndProblem()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(QString, problem);
        const QString path = m_dir.filePath(fileName);
        writeFile(path, content);

        const CloudConfigLoader::Result result = loaderFor({m_dir.path()}).load();
        QVERIFY(!result.config);
        // The two-argument arg() fills both places in one pass, so a percent sign in the path is
        // not taken for a place to fill.
        QCOMPARE(result.error, QStringLiteral("Cloud configuration %1: %2").arg(path, problem));
        QVERIFY(!result.error.contains(QLatin1Char('\n')));
        // Found, so not a question of where to look.
        QCOMPARE(result.searched, QStringList());
    }

    void nothingFoundNamesWhereItLooked()
    {
        // Neither folder is ever created. A folder that does not exist counts as one that was
        // looked in and is listed in the message like any other.
        const CloudConfigLoader::Result result =
            loaderFor({m_dir.filePath(QStringLiteral("a")), m_dir.filePath(QStringLiteral("b"))})
                .load();
        QVERIFY(!result.config);
        QCOMPARE(
            result.error,
            QStringLiteral("Cloud configuration not found: no tarnwick.json, "
                           "GoogleService-Info.plist, google-services.json in %1, %2 (or set "
                           "FIREBASE_AUTH_EMULATOR_HOST and FIRESTORE_EMULATOR_HOST for the "
                           "local emulators)")
                .arg(m_dir.filePath(QStringLiteral("a")), m_dir.filePath(QStringLiteral("b"))));
        // For a screen that says where to put a file.
        QCOMPARE(result.searched, (QStringList{m_dir.filePath(QStringLiteral("a")),
                                               m_dir.filePath(QStringLiteral("b"))}));
    }

    void emulatorVariablesSwitchEndpoints()
    {
        writeFile(m_dir.filePath(QStringLiteral("tarnwick.json")),
                  sample(QStringLiteral("tarnwick.json")));
        // Both address forms are used on purpose of coverage: a numeric loopback address for one
        // emulator and the name localhost for the other.
        const auto environment = environmentWith({{"FIREBASE_AUTH_EMULATOR_HOST", "127.0.0.1:9099"},
                                                  {"FIRESTORE_EMULATOR_HOST", "localhost:8080"}});
        const CloudConfigLoader::Result result = loaderFor({m_dir.path()}, environment).load();
        QVERIFY2(result.config, qPrintable(result.error));
        const CloudConfig &config = *result.config;
        // With an emulator, the host name of the Google service turns into the first part of the
        // path after the emulator's own address. The API key is still sent.
        QCOMPARE(config.identityToolkitUrl(QStringLiteral("signInWithPassword")).toString(),
                 QStringLiteral("http://127.0.0.1:9099/identitytoolkit.googleapis.com/v1/"
                                "accounts:signInWithPassword?key=AIzaOwnKey"));
        QCOMPARE(config.secureTokenUrl().toString(),
                 QStringLiteral(
                     "http://127.0.0.1:9099/securetoken.googleapis.com/v1/token?key=AIzaOwnKey"));
        // The sample names a Firestore endpoint of its own, as the format test shows, so this also
        // proves that the emulator variable wins over the file's endpoint.
        QCOMPARE(
            config.firestoreDocumentsUrl().toString(),
            QStringLiteral(
                "http://localhost:8080/v1/projects/own-project/databases/(default)/documents"));
    }

    void emulatorHostsFromTheFileAndEnvironmentOverride()
    {
        // The brackets keep the colons of the IPv6 address apart from the one before the port, so
        // [::1]:9000 reads as host ::1 and port 9000.
        writeFile(m_dir.filePath(QStringLiteral("tarnwick.json")),
                  R"({"apiKey": "k", "projectId": "p", "authEmulatorHost": "[::1]:9000",
                      "firestoreEmulatorHost": "127.0.0.1:8000"})");
        CloudConfigLoader loader = loaderFor({m_dir.path()});
        CloudConfig config = *loader.load().config;
        QCOMPARE(config.identityToolkitEndpoint.toString(),
                 QStringLiteral("http://[::1]:9000/identitytoolkit.googleapis.com/v1"));
        QCOMPARE(config.firestoreEndpoint.toString(), QStringLiteral("http://127.0.0.1:8000/v1"));

        loader.setEnvironment(environmentWith({{"FIRESTORE_EMULATOR_HOST", "127.0.0.2:8001"}}));
        config = *loader.load().config;
        QCOMPARE(config.firestoreEndpoint.toString(), QStringLiteral("http://127.0.0.2:8001/v1"));
        QCOMPARE(config.authEmulatorHost, QStringLiteral("[::1]:9000"));
    }

    void emulatorsAloneNeedNoFile()
    {
        const auto environment = environmentWith({{"FIREBASE_AUTH_EMULATOR_HOST", "127.0.0.1:9099"},
                                                  {"FIRESTORE_EMULATOR_HOST", "127.0.0.1:8080"}});
        const CloudConfigLoader::Result result = loaderFor({m_dir.path()}, environment).load();
        QVERIFY2(result.config, qPrintable(result.error));
        // Without a file the loader fills in a project and a key that is not empty, and leaves
        // sourceFile empty as the sign that no file was read.
        QCOMPARE(result.config->projectId, QStringLiteral("demo-tarnwick"));
        QVERIFY(!result.config->apiKey.isEmpty());
        QVERIFY(result.config->sourceFile.isEmpty());

        // One emulator is not enough to run without a configuration.
        QVERIFY(!loaderFor({m_dir.path()},
                           environmentWith({{"FIREBASE_AUTH_EMULATOR_HOST", "127.0.0.1:9099"}}))
                     .load()
                     .config);
    }

    void remoteOrMalformedEmulatorHostIsRefused_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("problem");
        const QString remote = QStringLiteral("is not a loopback address; emulators are reached "
                                              "over plain HTTP and only on this machine");
        QTest::newRow("private address") << "FIREBASE_AUTH_EMULATOR_HOST"
                                         << "10.0.0.5:9099" << remote;
        QTest::newRow("host name") << "FIRESTORE_EMULATOR_HOST"
                                   << "emulators.example.com:8080" << remote;
        QTest::newRow("all interfaces") << "FIRESTORE_EMULATOR_HOST"
                                        << "0.0.0.0:8080" << remote;
        QTest::newRow("with scheme") << "FIREBASE_AUTH_EMULATOR_HOST"
                                     << "http://127.0.0.1:9099"
                                     << "is not host:port";
        QTest::newRow("no port") << "FIRESTORE_EMULATOR_HOST"
                                 << "127.0.0.1"
                                 << "is not host:port";
    }
    void remoteOrMalformedEmulatorHostIsRefused()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, problem);
        // A usable file is in place, so the failure can only come from the variable: a bad value
        // stops the load and is not skipped in favour of the file.
        writeFile(m_dir.filePath(QStringLiteral("tarnwick.json")),
                  sample(QStringLiteral("tarnwick.json")));
        QProcessEnvironment environment;
        environment.insert(variable, value);

        const CloudConfigLoader::Result result = loaderFor({m_dir.path()}, environment).load();
        QVERIFY(!result.config);
        // No file path stands in this message, because the value came from the environment; the
        // name of the variable takes its place.
        QCOMPARE(result.error,
                 QStringLiteral("Cloud configuration: %1 \"%2\" %3").arg(variable, value, problem));
    }

    void remoteEmulatorHostInTheFileNamesTheFile()
    {
        // The counterpart of the test above, with an empty environment: here the message has to
        // give the path and the JSON key, since that is where the user must change the value.
        const QString path = m_dir.filePath(QStringLiteral("tarnwick.json"));
        writeFile(path,
                  R"({"apiKey": "k", "projectId": "p", "authEmulatorHost": "192.168.1.4:9099"})");
        const CloudConfigLoader::Result result = loaderFor({m_dir.path()}).load();
        QVERIFY(!result.config);
        QCOMPARE(
            result.error,
            QStringLiteral("Cloud configuration %1: authEmulatorHost \"192.168.1.4:9099\" is not "
                           "a loopback address; emulators are reached over plain HTTP and only "
                           "on this machine")
                .arg(path));
    }
};

// This main creates a QCoreApplication without a GUI, which applicationDirPath() above relies on.
QTEST_GUILESS_MAIN(TestCloudConfigLoader)
#include "tst_cloudconfigloader.moc"
