// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// Times the start of Tarnwick with a remembered session up to the first frame that shows
// the main screen, next to the start of a plain Qt Quick Controls window of about the main
// screen's first row and entry (bench_startup_reference, a program of its own that links
// only Qt Quick, as such a window's would), in fresh processes of the same run, alternating,
// and compares the peak resident memory of both at that frame. Each time runs from the
// spawn of the process (loading and relocating its libraries included) to its frame. The
// token service never answers, as on a network that hangs: the window must not wait for it.
//
//   bench_startup [RUNS]
//
// Goals: Tarnwick within 1.15x the reference's time and 1.10x its peak memory.
//
// Offscreen unless QT_QPA_PLATFORM says otherwise; as on a desktop, with its GL stack:
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" bench_startup
//
// Needs the Auth emulator (FIREBASE_AUTH_EMULATOR_HOST and FIRESTORE_EMULATOR_HOST, as
// scripts/emulators.sh start writes them) and an unlocked keyring (as scripts/test.sh
// sets one up). The session lives under a keyring name of its own and is removed again.

#include "MeasuredChild.h"
#include "StartupFrame.h"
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
#include <QThread>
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
constexpr double timeGoal = 1.15;
constexpr double memoryGoal = 1.10;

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

// Prints the clock and the peak memory at the first frame for which `ready` holds, then
// ends the process at once (a teardown is no part of a start).
void reportFirstFrame(QQuickWindow *window, std::function<bool()> ready)
{
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [ready] {
        if (!ready())
            return;
        StartupFrame::report();
    });
    QTimer::singleShot(30000, [] {
        std::fprintf(stderr, "no such frame within 30 s\n");
        ::_exit(3);
    });
}

// As main() starts the application, with the paths the parent made.
int appChild(const QElapsedTimer &started, int argc, char *argv[], const QString &dir,
             const QString &keyringService)
{
    QCoreApplication::setApplicationName(QStringLiteral("tarnwick"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("tarnwick.app"));
    QGuiApplication app(argc, argv);
    TarnwickApplication::setUpGuiApplication();
    phase("application-object", started);
    AppServices::Options options;
    options.hostsFile = dir + QStringLiteral("/hosts");
    options.configFile = dir + QStringLiteral("/silent.json");
    options.elevationProgram = QString();
    options.preferencesFile = dir + QStringLiteral("/preferences.json");
    options.keyringService = keyringService;
    options.waitForKeyring = false;
    AppServices services(options);
    phase("services", started);
    TarnwickApplication application(services);
    QObject::connect(&application, &TarnwickApplication::firstWindowOpened, &application,
                     [&started](QQuickWindow *window) {
                         if (!window)
                             ::_exit(2);
                         phase("window-created", started);
                         QObject::connect(window, &QQuickWindow::frameSwapped, window, [&started] {
                             static bool first = true;
                             if (std::exchange(first, false))
                                 phase("first-frame-of-any-screen", started);
                         });
                         reportFirstFrame(
                             window, [window] { return showsMainScreen(window->contentItem()); });
                     });
    application.openFirstWindow();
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

// What one child measured: milliseconds from its spawn to its first frame and to its
// main(), and its peak memory at that frame.
struct Start
{
    double ms = -1;
    double beforeMainMs = -1;
    double peakKiB = -1;
};

// Runs one child to its end while this process keeps serving the silent endpoint. The
// child's phases are added to `phases`.
Start runChild(const QString &program, const QStringList &arguments,
               QMap<QByteArray, QList<double>> *phases = nullptr)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : emulatorVariables)
        environment.remove(QString::fromLatin1(name));
    QList<QByteArray> variables;
    for (const QString &variable : environment.toStringList())
        variables.append(variable.toLocal8Bit());
    QList<QByteArray> words{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        words.append(QFile::encodeName(argument));
    // The child's own frame report ends it; its standard output is read when it has ended.
    QEventLoop loop;
    MeasuredChild child;
    QThread *waiter = QThread::create([&] { child = MeasuredChild::run(words, true, variables); });
    QObject::connect(waiter, &QThread::finished, &loop, &QEventLoop::quit);
    waiter->start();
    loop.exec();
    waiter->wait();
    delete waiter;

    Start start;
    QByteArray line;
    for (const QByteArray &printed : child.output.split('\n')) {
        const QList<QByteArray> words = printed.trimmed().split(' ');
        if (words.size() == 2 && words[0] == "first-frame-clock-ns") {
            line = printed.trimmed();
            start.ms = double(words[1].toLongLong() - child.spawnedNs) / 1e6;
        } else if (words.size() == 2 && words[0] == "main-clock-ns") {
            start.beforeMainMs = double(words[1].toLongLong() - child.spawnedNs) / 1e6;
        } else if (words.size() == 2 && words[0] == "peak-rss-kib") {
            start.peakKiB = words[1].toDouble();
        } else if (phases && words.size() == 3 && words[0] == "phase") {
            (*phases)[words[1]].append(words[2].toDouble());
        }
    }
    if (child.exitCode != 0 || start.ms < 0 || start.peakKiB <= 0) {
        std::fprintf(stderr, "%s %s ended with code %d: %s\n", qPrintable(program),
                     qPrintable(arguments.join(' ')), child.exitCode, line.constData());
        return {};
    }
    return start;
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

    const QString referenceProgram = QStringLiteral(TARNWICK_STARTUP_REFERENCE);
    const QString self = QCoreApplication::applicationFilePath();
    const QStringList tarnwick{QStringLiteral("--child"), QStringLiteral("app"), dir.path(),
                               keyringService};
    // One of each first, to warm the file cache; then alternating, so drift hits both.
    runChild(referenceProgram, {});
    runChild(self, tarnwick);
    QList<Start> referenceStarts;
    QList<Start> appStarts;
    QMap<QByteArray, QList<double>> phases;
    bool failed = false;
    for (int i = 0; i < runs && !failed; ++i) {
        const bool appFirst = i % 2;
        const Start first =
            appFirst ? runChild(self, tarnwick, &phases) : runChild(referenceProgram, {});
        const Start second =
            appFirst ? runChild(referenceProgram, {}) : runChild(self, tarnwick, &phases);
        const Start &referenceStart = appFirst ? second : first;
        const Start &appStart = appFirst ? first : second;
        failed = referenceStart.ms < 0 || appStart.ms < 0;
        referenceStarts.append(referenceStart);
        appStarts.append(appStart);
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

    const auto column = [](const QList<Start> &starts, double Start::*field) {
        QList<double> values;
        for (const Start &start : starts)
            values.append(start.*field);
        return values;
    };
    const QList<double> referenceMs = column(referenceStarts, &Start::ms);
    const QList<double> appMs = column(appStarts, &Start::ms);
    const QList<double> referenceKiB = column(referenceStarts, &Start::peakKiB);
    const QList<double> appKiB = column(appStarts, &Start::peakKiB);
    const double timeRatio = median(appMs) / median(referenceMs);
    const double memoryRatio = median(appKiB) / median(referenceKiB);
    const auto verdict = [](double ratio, double goal) { return ratio <= goal ? "met" : "MISSED"; };

    // Offscreen leaves out the display's GL stack, the same for both: the ratios come out
    // higher than on a desktop (QT_QPA_PLATFORM=xcb under Xvfb, or a real display).
    std::printf("platform %s\n", qPrintable(qEnvironmentVariable("QT_QPA_PLATFORM")));
    std::printf("spawn to first frame, median of %d fresh processes each, alternating (min):\n",
                runs);
    std::printf("  reference window                      %7.1f ms  (%.1f)\n", median(referenceMs),
                *std::min_element(referenceMs.begin(), referenceMs.end()));
    std::printf("  Tarnwick main screen, stored session  %7.1f ms  (%.1f)\n", median(appMs),
                *std::min_element(appMs.begin(), appMs.end()));
    std::printf("peak resident memory at that frame, median (min):\n");
    std::printf("  reference window                      %7.1f MiB (%.1f)\n",
                median(referenceKiB) / 1024,
                *std::min_element(referenceKiB.begin(), referenceKiB.end()) / 1024);
    std::printf("  Tarnwick main screen, stored session  %7.1f MiB (%.1f)\n", median(appKiB) / 1024,
                *std::min_element(appKiB.begin(), appKiB.end()) / 1024);
    std::printf("time ratio    %.3fx  goal <= %.2fx: %s\n", timeRatio, timeGoal,
                verdict(timeRatio, timeGoal));
    std::printf("memory ratio  %.3fx  goal <= %.2fx: %s\n", memoryRatio, memoryGoal,
                verdict(memoryRatio, memoryGoal));
    std::printf("token requests left unanswered: %d\n", connections);
    std::printf("spawn to main(), median: reference %.1f ms, Tarnwick %.1f ms\n",
                median(column(referenceStarts, &Start::beforeMainMs)),
                median(column(appStarts, &Start::beforeMainMs)));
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
        StartupFrame::reportMain();
        if (std::strcmp(argv[2], "app") == 0 && argc >= 5)
            return appChild(started, argc, argv, QString::fromLocal8Bit(argv[3]),
                            QString::fromLocal8Bit(argv[4]));
        return 2;
    }
    return parent(argc, argv);
}
