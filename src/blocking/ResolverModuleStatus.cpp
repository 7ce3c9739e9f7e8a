// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ResolverModuleStatus.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "BlockedList.h"

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <optional>

namespace {

// glibc turns a service named on the hosts: line into the library libnss_SERVICE.so.2, so this
// name and `serviceName` below must change together.
const QString moduleName = QStringLiteral("libnss_tarnwick.so.2");
const QString serviceName = QStringLiteral("tarnwick");

// The services of the last hosts: line, the one glibc keeps: comments and [STATUS=action]
// groups are no services.
std::optional<QStringList> hostsServices(const QString &nsswitchPath)
{
    QFile file(nsswitchPath);
    // A file that cannot be opened gives nullopt, while one without a hosts: line gives an empty
    // list; `inspect` treats both as naming no services.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    static const QRegularExpression hostsLine(QStringLiteral("^\\s*hosts\\s*:(.*)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression action(QStringLiteral("\\[[^\\]]*\\]"));
    QStringList services;
    // Well beyond any real nsswitch.conf.
    while (!file.atEnd() && file.pos() < 1024 * 1024) {
        QString line = QString::fromUtf8(file.readLine(4096));
        // Cut before the match, so that "#hosts: files dns" becomes empty and is passed over, and
        // "hosts: files # dns" names files alone.
        if (const qsizetype hash = line.indexOf(QLatin1Char('#')); hash >= 0)
            line.truncate(hash);
        const QRegularExpressionMatch match = hostsLine.match(line.trimmed());
        if (!match.hasMatch())
            continue;
        QString named = match.captured(1);
        // A space takes the group's place so that its neighbours stay apart:
        // "files[NOTFOUND=return]dns" gives files and dns, not one word.
        named.replace(action, QStringLiteral(" "));
        // Assigned, not appended: a later hosts: line replaces what an earlier one named.
        services = named.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    }
    return services;
}

} // namespace

// Gives the predicate that `reason` puts after "line N of the resolver module's list ...", hence
// no subject and no full stop. Faults that concern no single line give an empty string.
QString ResolverModuleStatus::malformation(int fault)
{
    switch (fault) {
    case TARNWICK_LIST_LINE_TOO_LONG:
        return tr("is longer than any host name");
    case TARNWICK_LIST_NOT_A_NAME:
        return tr("is not a lower-case host name");
    case TARNWICK_LIST_OUT_OF_ORDER:
        return tr("is out of byte order");
    case TARNWICK_LIST_UNFINISHED:
        return tr("lacks its line break");
    default:
        return {};
    }
}

ResolverModuleStatus::Setup ResolverModuleStatus::systemSetup(const QString &applicationPath)
{
    Setup setup;
#ifdef TARNWICK_NSS_MODULE_FOLDERS
    setup.moduleFolders =
        QString::fromUtf8(TARNWICK_NSS_MODULE_FOLDERS).split(QLatin1Char(':'), Qt::SkipEmptyParts);
#endif
#ifdef TARNWICK_INSTALLED_BINARY
    const QFileInfo program(applicationPath);
    const QFileInfo installed(QStringLiteral(TARNWICK_INSTALLED_BINARY));
    // Equal absolute paths settle it; otherwise the canonical paths are compared, so that a start
    // through a symbolic link still counts as the installed program. A canonical path is empty
    // when the file does not exist, and without the test for that, two missing files would compare
    // as equal.
    setup.runsFromBuildTree = program.absoluteFilePath() != installed.absoluteFilePath() &&
                              (program.canonicalFilePath().isEmpty() ||
                               program.canonicalFilePath() != installed.canonicalFilePath());
#else
    Q_UNUSED(applicationPath)
#endif
    return setup;
}

ResolverModuleStatus::ResolverModuleStatus(Setup setup, QObject *parent)
    : QObject(parent), m_setup(std::move(setup))
{
    // Set without a signal: `reason` and `text` have an answer as soon as the object exists,
    // before any `refresh`.
    m_finding = inspect();
}

// Looks for obstacles in a fixed order and returns the first: another hosts file, no module, the
// hosts: line, then the list. Each check matters only once those before it have passed. It stores
// nothing; the constructor and `refresh` keep the result.
ResolverModuleStatus::Finding ResolverModuleStatus::inspect() const
{
    if (!m_setup.otherHostsFile.isEmpty())
        return {State::OtherHostsFile};
    // One folder that holds the module is enough. `root` goes directly in front of the folder,
    // with no separator added, so the folders must be absolute paths.
    const bool installed = std::any_of(
        m_setup.moduleFolders.cbegin(), m_setup.moduleFolders.cend(), [this](const QString &dir) {
            return QFileInfo::exists(m_setup.root + dir + QLatin1Char('/') + moduleName);
        });
    if (!installed)
        return {m_setup.runsFromBuildTree ? State::BuildTree : State::NotInstalled};

    // Without the file glibc asks dns and then files: no module of ours either way.
    const QStringList services =
        hostsServices(m_setup.root + QStringLiteral("/etc/nsswitch.conf")).value_or(QStringList());
    const qsizetype ours = services.indexOf(serviceName);
    const auto network =
        std::find_if(services.cbegin(), services.cend(), [](const QString &service) {
            return service == QLatin1String("dns") || service == QLatin1String("resolve");
        });
    // "files" alone gives LineNotEdited, as there is no dns or resolve to go before; "files dns"
    // gives NotOnHostsLine.
    if (ours < 0)
        return {network == services.cend() ? State::LineNotEdited : State::NotOnHostsLine};
    // In "files dns tarnwick" dns is at 1 and ours at 2, so the module comes too late; in "files
    // tarnwick dns" 2 < 1 is false and the check goes on. Where neither dns nor resolve is named,
    // any position will do.
    if (network != services.cend() && network - services.cbegin() < ours)
        return {State::AfterNetworkService};

    // The module's own reading of the list, every line of it.
    const QByteArray list = QFile::encodeName(m_setup.root + listPath());
    size_t line = 0;
    // Cleared so that an error left by an earlier call cannot be reported as the list's.
    errno = 0;
    const tarnwick_list_fault fault =
        tarnwick_list_check(list.constData(), m_setup.listOwner, &line);
    // Starts as Covered, and the switch has no default: a new fault value needs its own case, or
    // it would pass for a sound list.
    Finding finding{State::Covered, fault, qsizetype(line), 0};
    switch (fault) {
    case TARNWICK_LIST_SOUND:
        break;
    case TARNWICK_LIST_MISSING:
        finding.state = State::ListMissing;
        break;
    case TARNWICK_LIST_NOT_TRUSTED:
        finding.state = State::ListUntrusted;
        break;
    case TARNWICK_LIST_NOT_SHARED:
        finding.state = State::ListNotShared;
        break;
    case TARNWICK_LIST_TOO_LARGE:
        finding.state = State::ListTooLarge;
        break;
    case TARNWICK_LIST_CANNOT_READ:
        finding.state = State::ListUnreadable;
        finding.error = errno;
        break;
    // The four share one state; `listFault` and `listLine` keep them apart for `reason`.
    case TARNWICK_LIST_LINE_TOO_LONG:
    case TARNWICK_LIST_NOT_A_NAME:
    case TARNWICK_LIST_OUT_OF_ORDER:
    case TARNWICK_LIST_UNFINISHED:
        finding.state = State::ListMalformed;
        break;
    }
    return finding;
}

void ResolverModuleStatus::refresh()
{
    const Finding finding = inspect();
    if (finding == m_finding)
        return;
    // Stored before the signal, so that a slot that calls `text` reads the new finding.
    m_finding = finding;
    Q_EMIT stateChanged();
}

// A clause without capital or full stop, because `text` sets it after a colon and ends the
// sentence itself. Empty when nothing stands in the way.
QString ResolverModuleStatus::reason() const
{
    switch (m_finding.state) {
    case State::Covered:
        return {};
    case State::NotInstalled:
        return tr("the resolver module libnss_tarnwick.so.2 is not installed");
    case State::BuildTree:
        return tr("this Tarnwick runs from a build tree, and only the package installs the "
                  "resolver module");
    case State::NotOnHostsLine:
        return tr("the hosts: line of /etc/nsswitch.conf does not name tarnwick");
    case State::LineNotEdited:
        return tr("the hosts: line of /etc/nsswitch.conf names neither dns nor resolve, so "
                  "tarnwick could not be added before them");
    case State::AfterNetworkService:
        return tr("tarnwick comes after dns or resolve on the hosts: line of "
                  "/etc/nsswitch.conf, too late to answer");
    case State::ListMissing:
        return tr("the resolver module's list %1 is missing").arg(listPath());
    case State::ListUntrusted:
        return tr("the resolver module's list %1 is not a file that only root may write")
            .arg(listPath());
    case State::ListNotShared:
        return tr("the resolver module's list %1 is not readable by every user, so the module "
                  "refuses it")
            .arg(listPath());
    case State::ListTooLarge:
        return tr("the resolver module's list %1 is larger than the %2 bytes the module reads")
            .arg(listPath())
            .arg(qint64(TARNWICK_LIST_MAX_BYTES));
    case State::ListUnreadable:
        // Both values go in with one `arg` call, so a "%1" or "%2" inside either stays as it is.
        return tr("the resolver module's list %1 cannot be read: %2")
            .arg(listPath(), QString::fromLocal8Bit(std::strerror(m_finding.error)));
    case State::ListMalformed:
        return tr("line %1 of the resolver module's list %2 %3, which the helper never writes")
            .arg(m_finding.listLine)
            .arg(listPath(), malformation(m_finding.listFault));
    case State::OtherHostsFile:
        return tr("this run edits %1, and the resolver module follows /etc/hosts only")
            .arg(m_setup.otherHostsFile);
    }
    return {};
}

QString ResolverModuleStatus::text() const
{
    if (coversNamesUnderSites())
        return tr("Every name under a blocked site (such as m.site.com) is blocked too.");
    // A trial run's own hosts file blocks nothing for the computer's programs.
    if (m_finding.state == State::OtherHostsFile)
        return tr("This run edits %1 in place of /etc/hosts, so the sites are not blocked for "
                  "this computer's browsers and programs: only a run on /etc/hosts blocks "
                  "them.")
            .arg(m_setup.otherHostsFile);
    // Reached only when the sites themselves are blocked through /etc/hosts; the case above
    // returns first because this sentence would be untrue for it.
    return tr("Only the blocked sites' own names and their www. forms are blocked: %1.")
        .arg(reason());
}
