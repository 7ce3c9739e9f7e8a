// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ResolverModuleStatus.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

#include <algorithm>
#include <optional>

namespace {

// Works out from files on disk whether the resolver module can answer for blocked sites, and words
// the outcome for the user. inspect() goes through its checks in a fixed order and the first that
// applies decides the state. The constructor and refresh() store that state in m_state, which
// reason() turns into text without looking at the disk again, so a later change on disk shows only
// after refresh().
const QString moduleName = QStringLiteral("libnss_tarnwick.so.2");
const QString serviceName = QStringLiteral("tarnwick");

// The services of the first hosts: line, as glibc reads it: comments and [STATUS=action]
// groups are no services.
std::optional<QStringList> hostsServices(const QString &nsswitchPath)
{
    QFile file(nsswitchPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    static const QRegularExpression hostsLine(QStringLiteral("^\\s*hosts\\s*:(.*)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression action(QStringLiteral("\\[[^\\]]*\\]"));
    // Well beyond any real nsswitch.conf.
    while (!file.atEnd() && file.pos() < 1024 * 1024) {
        // Takes at most 4096 bytes at a time, so a huge line cannot be pulled into memory whole.
        QString line = QString::fromUtf8(file.readLine(4096));
        if (const qsizetype hash = line.indexOf(QLatin1Char('#')); hash >= 0)
            line.truncate(hash);
        const QRegularExpressionMatch match = hostsLine.match(line.trimmed());
        if (!match.hasMatch())
            continue;
        QString services = match.captured(1);
        // A space takes the group's place so that its neighbours stay apart: "files
        // [NOTFOUND=return] dns" gives files and dns.
        services.replace(action, QStringLiteral(" "));
        return services.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    }
    // Readable but without a hosts: line. inspect() treats this like an unreadable file: no
    // services, hence LineNotEdited.
    return QStringList();
}

// As the module itself trusts them: root's (or the test's owner's), written by no one else,
// no symbolic link.
bool trusted(const QString &path, bool folder, uid_t owner)
{
    struct stat st = {};
    // lstat does not follow a link, so a symbolic link fails the type test below even when its
    // target would pass.
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    const bool rightType = folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
    // Mode 0644 passes, 0664 does not: a write bit for group or others is enough to refuse.
    return rightType && st.st_uid == owner && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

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
    // Both spellings must differ: a link to the installed binary has another absolute path but the
    // same canonical one, and counts as installed. The canonical path is empty when the file does
    // not exist; then the absolute paths alone decide.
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
    // Set without stateChanged(), since nothing can be connected to this object yet.
    m_state = inspect();
}

ResolverModuleStatus::State ResolverModuleStatus::inspect() const
{
    if (!m_setup.otherHostsFile.isEmpty())
        return State::OtherHostsFile;
    // One folder holding the module is enough; with no folders configured this is false.
    const bool installed = std::any_of(
        m_setup.moduleFolders.cbegin(), m_setup.moduleFolders.cend(), [this](const QString &dir) {
            return QFileInfo::exists(m_setup.root + dir + QLatin1Char('/') + moduleName);
        });
    if (!installed)
        return m_setup.runsFromBuildTree ? State::BuildTree : State::NotInstalled;

    // Without the file glibc asks dns and then files: no module of ours either way.
    const QStringList services =
        hostsServices(m_setup.root + QStringLiteral("/etc/nsswitch.conf")).value_or(QStringList());
    const qsizetype ours = services.indexOf(serviceName);
    const auto network =
        std::find_if(services.cbegin(), services.cend(), [](const QString &service) {
            return service == QLatin1String("dns") || service == QLatin1String("resolve");
        });
    if (ours < 0)
        return network == services.cend() ? State::LineNotEdited : State::NotOnHostsLine;
    // With "files dns tarnwick", dns is at 1 and ours at 2, so the module comes too late; "files
    // tarnwick dns" passes.
    if (network != services.cend() && network - services.cbegin() < ours)
        return State::AfterNetworkService;

    const QString list = m_setup.root + listPath();
    // exists() follows links and is false for a dangling one. The second test keeps such a link
    // from being reported as missing; trusted() then rejects it.
    if (!QFileInfo::exists(list) && !QFileInfo(list).isSymLink())
        return State::ListMissing;
    // The folder counts too: whoever can write there could replace the list itself.
    if (!trusted(QFileInfo(list).path(), true, m_setup.listOwner) ||
        !trusted(list, false, m_setup.listOwner))
        return State::ListUntrusted;
    return State::Covered;
}

void ResolverModuleStatus::refresh()
{
    const State state = inspect();
    if (state == m_state)
        return;
    // Stored before the signal, so that a slot calling reason() gets the new state.
    m_state = state;
    Q_EMIT stateChanged();
}

// Gives a fragment without a full stop, because text() puts it after a colon and closes the
// sentence.
QString ResolverModuleStatus::reason() const
{
    switch (m_state) {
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
    return tr("Only the blocked sites' own names and their www. forms are blocked: %1.")
        .arg(reason());
}
