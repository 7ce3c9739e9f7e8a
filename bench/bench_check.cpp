// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// Times `tarnwick --check` against the emulators and measures its peak memory, next to
// the goal lookup on its own and to a window that runs until its first pass ends, in
// fresh processes of the same run.
//
//   bench_check [RUNS]
//
// Goals: the check within the lookup + 30 ms, and at most 25 MiB peak resident.
//
// Needs the emulators (FIREBASE_AUTH_EMULATOR_HOST and FIRESTORE_EMULATOR_HOST, as
// scripts/emulators.sh start writes them) and an unlocked keyring (as scripts/test.sh sets
// one up). The check is the built program itself, as the timer starts it (with the
// sandbox's hosts file, configuration and preferences); the window is this program running
// what the window module runs, until its first pass ends. Both keep the session under a
// keyring name of their own (the installed program's name would replace a real session);
// the session is removed again at the end. Each child's peak resident size comes from
// its exit stop (MeasuredChild.h).

#include "MeasuredChild.h"
#include "accounts/FirebaseAccountService.h"
#include "app/AppServices.h"
#include "app/CheckCommand.h"
#include "app/TarnwickApplication.h"
#include "cloud/CloudConfigLoader.h"
#include "goals/DayText.h"
#include "goals/FirestoreGoalLookup.h"
#include "storage/JsonPreferencesStore.h"
#include "storage/KeychainSecretStore.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

// A statically linked QML module is registered through this reference; without it the linker could
// drop the plugin and the window's QML would not find its types.
Q_IMPORT_QML_PLUGIN(TarnwickPlugin)

namespace {

constexpr double checkOverLookupGoalMs = 30;
constexpr double checkPeakGoalMiB = 25;

// parent() reads these by index, the auth host at 0 and the Firestore host at 1, so their order
// matters.
constexpr const char *emulatorVariables[] = {"FIREBASE_AUTH_EMULATOR_HOST",
                                             "FIRESTORE_EMULATOR_HOST"};

// The session of the lookup reference, held in memory: the reference times the network
// part only.
class MemorySecrets : public SecretStore
{
public:
    // Public so that timeLookup() can put the session in directly, without running the write()
    // coroutine.
    QMap<QString, QString> values;

    // A missing key is reported as NotFound and not as an empty value, so the two cases stay
    // distinct. The key is taken by value so that the coroutine frame owns it.
    QCoro::Task<Result> read(QString key) override
    {
        Result result;
        const auto found = values.constFind(key);
        if (found == values.constEnd())
            result.status = Result::Status::NotFound;
        else
            result.value = *found;
        co_return result;
    }
    QCoro::Task<Result> write(QString key, QString value) override
    {
        values.insert(key, value);
        co_return Result{};
    }
    QCoro::Task<Result> remove(QString key) override
    {
        values.remove(key);
        co_return Result{};
    }
};

struct Paths
{
    QString dir;
    QString keyringService;
    QString config() const { return dir + QStringLiteral("/emulator.json"); }
    QString hosts() const { return dir + QStringLiteral("/hosts"); }
    // The program's own place for them under XDG_CONFIG_HOME, as the children have it.
    QString configHome() const { return dir + QStringLiteral("/config"); }
    QString preferences() const
    {
        return configHome() + QStringLiteral("/tarnwick/preferences.json");
    }
    QString cycleLock() const { return dir + QStringLiteral("/runtime/tarnwick-cycle.lock"); }
};

AppServices::Options serviceOptions(const Paths &paths)
{
    AppServices::Options options;
    options.hostsFile = paths.hosts();
    options.configFile = paths.config();
    // A sandbox hosts file, as with --hosts-file: the helper runs directly.
    options.elevationProgram = QString();
    options.preferencesFile = paths.preferences();
    options.keyringService = paths.keyringService;
    options.cycleLockPath = paths.cycleLock();
    // The window's menu must not reach the user's own service manager.
    BackgroundCheck::Setup background;
    background.autostartDir = paths.dir + QStringLiteral("/autostart");
    options.backgroundCheck = background;
    return options;
}

// Exits with 0 from the passFinished handler, with 2 when the window does not open, and with 3
// when no pass has ended after 60 seconds.
int windowChild(int argc, char *argv[], const Paths &paths)
{
    QGuiApplication app(argc, argv);
    AppServices services(serviceOptions(paths));
    TarnwickApplication application(services);
    // Connected before openWindow(), so that a pass ending while the window is still being opened
    // is not missed.
    QObject::connect(&services.dailyCycle(), &DailyCycle::passFinished, [] {
        // _exit runs no destructors and flushes no stdio buffers. That keeps the teardown of
        // window and services out of the measured time, but buffered output has to be flushed by
        // hand first.
        std::fflush(stdout);
        ::_exit(0);
    });
    // The parent waits in wait4 without a limit, so a pass that never ends would otherwise block
    // the whole run.
    QTimer::singleShot(60000, [] { ::_exit(3); });
    if (!application.openWindow())
        return 2;
    return app.exec();
}

// The defaults of -1 mean "not measured". spawnChild() returns them untouched on failure, and
// parent() recognises that by ms < 0.
struct Measured
{
    double ms = -1;
    double peakMiB = -1;
};

// Runs `program` with `arguments` to its end; its standard output goes nowhere.
Measured spawnChild(const QString &program, const QStringList &arguments)
{
    // For a look inside: BENCH_CHECK_WRAPPER="valgrind --tool=callgrind" runs each child
    // under that (the figures are then the wrapper's).
    QList<QByteArray> words = qgetenv("BENCH_CHECK_WRAPPER").split(' ');
    words.removeAll(QByteArray());
    words.append(QFile::encodeName(program));
    for (const QString &argument : arguments)
        words.append(QFile::encodeName(argument));
    const MeasuredChild child = MeasuredChild::run(words, false);
    if (child.exitCode != 0 || child.peakKiB <= 0) {
        std::fprintf(stderr, "%s ended with status %d\n", qPrintable(arguments.join(' ')),
                     child.exitCode);
        return {};
    }
    return Measured{child.ms(), double(child.peakKiB) / 1024.0};
}

// Token refresh and one document read on fresh connections, as a check's first lookup.
double timeLookup(const CloudConfig &config, const QString &session)
{
    QElapsedTimer started;
    started.start();
    // Built anew on each call, inside the timed span: a manager kept between calls could reuse an
    // open connection and make later lookups look cheaper.
    QNetworkAccessManager network;
    MemorySecrets secrets;
    // Stored before startCloudServices(), under the same key parent() used to read it from the
    // keyring.
    secrets.values.insert(FirebaseAccountService::sessionKey(), session);
    FirebaseAccountService accounts(&network, &secrets, config);
    accounts.startCloudServices();
    FirestoreGoalLookup lookup(&accounts, config.firestoreDocumentsUrl(), &network);
    // waitFor runs an event loop until the coroutine ends, which lets an asynchronous lookup be
    // timed like a plain call.
    const GoalLookupResult answer = QCoro::waitFor(lookup.fetchGoalsStatus(QDate::currentDate()));
    if (answer.failed) {
        std::fprintf(stderr, "the lookup failed: %s\n",
                     qPrintable(answer.errorMessage.value_or(QString())));
        return -1;
    }
    return double(started.nsecsElapsed()) / 1e6;
}

// Both auth endpoints use the same emulator host and are told apart by the service name in the
// path; Firestore has a host of its own. Returns false when the file cannot be opened or nothing
// is written.
bool writeConfig(const QString &path, const QString &auth, const QString &firestore)
{
    const QJsonObject config{
        {QStringLiteral("apiKey"), QStringLiteral("demo-api-key")},
        {QStringLiteral("projectId"), QStringLiteral("demo-tarnwick")},
        {QStringLiteral("identityToolkitEndpoint"),
         QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1").arg(auth)},
        {QStringLiteral("secureTokenEndpoint"),
         QStringLiteral("http://%1/securetoken.googleapis.com/v1").arg(auth)},
        {QStringLiteral("firestoreEndpoint"), QStringLiteral("http://%1/v1").arg(firestore)},
    };
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(QJsonDocument(config).toJson()) > 0;
}

// One row of the report. The lookup runs inside the parent and fills no peaks, in which case
// peak() gives -1.
struct Series
{
    QList<double> values;
    QList<double> peaks;

    double median() const { return middle(values); }
    double peak() const
    {
        // The worst run counts for memory, not the median, since the goal is an upper limit.
        return peaks.isEmpty() ? -1 : *std::max_element(peaks.begin(), peaks.end());
    }
    // Sorts its own copy, so the caller's run order stays. An even count averages the two middle
    // values: 4, 1, 3, 2 becomes 1, 2, 3, 4 and gives 2.5. The list must not be empty; parent()
    // does at least one round before asking.
    static double middle(QList<double> list)
    {
        std::sort(list.begin(), list.end());
        const qsizetype n = list.size();
        return n % 2 ? list[n / 2] : (list[n / 2 - 1] + list[n / 2]) / 2;
    }
};

int parent(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QString auth;
    QString firestore;
    for (const char *name : emulatorVariables) {
        if (qEnvironmentVariable(name).isEmpty()) {
            std::fprintf(stderr,
                         "%s is not set: start the emulators (scripts/emulators.sh) and "
                         "source their env file\n",
                         name);
            return 2;
        }
    }
    auth = qEnvironmentVariable(emulatorVariables[0]);
    firestore = qEnvironmentVariable(emulatorVariables[1]);
    // From here on the configuration file alone decides, here and in the children.
    for (const char *name : emulatorVariables)
        qunsetenv(name);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QSG_RENDER_LOOP", "basic");

    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    QTemporaryDir dir;
    const Paths paths{dir.path(), QStringLiteral("tarnwick-bench-") +
                                      QUuid::createUuid().toString(QUuid::WithoutBraces)};
    const QString runtime = QFileInfo(paths.cycleLock()).path();
    if (!QDir().mkpath(runtime) || !QDir().mkpath(QFileInfo(paths.preferences()).path()) ||
        !QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner))
        return 2;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(paths.configHome()));
    QFile hosts(paths.hosts());
    if (!hosts.open(QIODevice::WriteOnly) || hosts.write("127.0.0.1 localhost\n") < 0 ||
        !writeConfig(paths.config(), auth, firestore))
        return 2;
    hosts.close();

    QStringList sites;
    for (int i = 0; i < 20; ++i)
        sites << QStringLiteral("site%1.example").arg(i);
    {
        JsonPreferencesStore preferences(paths.preferences());
        preferences.setObject(sites, QStringLiteral("blockedWebsites"));
    }
    {
        AppServices services(serviceOptions(paths));
        QCoro::waitFor(services.session().signUpWithEmail(
            QStringLiteral("bench-%1@example.com").arg(QUuid::createUuid().toString(QUuid::Id128)),
            QStringLiteral("secret123")));
        if (services.session().state() != SignInState::SignedIn) {
            std::fprintf(stderr, "the sign-up failed: %s\n",
                         qPrintable(services.session().errorMessage()));
            return 2;
        }
    }
    KeychainSecretStore keyring(paths.keyringService);
    const SecretStore::Result session =
        QCoro::waitFor(keyring.read(FirebaseAccountService::sessionKey()));
    if (!session.value) {
        std::fprintf(stderr, "the session was not kept: is a keyring unlocked?\n");
        return 2;
    }
    CloudConfigLoader loader;
    loader.setExplicitPath(paths.config());
    const CloudConfig config = *loader.load().config;

    const QString program = QStringLiteral(TARNWICK_PROGRAM);
    const QStringList check{QStringLiteral("--check"),
                            QStringLiteral("--hosts-file"),
                            paths.hosts(),
                            QStringLiteral("--config"),
                            paths.config(),
                            QStringLiteral("--keyring-service"),
                            paths.keyringService};
    const QString self = QCoreApplication::applicationFilePath();
    const QStringList window{QStringLiteral("--child"), QStringLiteral("window"), paths.dir,
                             paths.keyringService};
    const auto newDay = [&] {
        JsonPreferencesStore(paths.preferences())
            .setObject(DayText::of(QDateTime::currentDateTime().addDays(-1)),
                       QStringLiteral("lastBlockedDate"));
    };
    // One of each first, to warm the file cache and the emulators.
    timeLookup(config, *session.value);
    newDay();
    spawnChild(program, check);
    spawnChild(self, window);

    Series lookup;
    Series decided;
    Series reblock;
    Series windowPass;
    bool failed = false;
    for (int i = 0; i < runs && !failed; ++i) {
        const double lookupMs = timeLookup(config, *session.value);
        newDay();
        const Measured first = spawnChild(program, check);
        const Measured again = spawnChild(program, check);
        const Measured shown = spawnChild(self, window);
        failed = lookupMs < 0 || first.ms < 0 || again.ms < 0 || shown.ms < 0;
        lookup.values << lookupMs;
        reblock.values << first.ms;
        reblock.peaks << first.peakMiB;
        decided.values << again.ms;
        decided.peaks << again.peakMiB;
        windowPass.values << shown.ms;
        windowPass.peaks << shown.peakMiB;
    }

    {
        AppServices services(serviceOptions(paths));
        QCoro::waitFor(services.session().signOut());
    }
    if (failed) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }

    std::printf("tarnwick --check against the emulators, median of %d runs, 20 sites:\n", runs);
    std::printf("  %-52s %7.1f ms\n", "goal lookup alone (token refresh + record, in process)",
                lookup.median());
    std::printf("  %-52s %7.1f ms   peak %5.1f MiB\n", "check, already decided today",
                decided.median(), decided.peak());
    std::printf("  %-52s %7.1f ms   peak %5.1f MiB\n", "check, new day (re-block run)",
                reblock.median(), reblock.peak());
    std::printf("  %-52s %7.1f ms   peak %5.1f MiB\n", "window until its first pass ends",
                windowPass.median(), windowPass.peak());
    const double over = decided.median() - lookup.median();
    const double peak = std::max(decided.peak(), reblock.peak());
    std::printf("check minus lookup: %.1f ms already decided (goal: at most %.0f ms: %s), "
                "%.1f ms with the re-block\n",
                over, checkOverLookupGoalMs, over <= checkOverLookupGoalMs ? "met" : "MISSED",
                reblock.median() - lookup.median());
    std::printf("check peak memory: %.1f MiB, the highest of all runs (goal: at most %.0f MiB: "
                "%s)\n",
                peak, checkPeakGoalMiB, peak <= checkPeakGoalMiB ? "met" : "MISSED");
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc >= 5 && std::strcmp(argv[1], "--child") == 0) {
        const Paths paths{QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4])};
        if (std::strcmp(argv[2], "window") == 0)
            return windowChild(argc, argv, paths);
        return 2;
    }
    return parent(argc, argv);
}
