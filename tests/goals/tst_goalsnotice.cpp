// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "goals/GoalsNotice.h"
#include "storage/JsonPreferencesStore.h"

#include <QTemporaryDir>
#include <QTest>

class TestGoalsNotice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Two processes on one preferences file: each hears of the other's news once, never of
    // its own change; a newer record read elsewhere outweighs a change made here.
    void eachProcessHearsTheOthersNewsOnce()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("preferences.json"));
        JsonPreferencesStore windowStore(file);
        JsonPreferencesStore commandStore(file);
        GoalsNotice window(&windowStore);
        GoalsNotice command(&commandStore);
        QCOMPARE(window.takeNews(), GoalsNotice::News::None);

        command.noteChangeSaved();
        QCOMPARE(command.takeNews(), GoalsNotice::News::None);
        QCOMPARE(window.takeNews(), GoalsNotice::News::ChangedHere);
        QCOMPARE(window.takeNews(), GoalsNotice::News::None);

        QTest::qWait(2);
        command.noteChangeSaved();
        command.noteReadElsewhere();
        QCOMPARE(window.takeNews(), GoalsNotice::News::ReadElsewhere);
        QCOMPARE(window.takeNews(), GoalsNotice::News::None);
        // A process started afterwards takes what is stored as seen.
        JsonPreferencesStore laterStore(file);
        QCOMPARE(GoalsNotice(&laterStore).takeNews(), GoalsNotice::News::None);
    }

    void withoutPreferencesNothingIsTold()
    {
        GoalsNotice notice(nullptr);
        notice.noteChangeSaved();
        notice.noteReadElsewhere();
        QCOMPARE(notice.takeNews(), GoalsNotice::News::None);
    }
};

QTEST_GUILESS_MAIN(TestGoalsNotice)
#include "tst_goalsnotice.moc"
