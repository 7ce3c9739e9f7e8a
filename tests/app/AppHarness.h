// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "../blocking/StandInPrograms.h"
#include "EmulatorSupport.h"
#include "QuickDriver.h"
#include "accounts/FirebaseAccountService.h"
#include "app/AppServices.h"
#include "app/TarnwickApplication.h"
#include "blocking/BlockList.h"
#include "cloud/RestCall.h"
#include "goals/DayText.h"
#include "goals/GoalDocumentPath.h"
#include "storage/JsonPreferencesStore.h"
#include "storage/KeychainSecretStore.h"

#include <QAbstractItemModelTester>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Stands in for the administrator prompt and stays open until the test answers it, as a
// user would. It refuses on its own after a minute, so no shell outlives a failed test.
class HeldPrompt
{
public:
    explicit HeldPrompt(const QDir &dir) : m_dir(dir.filePath(QStringLiteral("prompt")))
    {
        QDir().mkpath(m_dir);
        m_program = StandInPrograms::write(
            dir.filePath(QStringLiteral("elevate-held")),
            "d='" + m_dir.toUtf8() +
                "'\n"
                ": >\"$d/asking\"\n"
                "n=0\n"
                "while [ ! -e \"$d/answer\" ]; do\n"
                "  n=$((n + 1)); [ $n -gt 3000 ] && { rm -f \"$d/asking\"; exit 126; }\n"
                "  sleep 0.02\n"
                "done\n"
                "a=$(cat \"$d/answer\")\n"
                "rm -f \"$d/asking\" \"$d/answer\"\n"
                // pkexec's own words and statuses (pkexec 122 with a real polkitd).
                "case \"$a\" in\n"
                "yes) exec \"$@\" ;;\n"
                "wrong) printf 'Error executing command as another user: Not authorized\\n\\n"
                "This incident has been reported.\\n' >&2; exit 127 ;;\n"
                "*) echo 'Error executing command as another user: Request dismissed' >&2\n"
                "   exit 126 ;;\n"
                "esac\n");
    }

    QString program() const { return m_program; }
    bool asking() const { return QFile::exists(path("asking")); }

    // Answers the prompt that is open or opens next, without waiting.
    void reply(bool consent) const
    {
        QFile file(path("answer.tmp"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(consent ? "yes" : "no");
        file.close();
        QFile::rename(path("answer.tmp"), path("answer"));
    }

    // Waits for the prompt, answers it and waits until the run has taken the answer.
    bool answer(bool consent) const { return answer(consent ? "yes" : "no"); }
    // The same with pkexec's other outcomes: "no" dismissed, "wrong" a wrong password.
    bool answer(const char *outcome) const
    {
        if (!QTest::qWaitFor([this] { return asking(); }, 15000))
            return false;
        QFile file(path("answer.tmp"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(outcome);
        file.close();
        QFile::rename(path("answer.tmp"), path("answer"));
        return QTest::qWaitFor([this] { return !QFile::exists(path("answer")); }, 15000);
    }

    // Lets a prompt that a failed test left open go.
    void release() const
    {
        if (asking())
            answer(false);
    }

private:
    QString path(const char *name) const { return m_dir + QLatin1Char('/') + QLatin1String(name); }

    QString m_dir;
    QString m_program;
};

// A loopback server that takes every connection and never answers, like a service that
// hangs. Its connections stay open until it goes.
class SilentServer
{
public:
    SilentServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                m_sockets.append(socket);
        });
        m_server.listen(QHostAddress::LocalHost);
    }

    QString url() const
    {
        return QStringLiteral("http://127.0.0.1:%1/v1").arg(m_server.serverPort());
    }
    int openConnections() const
    {
        int open = 0;
        for (const QTcpSocket *socket : m_sockets)
            open += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
        return open;
    }

private:
    QTcpServer m_server;
    QList<QTcpSocket *> m_sockets;
};

// Hides environment variables while it lives.
class EnvironmentWithout
{
public:
    explicit EnvironmentWithout(const QList<const char *> &names)
    {
        for (const char *name : names) {
            if (qEnvironmentVariableIsSet(name))
                m_saved.append({name, qgetenv(name)});
            qunsetenv(name);
        }
    }
    ~EnvironmentWithout()
    {
        for (const auto &[name, value] : std::as_const(m_saved))
            qputenv(name, value);
    }
    EnvironmentWithout(const EnvironmentWithout &) = delete;
    EnvironmentWithout &operator=(const EnvironmentWithout &) = delete;

private:
    QList<std::pair<const char *, QByteArray>> m_saved;
};

// What one installation keeps between runs: a hosts file, the preferences, the cloud
// configuration and a keyring entry, all of its own.
class Sandbox
{
public:
    static inline const QByteArray baseHosts = "127.0.0.1 localhost\n";

    explicit Sandbox(const QString &dir)
        : m_dir(dir), m_keyringService(QStringLiteral("tarnwick-test-") +
                                       QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QFile file(hostsPath());
        if (file.open(QIODevice::WriteOnly))
            file.write(baseHosts);
        writeConfig();
        // The system directories the browsers' policies go to, with Chromium installed.
        for (const char *directory : {"/usr/lib/chromium", "/run", "/var/lib"})
            QDir().mkpath(systemRoot() + QLatin1String(directory));
        // An administrator who dismisses polkit's prompt, where a test names no other.
        m_consentChecker = StandInPrograms::checker(m_dir, 3);
    }

    QString hostsPath() const { return m_dir.filePath(QStringLiteral("hosts")); }
    // Where the helper's `browsers` verb finds /etc, /usr, /run and /var (its --root).
    QString systemRoot() const { return m_dir.filePath(QStringLiteral("root")); }
    QString chromiumPolicyPath() const
    {
        return systemRoot() + QStringLiteral("/etc/chromium/policies/managed/tarnwick.json");
    }
    QString configPath() const { return m_dir.filePath(QStringLiteral("tarnwick.json")); }
    QString configHome() const { return m_dir.filePath(QStringLiteral("config")); }
    QString preferencesPath() const
    {
        return configHome() + QStringLiteral("/tarnwick/preferences.json");
    }
    const QString &keyringService() const { return m_keyringService; }

    // The emulators' endpoints spelled out in the file, with any of them replaced: the
    // file alone decides where the application goes (see RunningApp).
    void writeConfig(const QJsonObject &overrides = {}) const
    {
        const QString auth = qEnvironmentVariable("FIREBASE_AUTH_EMULATOR_HOST");
        const QString firestore = qEnvironmentVariable("FIRESTORE_EMULATOR_HOST");
        QJsonObject config{
            {QStringLiteral("apiKey"), QStringLiteral("demo-api-key")},
            {QStringLiteral("projectId"), EmulatorSupport::config().projectId},
            {QStringLiteral("identityToolkitEndpoint"),
             QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1").arg(auth)},
            {QStringLiteral("secureTokenEndpoint"),
             QStringLiteral("http://%1/securetoken.googleapis.com/v1").arg(auth)},
            {QStringLiteral("firestoreEndpoint"), QStringLiteral("http://%1/v1").arg(firestore)},
        };
        for (auto it = overrides.begin(); it != overrides.end(); ++it)
            config.insert(it.key(), it.value());
        QFile file(configPath());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QJsonDocument(config).toJson());
    }

    AppServices::Options options(const QString &elevationProgram) const
    {
        AppServices::Options options;
        options.hostsFile = hostsPath();
        options.configFile = configPath();
        options.elevationProgram = elevationProgram;
        options.preferencesFile = preferencesPath();
        options.keyringService = m_keyringService;
        options.browserPolicyRoot = systemRoot();
        // Every other file the services read or write is the sandbox's too, whatever a test
        // then changes: never the machine's record of the browsers' policies, its resolver
        // module or polkit, nor the user's runtime folder.
        options.browserPolicyRecord = BrowserProtection::recordPathUnder(systemRoot());
        ResolverModuleStatus::Setup resolver;
        resolver.root = m_dir.filePath(QStringLiteral("resolver-root"));
        resolver.otherHostsFile = hostsPath();
        options.resolverModule = resolver;
        AdministratorConsent::Setup consent;
        consent.program = m_consentChecker;
        options.consent = consent;
        options.cycleLockPath = m_dir.filePath(QStringLiteral("cycle.lock"));
        options.noticesFile = m_dir.filePath(QStringLiteral("notices.json"));
        return options;
    }

    QByteArray hosts() const
    {
        QFile file(hostsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    // The list as the next start reads it.
    QStringList storedList() const
    {
        return JsonPreferencesStore(preferencesPath())
            .object(BlockList::storageKey())
            .toStringList();
    }
    void store(const QVariant &value, const QString &key) const
    {
        JsonPreferencesStore(preferencesPath()).setObject(value, key);
    }

    // Both hosts lines of each site, as an add writes them.
    static QByteArray hostsWith(const QStringList &sites)
    {
        QByteArray lines = baseHosts;
        for (const QString &site : sites)
            lines += "0.0.0.0 " + site.toUtf8() + "\n0.0.0.0 www." + site.toUtf8() + "\n";
        return lines;
    }

private:
    QDir m_dir;
    QString m_keyringService;
    QString m_consentChecker;
};

// One start of the application, as main() wires it, over a sandbox.
class RunningApp
{
public:
    explicit RunningApp(const AppServices::Options &options)
    {
        // The configuration file alone says where the services are.
        EnvironmentWithout file({"FIREBASE_AUTH_EMULATOR_HOST", "FIRESTORE_EMULATOR_HOST"});
        services = std::make_unique<AppServices>(options);
        // Every model the screens draw, checked through whatever the test does to it.
        for (QAbstractItemModel *model : std::initializer_list<QAbstractItemModel *>{
                 &services->blockList(), &services->dailyGoals(), &services->goalHistory()})
            m_modelTesters.push_back(std::make_unique<QAbstractItemModelTester>(
                model, QAbstractItemModelTester::FailureReportingMode::QtTest));
        application = std::make_unique<TarnwickApplication>(*services);
    }
    ~RunningApp()
    {
        application.reset();
        m_modelTesters.clear();
        services.reset();
    }

    QQuickWindow *openWindow()
    {
        QQuickWindow *window = application->openWindow();
        if (window && !QTest::qWaitForWindowExposed(window))
            return nullptr;
        return window;
    }

    // A new account, signed in through the session as the sign-up button does.
    bool signUp(const QString &email)
    {
        QCoro::waitFor(services->session().signUpWithEmail(email, QStringLiteral("secret123")));
        return services->session().state() == SignInState::SignedIn;
    }

    QString accountId() const
    {
        const auto account = services->accounts().currentAccount();
        return account ? account->accountId : QString();
    }

    std::unique_ptr<AppServices> services;
    std::unique_ptr<TarnwickApplication> application;

private:
    std::vector<std::unique_ptr<QAbstractItemModelTester>> m_modelTesters;
};

// The start of a test of the screens or of the whole application: test paths and the
// emulators.
#define TARNWICK_START_APP_TESTS()                                                                 \
    do {                                                                                           \
        QStandardPaths::setTestModeEnabled(true);                                                  \
        TARNWICK_REQUIRE_EMULATORS();                                                              \
    } while (false)

// What each test of the screens and of the whole application starts from: a sandbox in a
// folder of its own, an administrator prompt held until the test answers it, and the
// application once the test starts it, gone before the sandbox is.
class AppFixture
{
public:
    AppFixture() : m_sandbox(m_dir.path()), m_prompt(QDir(m_dir.path())) {}
    ~AppFixture()
    {
        // A prompt that a failed test left open goes before the application that waits on it.
        m_prompt.release();
        app.reset();
    }
    AppFixture(const AppFixture &) = delete;
    AppFixture &operator=(const AppFixture &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    Sandbox &sandbox() { return m_sandbox; }
    const HeldPrompt &prompt() const { return m_prompt; }
    QString consenting() const { return StandInPrograms::consenting(QDir(m_dir.path())); }
    QString refusing() const { return StandInPrograms::refusing(QDir(m_dir.path())); }

    std::unique_ptr<RunningApp> app;

private:
    QTemporaryDir m_dir;
    Sandbox m_sandbox;
    HeldPrompt m_prompt;
};

namespace AppHarness {

inline QString today()
{
    return DayText::of(QDateTime::currentDateTimeUtc());
}

inline QString dayOffset(int days)
{
    return DayText::of(QDateTime::currentDateTimeUtc().addDays(days));
}

// Runs the event loop as main() does, until the application quits or the watchdog
// gives up; returns exec()'s exit code.
inline int runUntilQuit(const std::function<void()> &firstThing)
{
    QTimer::singleShot(0, firstThing);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(20000);
    return QGuiApplication::exec();
}

// A program's output, one entry a line.
inline QList<QByteArray> lines(const QByteArray &text)
{
    QList<QByteArray> split = text.split('\n');
    if (!split.isEmpty() && split.last().isEmpty())
        split.removeLast();
    return split;
}

// A loopback port that nothing listens on.
inline int closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// Today in the system's time zone, as the program counts it.
inline QDate systemToday()
{
    return DayText::dayOf(QDateTime::currentDateTimeUtc());
}

// What the goal-recording software writes for today, or for a day `days` away (written as
// an administrator: the rules take only today's).
inline bool recordGoals(const QString &accountId, bool complete, int days = 0)
{
    QString error;
    const bool ok =
        EmulatorSupport::putDocument(goalDocumentPath(accountId, systemToday().addDays(days)),
                                     {{QStringLiteral("allGoalsComplete"),
                                       QJsonObject{{QStringLiteral("booleanValue"), complete}}}},
                                     &error);
    if (!ok)
        qWarning("%s", qPrintable(error));
    return ok;
}

// Today's record as another computer's Tarnwick leaves it, straight on the server.
inline bool recordElsewhere(const QString &accountId, const QList<std::pair<QString, bool>> &goals)
{
    QJsonArray values;
    bool complete = true;
    for (const auto &[title, done] : goals) {
        values.append(QJsonObject{
            {QStringLiteral("mapValue"),
             QJsonObject{{QStringLiteral("fields"),
                          QJsonObject{{QStringLiteral("title"),
                                       QJsonObject{{QStringLiteral("stringValue"), title}}},
                                      {QStringLiteral("done"),
                                       QJsonObject{{QStringLiteral("booleanValue"), done}}}}}}}});
        complete = complete && done;
    }
    QString error;
    const bool ok = EmulatorSupport::putDocument(
        goalDocumentPath(accountId, AppHarness::systemToday()),
        {{QStringLiteral("goals"), QJsonObject{{QStringLiteral("arrayValue"),
                                                QJsonObject{{QStringLiteral("values"), values}}}}},
         {QStringLiteral("allGoalsComplete"),
          QJsonObject{{QStringLiteral("booleanValue"), complete}}}},
        &error);
    if (!ok)
        qWarning("%s", qPrintable(error));
    return ok;
}

// Leaves a session of an account without an email address in the keyring, as a run
// that signed in anonymously would have.
inline bool storeAnonymousSession(const QString &keyringService)
{
    QNetworkAccessManager network;
    const RestResponse answer = QCoro::waitFor(RestCall::postJson(
        &network,
        QNetworkRequest(EmulatorSupport::config().identityToolkitUrl(QStringLiteral("signUp"))),
        QJsonObject{{QStringLiteral("returnSecureToken"), true}}));
    if (!answer.ok())
        return false;
    const QJsonObject session{
        {QStringLiteral("refreshToken"), answer.json.value(QLatin1String("refreshToken"))},
        {QStringLiteral("accountId"), answer.json.value(QLatin1String("localId"))}};
    KeychainSecretStore keyring(keyringService);
    const SecretStore::Result written = QCoro::waitFor(
        keyring.write(FirebaseAccountService::sessionKey(),
                      QString::fromUtf8(QJsonDocument(session).toJson(QJsonDocument::Compact))));
    return written.status == SecretStore::Result::Status::Ok;
}

} // namespace AppHarness

// How one run of the real program ended; exitCode -1 when it did not end by itself.
struct CommandRun
{
    int exitCode = -1;
    QList<QByteArray> out;
    QList<QByteArray> err;
};

// The start of a test that runs the program in the terminal: test paths, the in-process
// services' own runtime folder (apart from the user's), and the emulators.
#define TARNWICK_START_COMMAND_TESTS(runtimeDir)                                                   \
    do {                                                                                           \
        QStandardPaths::setTestModeEnabled(true);                                                  \
        QVERIFY((runtimeDir).isValid());                                                           \
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName((runtimeDir).path()));                        \
        TARNWICK_REQUIRE_EMULATORS();                                                              \
    } while (false)

// The real program started from a command line (a terminal, the background timer) over a
// sandbox of its own: against the emulators, with the session that an earlier run left in
// the keyring under the program's own name, in a runtime directory of its own, with an
// administrator prompt that consents at once and counts how often it was asked.
class CommandLineSandbox
{
public:
    explicit CommandLineSandbox(const QString &program)
        : m_program(program), m_sandbox(m_dir.path()),
          m_runtimeDir(m_dir.filePath(QStringLiteral("runtime"))),
          m_elevation(StandInPrograms::write(
              m_dir.filePath(QStringLiteral("elevate-counted")),
              "echo asked >>'" + m_dir.filePath(QStringLiteral("elevations")).toUtf8() +
                  "'\nexec \"$@\"\n"))
    {
        QDir().mkpath(m_runtimeDir);
        QFile(m_runtimeDir).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Also one that a failed run of another test left behind.
        removeSession();
    }
    ~CommandLineSandbox() { removeSession(); }
    CommandLineSandbox(const CommandLineSandbox &) = delete;
    CommandLineSandbox &operator=(const CommandLineSandbox &) = delete;

    // The name under which the program looks for its session.
    static QString keyringService() { return AppServices::Options().keyringService; }

    bool isValid() const
    {
        return m_dir.isValid() && QFileInfo(m_runtimeDir).isDir() && !m_elevation.isEmpty();
    }
    QDir dir() const { return QDir(m_dir.path()); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    Sandbox &sandbox() { return m_sandbox; }
    const Sandbox &sandbox() const { return m_sandbox; }
    const QString &runtimeDir() const { return m_runtimeDir; }
    const QString &accountId() const { return m_accountId; }
    // Set in the program's environment on top of the usual ones.
    QProcessEnvironment extraEnvironment;
    // The program runs as the last words of this command line when it is set (a private
    // mount namespace, for one).
    QStringList wrapper;

    // A session in the keyring, left there as a window's sign-up leaves it.
    bool signUp(const QString &emailPrefix)
    {
        AppServices::Options options = m_sandbox.options(m_elevation);
        options.keyringService = keyringService();
        options.cycleLockPath = m_dir.filePath(QStringLiteral("in-process.lock"));
        EnvironmentWithout file({"FIREBASE_AUTH_EMULATOR_HOST", "FIRESTORE_EMULATOR_HOST"});
        AppServices services(options);
        QCoro::waitFor(services.session().signUpWithEmail(EmulatorSupport::uniqueEmail(emailPrefix),
                                                          QStringLiteral("secret123")));
        if (services.session().state() != SignInState::SignedIn)
            return false;
        m_accountId = services.accounts().currentAccount()->accountId;
        return true;
    }

    int elevations() const
    {
        QFile file(m_dir.filePath(QStringLiteral("elevations")));
        return file.open(QIODevice::ReadOnly) ? int(AppHarness::lines(file.readAll()).size()) : 0;
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The configuration file alone says where the services are.
        environment.remove(QStringLiteral("FIREBASE_AUTH_EMULATOR_HOST"));
        environment.remove(QStringLiteral("FIRESTORE_EMULATOR_HOST"));
        environment.remove(QStringLiteral("QT_LOGGING_RULES"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_sandbox.configHome());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDir);
        for (const QString &name : extraEnvironment.keys())
            environment.insert(name, extraEnvironment.value(name));
        return environment;
    }

    // On the sandbox's hosts file and configuration, through `elevation` (the counting
    // prompt when empty), with `arguments` last.
    void start(QProcess &process, const QStringList &arguments, const QString &elevation = {}) const
    {
        process.setProcessEnvironment(environment());
        const QStringList words = QStringList{QStringLiteral("--hosts-file"),
                                              m_sandbox.hostsPath(),
                                              QStringLiteral("--config"),
                                              m_sandbox.configPath(),
                                              QStringLiteral("--elevation-program"),
                                              elevation.isEmpty() ? m_elevation : elevation} +
                                  arguments;
        if (wrapper.isEmpty())
            process.start(m_program, words);
        else
            process.start(wrapper.first(), wrapper.mid(1) + QStringList{m_program} + words);
    }

    CommandRun run(const QStringList &arguments, const QString &elevation = {}) const
    {
        QProcess process;
        start(process, arguments, elevation);
        CommandRun run;
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.exitCode = process.exitCode();
        run.out = AppHarness::lines(process.readAllStandardOutput());
        run.err = AppHarness::lines(process.readAllStandardError());
        return run;
    }

    std::optional<QString> stored(const QString &key) const
    {
        return JsonPreferencesStore(m_sandbox.preferencesPath()).string(key);
    }

    bool writeHosts(const QByteArray &content) const
    {
        QFile file(m_sandbox.hostsPath());
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(content) == content.size();
    }

private:
    static void removeSession()
    {
        KeychainSecretStore keyring(keyringService());
        QCoro::waitFor(keyring.remove(FirebaseAccountService::sessionKey()));
    }

    QString m_program;
    QTemporaryDir m_dir;
    Sandbox m_sandbox;
    QString m_runtimeDir;
    QString m_elevation;
    QString m_accountId;
};
