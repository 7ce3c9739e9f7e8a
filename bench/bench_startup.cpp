// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// Times the start of Tarnwick with a remembered session up to the first frame that shows
// the main screen, next to the start of a bare Qt Quick Controls ApplicationWindow, in
// fresh processes of the same run. The token service never answers, as on a network
// that hangs: the window must not wait for it.
//
//   bench_startup [RUNS]
//
// Needs the Auth emulator (FIREBASE_AUTH_EMULATOR_HOST and FIRESTORE_EMULATOR_HOST, as
// scripts/emulators.sh start writes them) and an unlocked keyring (as scripts/test.sh
// sets one up). The session lives under a keyring name of its own and is removed again.

#include "app/AppServices.h"
#include "app/TarnwickApplication.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <utility>

Q_IMPORT_QML_PLUGIN(TarnwickPlugin)

namespace {

constexpr const char *emulatorVariables[] = {"FIREBASE_AUTH_EMULATOR_HOST",
                                             "FIRESTORE_EMULATOR_HOST"};

double msSince(const QElapsedTimer &started)
{
    return double(started.nsecsElapsed()) / 1e6;
}

// A step of the start and when it ended, for the breakdown.
void phase(const char *name, const QElapsedTimer &started)
{
    std::printf("phase %s %.1f\n", name, msSince(started));
}

bool showsMainScreen(QQuickItem *item)
{
    if (item->objectName() == QLatin1String("mainScreen"))
        return item->isVisible();
    const QList<QQuickItem *> children = item->childItems();
    return std::any_of(children.begin(), children.end(), showsMainScreen);
}

// Prints the milliseconds since `started` at the first frame for which `ready` holds,
// then ends the process at once (a teardown is no part of a start).
void reportFirstFrame(QQuickWindow *window, const QElapsedTimer &started,
                      std::function<bool()> ready)
{
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&started, ready] {
        if (!ready())
            return;
        std::printf("first-frame-ms %.1f\n", msSince(started));
        std::fflush(stdout);
        ::_exit(0);
    });
    QTimer::singleShot(30000, [] {
        std::fprintf(stderr, "no such frame within 30 s\n");
        ::_exit(3);
    });
}

int bareChild(const QElapsedTimer &started, int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nimport QtQuick.Controls\n"
                    "ApplicationWindow { width: 640; height: 560; visible: true; "
                    "title: \"Bare\" }");
    auto *window = engine.rootObjects().isEmpty()
                       ? nullptr
                       : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window)
        return 2;
    reportFirstFrame(window, started, [] { return true; });
    return app.exec();
}

// As main() starts the application, with the paths the parent made.
int appChild(const QElapsedTimer &started, int argc, char *argv[], const QString &dir,
             const QString &keyringService)
{
    QGuiApplication app(argc, argv);
    phase("application-object", started);
    AppServices::Options options;
    options.hostsFile = dir + QStringLiteral("/hosts");
    options.configFile = dir + QStringLiteral("/silent.json");
    options.elevationProgram = QString();
    options.preferencesFile = dir + QStringLiteral("/preferences.json");
    options.keyringService = keyringService;
    AppServices services(options);
    phase("services-(config,keyring)", started);
    TarnwickApplication application(services);
    QQuickWindow *window = application.openWindow();
    if (!window)
        return 2;
    phase("window-created", started);
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&started] {
        static bool first = true;
        if (std::exchange(first, false))
            phase("first-frame-of-any-screen", started);
    });
    reportFirstFrame(window, started, [window] { return showsMainScreen(window->contentItem()); });
    return app.exec();
}

bool writeConfig(const QString &path, const QString &secureTokenEndpoint)
{
    const QString auth = qEnvironmentVariable(emulatorVariables[0]);
    const QJsonObject config{
        {QStringLiteral("apiKey"), QStringLiteral("demo-api-key")},
        {QStringLiteral("projectId"), QStringLiteral("demo-tarnwick")},
        {QStringLiteral("identityToolkitEndpoint"),
         QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1").arg(auth)},
        {QStringLiteral("secureTokenEndpoint"), secureTokenEndpoint},
        {QStringLiteral("firestoreEndpoint"),
         QStringLiteral("http://%1/v1").arg(qEnvironmentVariable(emulatorVariables[1]))},
    };
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(QJsonDocument(config).toJson()) > 0;
}

// One service run in this process, with the emulator variables out of the way so that
// the configuration file alone decides.
std::unique_ptr<AppServices> services(const QString &dir, const QString &configFile,
                                      const QString &keyringService)
{
    QList<std::pair<const char *, QByteArray>> saved;
    for (const char *name : emulatorVariables) {
        saved.append({name, qgetenv(name)});
        qunsetenv(name);
    }
    AppServices::Options options;
    options.hostsFile = dir + QStringLiteral("/hosts");
    options.configFile = configFile;
    options.elevationProgram = QString();
    options.preferencesFile = dir + QStringLiteral("/preferences.json");
    options.keyringService = keyringService;
    auto made = std::make_unique<AppServices>(options);
    for (const auto &[name, value] : saved)
        qputenv(name, value);
    return made;
}

// Runs one child to its end while this process keeps serving the silent endpoint. The
// child's phases are added to `phases`.
double runChild(const QStringList &arguments, QMap<QByteArray, QList<double>> *phases = nullptr)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : emulatorVariables)
        environment.remove(QString::fromLatin1(name));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QEventLoop loop;
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    loop.exec();
    // The application prints its own diagnostic lines too.
    QByteArray line;
    for (const QByteArray &printed : child.readAllStandardOutput().split('\n')) {
        if (printed.startsWith("first-frame-ms "))
            line = printed.trimmed();
        const QList<QByteArray> words = printed.trimmed().split(' ');
        if (phases && words.size() == 3 && words[0] == "phase")
            (*phases)[words[1]].append(words[2].toDouble());
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 ||
        !line.startsWith("first-frame-ms ")) {
        std::fprintf(stderr, "%s %s ended with code %d: %s\n", qPrintable(arguments.join(' ')),
                     child.exitStatus() == QProcess::NormalExit ? "" : "(crashed)",
                     child.exitCode(), line.constData());
        return -1;
    }
    return line.mid(int(std::strlen("first-frame-ms "))).toDouble();
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int parent(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    for (const char *name : emulatorVariables) {
        if (qEnvironmentVariable(name).isEmpty()) {
            std::fprintf(stderr,
                         "%s is not set: start the emulators (scripts/emulators.sh) and "
                         "source their env file\n",
                         name);
            return 2;
        }
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    QTemporaryDir dir;
    const QString keyringService =
        QStringLiteral("tarnwick-bench-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString emulatorConfig = dir.filePath(QStringLiteral("emulator.json"));
    QFile hosts(dir.filePath(QStringLiteral("hosts")));
    if (!hosts.open(QIODevice::WriteOnly) || hosts.write("127.0.0.1 localhost\n") < 0)
        return 2;
    hosts.close();

    // The session the children find: a sign-up against the Auth emulator.
    if (!writeConfig(emulatorConfig, QStringLiteral("http://%1/securetoken.googleapis.com/v1")
                                         .arg(qEnvironmentVariable(emulatorVariables[0])))) {
        return 2;
    }
    {
        auto signUp = services(dir.path(), emulatorConfig, keyringService);
        QCoro::waitFor(signUp->session().signUpWithEmail(
            QStringLiteral("bench-%1@example.com").arg(QUuid::createUuid().toString(QUuid::Id128)),
            QStringLiteral("secret123")));
        if (signUp->session().state() != SignInState::SignedIn) {
            std::fprintf(stderr, "the sign-up failed: %s\n",
                         qPrintable(signUp->session().errorMessage()));
            return 2;
        }
    }
    if (!services(dir.path(), emulatorConfig, keyringService)->accounts().currentAccount()) {
        std::fprintf(stderr, "the session was not kept: is a keyring unlocked?\n");
        return 2;
    }

    // A token endpoint that takes the connection and never answers.
    QTcpServer silent;
    QList<QTcpSocket *> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *socket = silent.nextPendingConnection())
            held.append(socket);
    });
    if (!silent.listen(QHostAddress::LocalHost) ||
        !writeConfig(dir.filePath(QStringLiteral("silent.json")),
                     QStringLiteral("http://127.0.0.1:%1/v1").arg(silent.serverPort())))
        return 2;

    const QStringList bare{QStringLiteral("--child"), QStringLiteral("bare")};
    const QStringList tarnwick{QStringLiteral("--child"), QStringLiteral("app"), dir.path(),
                               keyringService};
    // One of each first, to warm the file cache; then alternating, so drift hits both.
    runChild(bare);
    runChild(tarnwick);
    QList<double> bareTimes;
    QList<double> appTimes;
    QMap<QByteArray, QList<double>> phases;
    bool failed = false;
    for (int i = 0; i < runs && !failed; ++i) {
        const bool appFirst = i % 2;
        const double first = appFirst ? runChild(tarnwick, &phases) : runChild(bare);
        const double second = appFirst ? runChild(bare) : runChild(tarnwick, &phases);
        const double bareMs = appFirst ? second : first;
        const double appMs = appFirst ? first : second;
        failed = bareMs < 0 || appMs < 0;
        bareTimes.append(bareMs);
        appTimes.append(appMs);
    }
    const int connections = int(held.size());

    {
        auto cleanup = services(dir.path(), emulatorConfig, keyringService);
        QCoro::waitFor(cleanup->session().signOut());
    }
    if (failed) {
        std::fprintf(stderr, "a child did not show its first frame\n");
        return 1;
    }

    const double bareMedian = median(bareTimes);
    const double appMedian = median(appTimes);
    std::printf("start to first frame, median of %d fresh processes (min):\n", runs);
    std::printf("  bare ApplicationWindow              %7.1f ms  (%.1f)\n", bareMedian,
                *std::min_element(bareTimes.begin(), bareTimes.end()));
    std::printf("  Tarnwick main screen, stored session %6.1f ms  (%.1f)\n", appMedian,
                *std::min_element(appTimes.begin(), appTimes.end()));
    std::printf("  ratio %.2fx (goal: within 1.30x)\n", appMedian / bareMedian);
    std::printf("  token requests left unanswered: %d\n", connections);
    std::printf("Tarnwick's steps, median ms since main():\n");
    QList<std::pair<double, QByteArray>> steps;
    for (auto it = phases.cbegin(); it != phases.cend(); ++it)
        steps.append({median(it.value()), it.key()});
    std::sort(steps.begin(), steps.end());
    for (const auto &[ms, name] : steps)
        std::printf("  %-36s %7.1f\n", name.constData(), ms);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer started;
    started.start();
    // The same conditions for every process: offscreen unless a display is asked for, and
    // frames rendered on the main thread, where the screen can be inspected.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QSG_RENDER_LOOP", "basic");

    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        if (std::strcmp(argv[2], "bare") == 0)
            return bareChild(started, argc, argv);
        if (std::strcmp(argv[2], "app") == 0 && argc >= 5)
            return appChild(started, argc, argv, QString::fromLocal8Bit(argv[3]),
                            QString::fromLocal8Bit(argv[4]));
        return 2;
    }
    return parent(argc, argv);
}
