#include "app/AppServices.h"
#include "app/TarnwickApplication.h"
#include "blocking/AdminShellRunner.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QIcon>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(TarnwickPlugin)

namespace {

struct Options
{
    QString hostsFile = QStringLiteral("/etc/hosts");
    QString configFile;
    QString elevationProgram = AdminShellRunner::defaultElevationProgram();
};

// Parsed before the GUI starts, so --help and --version work without a display.
std::optional<Options> parseOptions(const QStringList &arguments, int &exitCode)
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
    parser.addOptions({hostsFile, config, elevation});

    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "%s\n%s", qPrintable(parser.errorText()),
                     qPrintable(parser.helpText()));
        exitCode = 2;
        return std::nullopt;
    }
    if (parser.isSet(help)) {
        std::printf("%s", qPrintable(parser.helpText().replace(QStringLiteral("<executable_name>"),
                                                               QStringLiteral("tarnwick"))));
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
    return options;
}

bool haveDisplay()
{
#ifdef Q_OS_LINUX
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY") ||
           qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("tarnwick"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARNWICK_VERSION));
    QCoreApplication::setOrganizationDomain(QStringLiteral("tarnwick.app"));

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    int exitCode = 0;
    const std::optional<Options> options = parseOptions(arguments, exitCode);
    if (!options)
        return exitCode;

    if (!haveDisplay()) {
        std::fprintf(
            stderr,
            "Tarnwick needs a graphical desktop: neither DISPLAY nor WAYLAND_DISPLAY is set.\n");
        return 1;
    }

    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tarnwick"));
    QGuiApplication::setDesktopFileName(QStringLiteral("app.tarnwick.Tarnwick"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/Tarnwick/resources/Tarnwick.svg")));

    AppServices::Options serviceOptions;
    serviceOptions.hostsFile = options->hostsFile;
    serviceOptions.configFile = options->configFile;
    serviceOptions.elevationProgram = options->elevationProgram;
    // Reads the configuration and the remembered session from disk and keyring.
    AppServices services(serviceOptions);
    TarnwickApplication application(services);

    if (!application.openWindow())
        return 1;
    return app.exec();
}
