// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "WindowMain.h"
#include "app/AppServices.h"
#include "app/AppTranslation.h"
#include "app/CheckCommand.h"
#include "app/GoalsCommand.h"
#include "app/SitesCommand.h"
#include "app/StatusCommand.h"
#include "app/UnblockOffer.h"
#include "blocking/HostsHelperBlocker.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QtQml/qqmlextensionplugin.h>

#include <chrono>
#include <cstdio>
#include <dlfcn.h>
#include <functional>
#include <optional>
#include <variant>

Q_IMPORT_QML_PLUGIN(TarnwickPlugin)

namespace {

struct Options
{
    QString hostsFile = QStringLiteral("/etc/hosts");
    QString configFile;
    QString elevationProgram = HostsHelperBlocker::defaultElevationProgram();
    std::optional<std::chrono::milliseconds> keyringTimeLimit;
    QString keyringService;
    bool check = false;
    // The check's offer to unblock, left behind it (UnblockOffer).
    bool offerUnblock = false;
    // Set for `tarnwick goals ...`.
    std::optional<GoalsCommand::Request> goals;
    // Set for `tarnwick sites ...`.
    std::optional<SitesCommand::Request> sites;
    // Set for `tarnwick status`: whether as JSON.
    std::optional<bool> status;
};

AppServices::Options serviceOptions(const Options &options)
{
    AppServices::Options service;
    service.hostsFile = options.hostsFile;
    service.configFile = options.configFile;
    service.elevationProgram = options.elevationProgram;
    service.keyringTimeLimit = options.keyringTimeLimit;
    if (!options.keyringService.isEmpty())
        service.keyringService = options.keyringService;
    return service;
}

// The first word after `--` that names one of `options` as a long option (`--name` or
// `--name=value`); empty when there is none.
QString optionAfterEndOfOptions(const QStringList &arguments, const QStringList &options)
{
    const qsizetype end = arguments.indexOf(QStringLiteral("--"), 1);
    if (end < 0)
        return {};
    for (const QString &word : arguments.mid(end + 1)) {
        if (!word.startsWith(QLatin1String("--")) || word.size() == 2)
            continue;
        const QString name = word.mid(2).section(QLatin1Char('='), 0, 0);
        if (options.contains(name))
            return word;
    }
    return {};
}

// Parsed before the GUI starts, so --help and --version work without a display.
// `noWindowFollows` is called once the run is known to be a command's or a mistake's: their
// lines are read in the user's language, which needs the application made first.
std::optional<Options> parseOptions(const QStringList &arguments, int &exitCode,
                                    const std::function<void()> &noWindowFollows)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Keeps distracting websites blocked in the hosts file until today's goals are done."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption hostsFile(QStringLiteral("hosts-file"),
                                       QStringLiteral("Edit <path> instead of /etc/hosts."),
                                       QStringLiteral("path"));
    const QCommandLineOption config(QStringLiteral("config"),
                                    QStringLiteral("Read the cloud configuration from <file>."),
                                    QStringLiteral("file"));
    const QCommandLineOption elevation(
        QStringLiteral("elevation-program"),
        QStringLiteral("Run hosts-file edits through <program> (default: pkexec; none as root or "
                       "with --hosts-file)."),
        QStringLiteral("program"));
    const QCommandLineOption check(
        QStringLiteral("check"),
        QStringLiteral("Run today's check once, with no window, and exit: 0 when the hosts file "
                       "matches the day's decision, 1 when the configuration or the keyring "
                       "could not be read or a lookup or an edit failed, 2 when nobody is "
                       "signed in."));
    // For tests: a check's wait for a keyring that does not answer, shorter than its own.
    QCommandLineOption keyringTimeLimit(QStringLiteral("keyring-time-limit"),
                                        QStringLiteral("Wait at most <seconds> for the keyring."),
                                        QStringLiteral("seconds"));
    keyringTimeLimit.setFlags(QCommandLineOption::HiddenFromHelp);
    // Started by the check, never by hand.
    QCommandLineOption offerUnblock(QStringLiteral("offer-unblock"),
                                    QStringLiteral("Offer the unblock by notification."));
    offerUnblock.setFlags(QCommandLineOption::HiddenFromHelp);
    // For benchmarks: the session under another keyring name than a real one's.
    QCommandLineOption keyringService(QStringLiteral("keyring-service"),
                                      QStringLiteral("Keep the session under <name>."),
                                      QStringLiteral("name"));
    keyringService.setFlags(QCommandLineOption::HiddenFromHelp);
    const QCommandLineOption json(
        QStringLiteral("json"),
        QStringLiteral("With status: one JSON object instead of the line."));
    parser.addOptions({hostsFile, config, elevation, check, keyringTimeLimit, keyringService, json,
                       offerUnblock});
    parser.addPositionalArgument(
        QStringLiteral("command"),
        QStringLiteral(
            "With no window. goals: today's goals, numbered from 1; add one (add TEXT), tick "
            "one (done N; ticking the last open one also runs the check), untick one (undo N) "
            "or remove one (remove N; before the day is complete, an open goal added more than "
            "%1 minutes ago, or elsewhere, goes only with the administrator's consent). sites: the "
            "website list, after bringing in the "
            "account's list; add a site (add NAME; blocked at once unless the list is "
            "unblocked for the day) or remove one (remove NAME; only once today's goals are "
            "complete). status: one line, for example 3/5 goals · blocked · 12 sites (with "
            "--json, one object), read from the cloud and this computer, changing nothing; 1 "
            "also when today's goals could not be read. Exit statuses as for --check, 1 also "
            "when a change is refused, and 2 for a mistyped command.")
            .arg(DailyGoals::freeRemovalMinutes()),
        QStringLiteral(
            "[goals [add TEXT | done N | undo N | remove N] | sites [add NAME | remove NAME] | "
            "status [--json]]"));
    // The program's own name, wherever it was started from.
    const auto helpText = [&parser] {
        // Without an application the parser names no program; with one (a command's), the
        // path it was started by.
        QString text = parser.helpText();
        const QString named = QCoreApplication::instance() ? QCoreApplication::arguments().value(0)
                                                           : QStringLiteral("<executable_name>");
        if (!named.isEmpty())
            text.replace(QStringLiteral("Usage: ") + named, QStringLiteral("Usage: tarnwick"));
        return text;
    };

    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "%s\n%s", qPrintable(parser.errorText()), qPrintable(helpText()));
        exitCode = 2;
        return std::nullopt;
    }
    if (parser.isSet(help)) {
        std::printf("%s", qPrintable(helpText()));
        exitCode = 0;
        return std::nullopt;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()), TARNWICK_VERSION);
        exitCode = 0;
        return std::nullopt;
    }

    Options options;
    if (parser.isSet(hostsFile)) {
        options.hostsFile = parser.value(hostsFile);
        // A sandbox file is edited by the helper directly; pkexec is for /etc/hosts.
        options.elevationProgram.clear();
    }
    if (parser.isSet(config))
        options.configFile = parser.value(config);
    if (parser.isSet(elevation))
        options.elevationProgram = parser.value(elevation);
    if (parser.isSet(keyringTimeLimit)) {
        bool number = false;
        const double seconds = parser.value(keyringTimeLimit).toDouble(&number);
        if (!number || seconds <= 0) {
            std::fprintf(stderr, "--keyring-time-limit needs a number of seconds above 0\n");
            exitCode = 2;
            return std::nullopt;
        }
        options.keyringTimeLimit = std::chrono::milliseconds(qRound64(seconds * 1000));
    }
    options.keyringService = parser.value(keyringService);
    options.check = parser.isSet(check);
    options.offerUnblock = parser.isSet(offerUnblock);

    const QStringList positional = parser.positionalArguments();
    const bool status = !positional.isEmpty() && positional.first() == QLatin1String("status");
    if (parser.isSet(json) && !status) {
        noWindowFollows();
        std::fprintf(
            stderr, "%s\n%s\n",
            qPrintable(QCoreApplication::translate("StatusCommand", "--json goes with status.")),
            qPrintable(StatusCommand::usageHint()));
        exitCode = 2;
        return std::nullopt;
    }
    if (positional.isEmpty())
        return options;
    noWindowFollows();
    const QString command = positional.first();
    // After `--` every word is an operand (a goal's title may start with a dash), but one
    // of our own options there is surely meant as an option: taken as words, it would send
    // a run meant for a sandbox to /etc/hosts. Refused, with where it goes.
    const QString misplaced = optionAfterEndOfOptions(
        arguments, help.names() + version.names() + hostsFile.names() + config.names() +
                       elevation.names() + check.names() + keyringTimeLimit.names() +
                       keyringService.names() + json.names() + offerUnblock.names() +
                       QStringList{QStringLiteral("help-all")});
    if (!misplaced.isEmpty()) {
        const QString line =
            QStringLiteral("'%1' comes after '--', which ends the options: put it before '--'.")
                .arg(misplaced);
        const QString hint = command == QLatin1String("goals")   ? GoalsCommand::usageHint()
                             : command == QLatin1String("sites") ? SitesCommand::usageHint()
                             : status                            ? StatusCommand::usageHint()
                                                                 : helpText().trimmed();
        std::fprintf(stderr, "%s\n%s\n", qPrintable(line), qPrintable(hint));
        exitCode = 2;
        return std::nullopt;
    }
    if (status) {
        if (positional.size() > 1) {
            std::fprintf(
                stderr, "%s\n%s\n",
                qPrintable(QCoreApplication::translate("StatusCommand", "Unexpected argument '%1'.")
                               .arg(positional.at(1))),
                qPrintable(StatusCommand::usageHint()));
            exitCode = 2;
            return std::nullopt;
        }
        if (options.check) {
            std::fprintf(stderr, "%s\n%s\n",
                         qPrintable(QCoreApplication::translate(
                             "StatusCommand", "--check and status cannot be used together.")),
                         qPrintable(StatusCommand::usageHint()));
            exitCode = 2;
            return std::nullopt;
        }
        options.status = parser.isSet(json);
        return options;
    }
    if (command != QLatin1String("goals") && command != QLatin1String("sites")) {
        std::fprintf(stderr, "Unknown command '%s'.\n%s", qPrintable(command),
                     qPrintable(helpText()));
        exitCode = 2;
        return std::nullopt;
    }
    const auto refuse = [&exitCode](const QString &mistake, const QString &hint) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(mistake), qPrintable(hint));
        exitCode = 2;
        return std::nullopt;
    };
    if (command == QLatin1String("sites")) {
        const std::variant<SitesCommand::Request, QString> sites =
            SitesCommand::parse(positional.mid(1));
        if (const QString *wrong = std::get_if<QString>(&sites))
            return refuse(*wrong, SitesCommand::usageHint());
        if (options.check)
            return refuse(QCoreApplication::translate("SitesCommand",
                                                      "--check and sites cannot be used together."),
                          SitesCommand::usageHint());
        options.sites = std::get<SitesCommand::Request>(sites);
        return options;
    }
    const std::variant<GoalsCommand::Request, QString> goals =
        GoalsCommand::parse(positional.mid(1));
    if (const QString *wrong = std::get_if<QString>(&goals))
        return refuse(*wrong, GoalsCommand::usageHint());
    if (options.check)
        return refuse(QCoreApplication::translate("GoalsCommand",
                                                  "--check and goals cannot be used together."),
                      GoalsCommand::usageHint());
    options.goals = std::get<GoalsCommand::Request>(goals);
    return options;
}

// The window module of this program: the installed one, or the build tree's for a copy run
// from its build tree.
QByteArray windowModulePath()
{
#ifdef TARNWICK_BUILD_TREE_WINDOW_MODULE
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (self != QFileInfo(QStringLiteral(TARNWICK_INSTALLED_BINARY)).canonicalFilePath())
        return QByteArrayLiteral(TARNWICK_BUILD_TREE_WINDOW_MODULE);
#endif
    return QByteArrayLiteral(TARNWICK_INSTALLED_WINDOW_MODULE);
}

int runWindow(int argc, char *argv[], const AppServices::Options &options)
{
    const QByteArray path = windowModulePath();
    void *module = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    auto *windowMain =
        module ? reinterpret_cast<TarnwickWindowMain *>(::dlsym(module, "tarnwick_window_main"))
               : nullptr;
    if (!windowMain) {
        std::fprintf(stderr, "tarnwick: the window could not be loaded: %s\n", ::dlerror());
        return 1;
    }
    // The module stays loaded to the end: objects it made live until exit.
    return windowMain(argc, argv, &options);
}

bool haveDisplay()
{
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY") ||
           qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("tarnwick"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARNWICK_VERSION));
    QCoreApplication::setOrganizationDomain(QStringLiteral("tarnwick.app"));
    // Warnings read as sentences beside the fixed lines; the details that QT_LOGGING_RULES
    // or the default info level let through say which part of Tarnwick they come from.
    // QT_MESSAGE_PATTERN still wins.
    qSetMessagePattern(QStringLiteral(
        "%{if-debug}%{category}: %{endif}%{if-info}%{category}: %{endif}%{message}"));

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    int exitCode = 0;
    // A command's application, made during the parse so that its mistakes are translated.
    std::optional<QCoreApplication> commandApp;
    const auto makeCommandApp = [&commandApp, &argc, argv] {
        if (commandApp)
            return;
        commandApp.emplace(argc, argv);
        installAppTranslation();
    };
    const std::optional<Options> options = parseOptions(arguments, exitCode, makeCommandApp);
    if (!options)
        return exitCode;

    if (options->goals) {
        makeCommandApp();
        return GoalsCommand::exec(serviceOptions(*options), *options->goals);
    }
    if (options->sites) {
        makeCommandApp();
        return SitesCommand::exec(serviceOptions(*options), *options->sites);
    }
    if (options->status) {
        makeCommandApp();
        return StatusCommand::exec(serviceOptions(*options), *options->status);
    }
    if (options->offerUnblock) {
        QCoreApplication app(argc, argv);
        return UnblockOffer::exec(serviceOptions(*options));
    }
    if (options->check) {
        // No display and no QML: the background timer runs this.
        QCoreApplication app(argc, argv);
        // The lines a user reads in their language, as in the window.
        installAppTranslation();
        CheckCommand::quietDiagnostics();
        return CheckCommand::exec(serviceOptions(*options));
    }

    // A sandbox file that is not there yet would fail the first edit with a bare status.
    if (!QFileInfo::exists(options->hostsFile))
        std::fprintf(stderr,
                     "tarnwick: the hosts file %s does not exist; create it first, for example "
                     "as a copy of /etc/hosts\n",
                     qPrintable(options->hostsFile));
    if (!haveDisplay()) {
        std::fprintf(
            stderr,
            "Tarnwick needs a graphical desktop: neither DISPLAY nor WAYLAND_DISPLAY is set.\n");
        return 1;
    }

    return runWindow(argc, argv, serviceOptions(*options));
}
