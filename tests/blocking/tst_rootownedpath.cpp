// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "blocking/RootOwnedPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

// Builds, for every data row, a fresh tree of folders, programs and links with chosen owners and
// modes, then asks RootOwnedPath::check about one path in it. A row expects either the resolved
// path or a piece of the refusal text. The whole tree is made each time, so a row differs from the
// others only in the path it checks. The tests need root, because handing a folder to this second
// user takes chown. The last test leaves that tree aside and makes its own folder in /tmp.
constexpr uid_t nobody = 65534;

} // namespace

// The rule for a program run as root, on real folders made by root. The base folder lies
// in the build tree, whose folders only root can write; /tmp is one row of its own.
class TestRootOwnedPath : public QObject
{
    Q_OBJECT

private:
    // Replaced by init() before each row; dropping the old object deletes its tree, so no owner or
    // mode leaks into the next row.
    std::unique_ptr<QTemporaryDir> m_dir;

    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Missing parents are made too, but only the last folder gets the mode and owner: "safe/bin"
    // leaves "safe" as mkpath made it, owned by root.
    bool folder(const QString &name, mode_t mode, uid_t owner = 0) const
    {
        // chmod sets the bits exactly, whereas the mode of a new folder is cut down by the umask:
        // 0777 would end as 0755 under umask 022.
        const QByteArray at = QFile::encodeName(path(name));
        return QDir().mkpath(path(name)) && ::chmod(at.constData(), mode) == 0 &&
               ::chown(at.constData(), owner, 0) == 0;
    }

    bool program(const QString &name, mode_t mode, uid_t owner = 0) const
    {
        QFile file(path(name));
        // The script line is 10 bytes long, newline included; a short write fails the helper.
        if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n") != 10)
            return false;
        file.close();
        const QByteArray at = QFile::encodeName(path(name));
        return ::chmod(at.constData(), mode) == 0 && ::chown(at.constData(), owner, 0) == 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip here skips every test of the class, not just this function.
        if (::geteuid() != 0)
            QSKIP("Makes folders owned by root and by another user: run as root.");
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>(QDir::currentPath() +
                                                QStringLiteral("/rootownedpath-XXXXXX"));
        QVERIFY(m_dir->isValid());
        // QTemporaryDir makes its folder for the owner alone; 0755 lets others enter it but still
        // not write.
        QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755) == 0);
    }

    void onlyRootCanChangeWhatRuns_data()
    {
        // Relative to m_dir, except that an empty value stays empty.
        QTest::addColumn<QString>("checked");
        // The resolved path on success, or a part of the reason for the refusal.
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("ok");
        QTest::newRow("root's folders") << "safe/bin/helper"
                                        << "safe/bin/helper" << true;
        // The program itself is root's with 0755, but whoever can write its folder can put another
        // file in its place.
        QTest::newRow("folder writable by others")
            << "open/helper"
            << "open can be changed by users other than root" << false;
        // With 01777 anyone can add entries, but only an entry's owner, the folder's owner or root
        // can rename or remove them.
        QTest::newRow("root's program in a sticky folder like /tmp") << "sticky/helper"
                                                                     << "sticky/helper" << true;
        // The sticky bit protects the entry "theirs", not what its owner does inside it.
        QTest::newRow("another user's folder in a sticky folder")
            << "sticky/theirs/helper"
            << "theirs is owned by user 65534" << false;
        // The sticky bit does not bind the folder's own owner, who can still replace root's
        // program.
        QTest::newRow("another user's sticky folder")
            << "their-sticky/helper"
            << "their-sticky is owned by user 65534" << false;
        // Refused although the group is 0, as folder() sets it: mode 0775 is enough.
        QTest::newRow("folder writable by its group") << "group/helper"
                                                      << "group can be changed" << false;
        // "a" and "b" are root's, yet a user who can write "deep" can rename "a" and put another
        // tree there.
        QTest::newRow("writable folder further up") << "deep/a/b/helper"
                                                    << "deep can be changed" << false;
        QTest::newRow("folder owned by another user") << "theirs/helper"
                                                      << "theirs is owned by user 65534" << false;
        QTest::newRow("program owned by another user")
            << "safe/bin/their-helper"
            << "their-helper is owned by user 65534" << false;
        // Mode 0757 gives the write bit to others, though owner and folder are right.
        QTest::newRow("program writable by others")
            << "safe/bin/open-helper"
            << "open-helper can be changed by users other than root" << false;
        // The link and its folder are root's; the refusal names the target's folder, so the
        // target's path counts.
        QTest::newRow("root's link into another user's folder")
            << "safe/bin/link"
            << "theirs is owned by user" << false;
        // Accepted because the result is the resolved path, which no longer passes through the
        // open folder: changing the link later does not change what the result names.
        QTest::newRow("link in an open folder to root's program") << "open/link"
                                                                  << "safe/bin/helper" << true;
        QTest::newRow("dangling link") << "safe/bin/dangling"
                                       << "cannot be found" << false;
        QTest::newRow("missing program") << "safe/bin/none"
                                         << "cannot be found" << false;
        QTest::newRow("a folder") << "safe/bin"
                                  << "is not a regular file" << false;
        QTest::newRow("empty path") << ""
                                    << "cannot be found" << false;
    }
    void onlyRootCanChangeWhatRuns()
    {
        QFETCH(QString, checked);
        QFETCH(QString, expected);
        QFETCH(bool, ok);
        // Folders come before their programs, since opening a file for writing does not make its
        // parents.
        QVERIFY(folder(QStringLiteral("safe/bin"), 0755));
        QVERIFY(program(QStringLiteral("safe/bin/helper"), 0755));
        QVERIFY(folder(QStringLiteral("open"), 0777));
        QVERIFY(folder(QStringLiteral("sticky"), 01777));
        QVERIFY(program(QStringLiteral("open/helper"), 0755));
        QVERIFY(program(QStringLiteral("sticky/helper"), 0755));
        QVERIFY(folder(QStringLiteral("sticky/theirs"), 0755, nobody));
        // Still root's program, so in this row only the folder's owner can be the reason for a
        // refusal.
        QVERIFY(program(QStringLiteral("sticky/theirs/helper"), 0755));
        QVERIFY(folder(QStringLiteral("their-sticky"), 01777, nobody));
        QVERIFY(program(QStringLiteral("their-sticky/helper"), 0755));
        QVERIFY(folder(QStringLiteral("group"), 0775));
        QVERIFY(program(QStringLiteral("group/helper"), 0755));
        QVERIFY(folder(QStringLiteral("deep/a/b"), 0755));
        // folder() gave its mode to "b" alone, so "deep" is opened up separately, once it exists.
        QVERIFY(::chmod(QFile::encodeName(path(QStringLiteral("deep"))).constData(), 0777) == 0);
        QVERIFY(program(QStringLiteral("deep/a/b/helper"), 0755));
        QVERIFY(folder(QStringLiteral("theirs"), 0755, nobody));
        QVERIFY(program(QStringLiteral("theirs/helper"), 0755));
        QVERIFY(program(QStringLiteral("safe/bin/their-helper"), 0755, nobody));
        QVERIFY(program(QStringLiteral("safe/bin/open-helper"), 0757));
        // QFile::link takes the target first and the new link second.
        QVERIFY(QFile::link(path(QStringLiteral("theirs/helper")),
                            path(QStringLiteral("safe/bin/link"))));
        QVERIFY(QFile::link(path(QStringLiteral("safe/bin/helper")),
                            path(QStringLiteral("open/link"))));
        // Nothing makes "gone", so this link has no target.
        QVERIFY(QFile::link(path(QStringLiteral("safe/bin/gone")),
                            path(QStringLiteral("safe/bin/dangling"))));

        // path("") would name the base folder, a real one, so the empty row passes an empty string
        // instead.
        const RootOwnedPath::Checked result =
            RootOwnedPath::check(checked.isEmpty() ? QString() : path(checked));
        QCOMPARE(result.ok(), ok);
        if (ok) {
            QCOMPARE(result.path, path(expected));
        } else {
            // Only a part has to match; on failure the whole refusal is printed.
            QVERIFY2(result.refusal.contains(expected), qPrintable(result.refusal));
            // A refusal must leave no path that a caller could run by mistake.
            QVERIFY(result.path.isEmpty());
        }
    }

    // A build folder named after one made in /tmp, made first by another user: anyone can
    // make the path, and the program root put there later is still theirs to swap.
    void aFolderAnotherUserMadeInTmpIsRefused()
    {
        QTemporaryDir underTmp(QStringLiteral("/tmp/build-package-XXXXXX"));
        QVERIFY(underTmp.isValid());
        // Hides the folder() helper within this function.
        const QByteArray folder = QFile::encodeName(underTmp.path());
        // The mode stays private to the owner, so ownership is the only ground for refusal. Root
        // can still create the file inside.
        QVERIFY(::chown(folder.constData(), nobody, nobody) == 0);
        const QString helper = underTmp.filePath(QStringLiteral("tarnwick-hosts-helper"));
        QFile file(helper);
        // An empty file will do, as nothing here runs it.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(::chmod(QFile::encodeName(helper).constData(), 0755) == 0);
        const RootOwnedPath::Checked result = RootOwnedPath::check(helper);
        QVERIFY2(result.refusal.contains(QStringLiteral("is owned by user 65534")),
                 qPrintable(result.refusal));
    }
};

QTEST_GUILESS_MAIN(TestRootOwnedPath)
#include "tst_rootownedpath.moc"
