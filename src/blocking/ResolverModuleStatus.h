// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <sys/types.h>

// Whether every name under a blocked site is blocked too, not only the site and its www.
// form that the hosts lines name: that takes the resolver module libnss_tarnwick.so.2 where
// glibc loads it, "tarnwick" on the hosts: line of /etc/nsswitch.conf before the service
// that asks the network, and the module's list in place. Read from the files; nothing runs.
class ResolverModuleStatus : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool coversNamesUnderSites READ coversNamesUnderSites NOTIFY stateChanged)
    // One line for the window and the check's log, in the user's language.
    Q_PROPERTY(QString text READ text NOTIFY stateChanged)
    // Why names under the sites are not blocked; empty when they are.
    Q_PROPERTY(QString reason READ reason NOTIFY stateChanged)

public:
    enum class State {
        Covered,
        NotInstalled,
        // Not installed, and this program runs from a build tree: only the package installs
        // the module.
        BuildTree,
        NotOnHostsLine,
        // The line names neither dns nor resolve, so the package left it as it was.
        LineNotEdited,
        AfterNetworkService,
        ListMissing,
        ListUntrusted,
        // Other users may not read the list (or search its folder): the module, in their
        // programs, cannot; it refuses such a list for root's too.
        ListNotShared,
        ListTooLarge,
        ListUnreadable,
        // Not in the form the helper writes, which the module's search relies on.
        ListMalformed,
        // This run edits a hosts file of its own: the module's list follows /etc/hosts.
        OtherHostsFile,
    };
    Q_ENUM(State)

    struct Setup
    {
        // Tests: every system path under this folder.
        QString root;
        // Where glibc looks for libnss_<service>.so.2.
        QStringList moduleFolders;
        bool runsFromBuildTree = false;
        // Who must own the list and its folder: root, but for tests.
        uid_t listOwner = 0;
        // The hosts file this run edits, when it is not the system's.
        QString otherHostsFile;
    };

    // The system's folders; the build tree is told by where the program runs from.
    static Setup systemSetup(const QString &applicationPath);
    static QString listPath() { return QStringLiteral("/etc/tarnwick/blocked-domains"); }

    explicit ResolverModuleStatus(Setup setup, QObject *parent = nullptr);

    State state() const { return m_finding.state; }
    bool coversNamesUnderSites() const { return m_finding.state == State::Covered; }
    QString text() const;
    QString reason() const;

    // Reads the files again: a package may have been installed or removed since.
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void stateChanged();

private:
    struct Finding
    {
        State state = State::NotInstalled;
        // The list's fault (a tarnwick_list_fault) and its line, for the reason.
        int listFault = 0;
        qsizetype listLine = 0;
        int error = 0;
        bool operator==(const Finding &) const = default;
    };
    Finding inspect() const;
    static QString malformation(int fault);

    Setup m_setup;
    Finding m_finding;
};
