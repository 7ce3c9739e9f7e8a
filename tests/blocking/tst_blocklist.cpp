// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CompletionProbe.h"
#include "LongHostName.h"
#include "RecordingSiteBlocker.h"
#include "StdoutCapture.h"
#include "blocking/BlockList.h"
#include "blocking/HostsRunQueue.h"
#include "storage/JsonPreferencesStore.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Compact output has no spaces or line breaks, so its bytes compare directly with what stored()
// returns: the sites a.com and b.com give ["a.com","b.com"]. Tests also pass it to storeFile() as
// a ready JSON value.
QByteArray jsonOf(const QStringList &sites)
{
    return QJsonDocument(QJsonArray::fromStringList(sites)).toJson(QJsonDocument::Compact);
}

// A file that cannot be opened gives a marker text instead of empty bytes, so a comparison tells
// it apart from a file that is empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// True only when the file opened and took every byte. Old content is cut off first, and a missing
// parent directory is not created.
bool writeAll(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

// What a screen does with its add button: it may be gone before the run ends.
QCoro::Task<> addFromScreen(BlockList *list, QString typed, QPointer<QObject> screen)
{
    // The typed text and the guarded pointer are parameters by value, so they live in the
    // coroutine's frame while it is suspended here. The list is a bare pointer and has to outlive
    // the run. The guard turns null when the screen is deleted, which is why it is tested only
    // after the wait.
    const bool added = co_await list->addSite(typed, true);
    if (added && screen)
        screen->setObjectName(QString());
}

} // namespace

// Runs the block list against a real preferences file in a temporary directory and a blocker that
// only records its calls. A test writes the file with storeFile(), builds the list with open(),
// starts a change and ends the hosts run itself through complete(). It then compares the rows in
// shown() with the file in stored(). The file has to be in place before open(), because the list
// is read there.
class TestBlockList : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // init() sets this to a file that does not exist yet. A test may point it elsewhere, but only
    // before open(), which hands it to the store.
    QString m_prefsPath;
    std::unique_ptr<JsonPreferencesStore> m_prefs;
    // A recorded call stays pending until the test completes it by its index, so a test decides
    // when and how each hosts run ends.
    std::unique_ptr<RecordingSiteBlocker> m_blocker;
    std::unique_ptr<HostsRunQueue> m_queue;
    std::unique_ptr<BlockList> m_list;
    std::unique_ptr<QAbstractItemModelTester> m_tester;

    // The value is pasted in as raw JSON, without quoting or escaping, so a test can store
    // something that is no list: 7 gives {"blockedWebsites":7}. A failed check here leaves only
    // this helper; the test is marked as failed but its next lines still run.
    void storeFile(const QByteArray &storedValue)
    {
        QVERIFY(writeAll(m_prefsPath, "{\"blockedWebsites\":" + storedValue + "}\n"));
    }
    // The list over whatever the preferences file holds now.
    void open()
    {
        // The store is made first because the list is built over a plain pointer to it.
        m_prefs = std::make_unique<JsonPreferencesStore>(m_prefsPath);
        m_list = std::make_unique<BlockList>(m_prefs.get(), m_queue.get());
        // The tester follows the model's signals and checks rows, indexes and counts at each
        // change, so a wrong insert or remove fails the running test even where the test itself
        // does not look.
        m_tester = std::make_unique<QAbstractItemModelTester>(
            m_list.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    // The list as a view reads it, through the "site" role.
    QStringList shown() const
    {
        // The fallback is -1 because the default would be 0, which is Qt::DisplayRole: a missing
        // "site" role could then pass for a working one.
        const int role = m_list->roleNames().key(QByteArrayLiteral("site"), -1);
        QStringList sites;
        for (int row = 0; row < m_list->rowCount(); ++row)
            sites.append(m_list->data(m_list->index(row), role).toString());
        return sites;
    }
    // The stored list as it is on disk, as compact JSON.
    QByteArray stored() const
    {
        // Text that does not parse gives an empty document, so a missing, unreadable or broken
        // file ends up as <missing> below, just like an absent key.
        const QJsonDocument file = QJsonDocument::fromJson(readAll(m_prefsPath));
        const QJsonValue value = file.object().value(BlockList::storageKey());
        if (value.isUndefined())
            return QByteArrayLiteral("<missing>");
        // A JSON document holds only an array or an object at its top, while the stored value may
        // be a bare text or number. It is therefore wrapped in an array and the outer brackets are
        // cut off again: ["a.com"] becomes [["a.com"]], then mid(1) and chopped(1) give ["a.com"]
        // back.
        return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    }
    QStringList keptCopies() const
    {
        // These are bare file names, so callers join them with the directory before reading. The
        // pattern follows the current file name, here preferences.json.corrupt-*.
        return QDir(m_dir->path())
            .entryList({QFileInfo(m_prefsPath).fileName() + QStringLiteral(".corrupt-*")},
                       QDir::Files);
    }

private Q_SLOTS:
    // Runs once before all tests and moves Qt's standard locations to test directories, so code
    // that looks them up does not reach the user's own settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Runs before every test and every data row. It leaves out the store and the list, so that the
    // test can first write the file they are to read.
    void init()
    {
        // Assigning a new directory destroys the one of the test before, which deletes it with its
        // files.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_prefsPath = m_dir->filePath(QStringLiteral("preferences.json"));
        m_blocker = std::make_unique<RecordingSiteBlocker>();
        m_queue = std::make_unique<HostsRunQueue>(m_blocker.get());
    }
    void cleanup()
    {
        // The order goes against the pointers: the tester watches the list, the list was given the
        // queue and the store, and the queue was given the blocker. Each object goes before those
        // it was built on.
        m_tester.reset();
        m_list.reset();
        m_queue.reset();
        m_blocker.reset();
        m_prefs.reset();
    }

    void addListsTheNormalisedSite_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("writeHostsNow");
        QTest::addColumn<QString>("site");
        QTest::newRow("hosts now") << "a.com" << true << "a.com";
        QTest::newRow("hosts now, www form") << "www.example.com" << true << "example.com";
        QTest::newRow("hosts now, www. inside") << "foowww.bar.com" << true << "foowww.bar.com";
        QTest::newRow("hosts now, www. label inside")
            << "news.www.bar.com" << true << "news.www.bar.com";
        QTest::newRow("hosts later") << "later.com" << false << "later.com";
        QTest::newRow("hosts later, www form") << "www.www.later.com" << false << "later.com";
        // Its www form would be over 253 characters: the blocker never sends it.
        QTest::newRow("hosts now, 250 characters")
            << longHostName(250) << true << longHostName(250);
    }

    void addListsTheNormalisedSite()
    {
        QFETCH(QString, typed);
        QFETCH(bool, writeHostsNow);
        QFETCH(QString, site);
        // One site is stored beforehand, so the test can see that the new one is appended at row 1
        // and the old one is kept.
        storeFile(R"(["first.com"])");
        open();
        QSignalSpy inserted(m_list.get(), &QAbstractItemModel::rowsInserted);
        QSignalSpy counted(m_list.get(), &BlockList::countChanged);

        // The add starts at once, without waiting for the event loop, so a hosts run must already
        // be recorded on the next lines.
        TaskProbe<bool> add(m_list->addSite(typed, writeHostsNow));
        if (writeHostsNow) {
            QCOMPARE(m_blocker->calls.size(), 1);
            QVERIFY(m_blocker->calls[0].block);
            // The blocker adds the www form.
            QCOMPARE(m_blocker->calls[0].sites, QStringList{site});
            // Listed only once the hosts file has it.
            QTest::qWait(20);
            // The event loop has run for 20 ms by now, which gives a list that does not wait for
            // the hosts run time to show itself.
            QVERIFY(!add.ended());
            QCOMPARE(shown(), QStringList{QStringLiteral("first.com")});
            QCOMPARE(stored(), QByteArray(R"(["first.com"])"));
            m_blocker->complete(0, true);
        } else {
            // With the hosts file left for later, the add has to finish without any run, so there
            // is nothing to complete.
            QVERIFY(m_blocker->calls.isEmpty());
        }
        QVERIFY(add.wait());
        QVERIFY(add.result());
        QCOMPARE(shown(), (QStringList{QStringLiteral("first.com"), site}));
        QCOMPARE(stored(), jsonOf({QStringLiteral("first.com"), site}));
        QCOMPARE(inserted.size(), 1);
        // Argument 0 of rowsInserted is the parent and argument 1 the first new row, so 1 means
        // directly after first.com.
        QCOMPARE(inserted.first().at(1).toInt(), 1);
        QCOMPARE(counted.size(), 1);
        QCOMPARE(m_list->errorText(), QString());
        // Another turn of the event loop lets a late, unwanted second run show up before the calls
        // are counted.
        QTest::qWait(20);
        QCOMPARE(m_blocker->calls.size(), writeHostsNow ? 1 : 0);
        // A site listed without its lines says so on its row until the list is blocked.
        const auto waiting = [this](int row) {
            return m_list->data(m_list->index(row), BlockList::WaitingRole).toBool();
        };
        QCOMPARE(waiting(0), false);
        QCOMPARE(waiting(1), !writeHostsNow);
        QSignalSpy changed(m_list.get(), &QAbstractItemModel::dataChanged);
        m_list->markAllBlocked();
        QCOMPARE(waiting(1), false);
        // Clearing a mark repaints its row once. When the site went into the hosts file at once
        // there is no mark, and markAllBlocked() must stay silent.
        QCOMPARE(changed.size(), writeHostsNow ? 0 : 1);
    }

    // A site listed without its lines is marked in the preferences, so that another process
    // (or the next start) shows it as not blocked yet; the next block of the list clears it
    // for all of them. A file of a version that kept no mark reads as none waiting.
    void notBlockedYetIsStoredForEveryProcess()
    {
        storeFile(R"(["first.com"])");
        open();
        QCOMPARE(m_list->waitingCount(), 0);
        QSignalSpy waitingChanged(m_list.get(), &BlockList::waitingChanged);
        TaskProbe<bool> add(m_list->addSite(QStringLiteral("later.com"), false));
        QVERIFY(add.wait() && add.result());
        QCOMPARE(waitingChanged.size(), 1);
        QCOMPARE(m_list->waitingCount(), 1);

        // A second store and list over the same path stand in for another process: they share the
        // file but not the first list's memory.
        JsonPreferencesStore otherPrefs(m_prefsPath);
        BlockList other(&otherPrefs, m_queue.get());
        QAbstractItemModelTester tester(&other,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        const auto waitingIn = [](const BlockList &list) {
            QStringList waiting;
            // Goes through the model's role for the mark and takes the name from sites(), which
            // relies on both having the same order.
            for (int row = 0; row < list.rowCount(); ++row)
                if (list.data(list.index(row), BlockList::WaitingRole).toBool())
                    waiting.append(list.sites().at(row));
            return waiting;
        };
        QCOMPARE(waitingIn(other), QStringList{QStringLiteral("later.com")});
        QVERIFY(other.hasWaitingSites());

        // A removed site takes its mark along: listed again later, it is not marked twice.
        other.forgetSite(QStringLiteral("later.com"));
        // A fresh store reads the file again, so this checks what was saved and not what the other
        // list remembers.
        QCOMPARE(JsonPreferencesStore(m_prefsPath).object(BlockList::waitingKey()).toStringList(),
                 QStringList());
        TaskProbe<bool> again(other.addSite(QStringLiteral("later.com"), false));
        QVERIFY(again.wait() && again.result());
        QCOMPARE(waitingIn(other), QStringList{QStringLiteral("later.com")});
        other.markAllBlocked();
        QCOMPARE(waitingIn(other), QStringList());
        // An absent key also reads as an empty array, so this holds whether the marks are emptied
        // or removed.
        QCOMPARE(QJsonDocument::fromJson(readAll(m_prefsPath))
                     .object()
                     .value(BlockList::waitingKey())
                     .toArray(),
                 QJsonArray());
        m_list->reload();
        QCOMPARE(waitingIn(*m_list), QStringList());
        QCOMPARE(m_list->waitingCount(), 0);
        // One signal came with the add, when the count went from 0 to 1, and the second belongs to
        // its return to 0. The reload must not add more.
        QCOMPARE(waitingChanged.size(), 2);
    }

    // Stored entries that are no host names stay listed, each with why it blocks nothing.
    void entryThatIsNoHostNameSaysWhy_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("problem");
        QTest::newRow("host name") << QStringLiteral("a.com") << QString();
        // A stored URL has no problem text although it is no bare host name, and its row still
        // shows the entry exactly as stored.
        QTest::newRow("listed before checks: a URL")
            << QStringLiteral("https://www.News.com/today") << QString();
        QTest::newRow("253 characters") << longHostName(253) << QString();
        // The pair of 253 and 254 characters pins the limit: 253 is the last length accepted, 254
        // the first refused.
        QTest::newRow("254 characters")
            << longHostName(254) << QStringLiteral("Not blocked: is longer than 253 characters");
        QTest::newRow("odd character")
            << QStringLiteral("ht!tp") << QStringLiteral("Not blocked: not a website name");
        QTest::newRow("no dot") << QStringLiteral("intranet")
                                << QStringLiteral("Not blocked: has no dot");
        QTest::newRow("space") << QStringLiteral("not a site")
                               << QStringLiteral(
                                      "Not blocked: a website name has no spaces or line breaks");
        QTest::newRow("localhost")
            << QStringLiteral("localhost") << QStringLiteral("Not blocked: is a localhost name");
        QTest::newRow("empty") << QString() << QStringLiteral("Not blocked: the entry is empty");
    }
    void entryThatIsNoHostNameSaysWhy()
    {
        QFETCH(QString, entry);
        QFETCH(QString, problem);
        // The valid first.com in row 0 is the control: its problem must stay empty whatever the
        // entry in row 1 says.
        storeFile(jsonOf({QStringLiteral("first.com"), entry}));
        open();
        QCOMPARE(shown(), (QStringList{QStringLiteral("first.com"), entry}));
        const int role = m_list->roleNames().key(QByteArrayLiteral("problem"), -1);
        // Without this check a missing role would read as an empty text, which is also the
        // expected value in the rows without a problem.
        QVERIFY(role >= 0);
        QCOMPARE(m_list->data(m_list->index(0), role).toString(), QString());
        QCOMPARE(m_list->data(m_list->index(1), role).toString(), problem);
    }

    void addOfNothingChangesNothing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("writeHostsNow");
        for (const bool now : {true, false}) {
            const char *when = now ? "hosts now" : "hosts later";
            QTest::addRow("empty, %s", when) << QString() << now;
            QTest::addRow("only www., %s", when) << QStringLiteral("www.") << now;
            QTest::addRow("www. twice, %s", when) << QStringLiteral("www.www.") << now;
        }
    }

    void addOfNothingChangesNothing()
    {
        QFETCH(QString, typed);
        QFETCH(bool, writeHostsNow);
        open();
        TaskProbe<bool> add(m_list->addSite(typed, writeHostsNow));
        // Nobody completes a run here, so the task has to end by itself.
        QVERIFY(add.wait());
        QVERIFY(!add.result());
        QTest::qWait(20);
        QVERIFY(m_blocker->calls.isEmpty());
        QCOMPARE(m_list->count(), 0);
        // No file was stored for this test, so this shows that neither opening the list nor the
        // refused add writes one.
        QVERIFY(!QFile::exists(m_prefsPath));
    }

    void failedAddKeepsTheListAndSaysWhy()
    {
        storeFile(R"(["old.com"])");
        open();
        // The raw bytes are kept, because a save of the same sites could still change layout or
        // other keys, which a comparison of the lists would miss.
        const QByteArray before = readAll(m_prefsPath);
        QSignalSpy inserted(m_list.get(), &QAbstractItemModel::rowsInserted);
        QSignalSpy errorChanged(m_list.get(), &BlockList::errorTextChanged);
        const QString reason = QStringLiteral("the administrator's consent was not given");

        TaskProbe<bool> refused(m_list->addSite(QStringLiteral("new.com"), true));
        m_blocker->complete(0, false, reason);
        QVERIFY(refused.wait());
        QVERIFY(!refused.result());
        QCOMPARE(m_list->errorText(), reason);
        QCOMPARE(errorChanged.size(), 1);
        QCOMPARE(shown(), QStringList{QStringLiteral("old.com")});
        QCOMPARE(inserted.size(), 0);
        QCOMPARE(readAll(m_prefsPath), before);

        // The next success clears the reason.
        TaskProbe<bool> retried(m_list->addSite(QStringLiteral("new.com"), true));
        // The second run is waited for, since complete(1, ...) needs a call with index 1 to exist.
        QTRY_COMPARE(m_blocker->calls.size(), 2);
        m_blocker->complete(1, true);
        QVERIFY(retried.wait());
        QCOMPARE(m_list->errorText(), QString());
        QCOMPARE(stored(), QByteArray(R"(["old.com","new.com"])"));
    }

    // The screen gets the reason in the user's language where the run has it.
    void failedRunShowsItsTranslatedReason()
    {
        open();
        TaskProbe<bool> refused(m_list->addSite(QStringLiteral("new.com"), true));
        HostsRunResult result;
        // Both texts are set and differ, so the check below can tell which of them the list picked
        // up.
        result.error = QStringLiteral("the administrator's prompt was dismissed");
        result.shownError = QStringLiteral("die Abfrage wurde geschlossen");
        m_blocker->complete(0, result);
        QVERIFY(refused.wait());
        QCOMPARE(m_list->errorText(), result.shownError);
    }

    void unblockRemovesEveryEqualEntry_data()
    {
        QTest::addColumn<QByteArray>("storedValue");
        QTest::addColumn<QString>("row");
        // The run gets the bare name first and then the row's own text. For a plain a.com both are
        // the same, hence the name twice; that has nothing to do with how often it is stored, as
        // gone.com shows.
        QTest::addColumn<QStringList>("runSites");
        QTest::addColumn<QStringList>("after");
        // Equality is exact, case included: both a.com entries go and A.com stays.
        QTest::newRow("duplicates go, other case stays")
            << QByteArray(R"(["a.com","b.com","a.com","A.com"])") << "a.com"
            << QStringList{"a.com", "a.com"} << QStringList{"b.com", "A.com"};
        // The row's own text is unblocked too, but only entries equal to the bare name go.
        QTest::newRow("row with www.")
            << QByteArray(R"(["www.legacy.com","legacy.com","x.com"])") << "www.legacy.com"
            << QStringList{"legacy.com", "www.legacy.com"}
            << QStringList{"www.legacy.com", "x.com"};
        // Nothing to remove, yet the list is saved: the stored value is rewritten.
        QTest::newRow("entry gone meanwhile")
            << QByteArray(R"(["x.com",1])") << "gone.com" << QStringList{"gone.com", "gone.com"}
            << QStringList{"x.com"};
    }

    void unblockRemovesEveryEqualEntry()
    {
        QFETCH(QByteArray, storedValue);
        QFETCH(QString, row);
        QFETCH(QStringList, runSites);
        QFETCH(QStringList, after);
        storeFile(storedValue);
        {
            // One row stores a number among the texts, which makes opening print a line to the
            // error output. The capture is limited to this block so that later messages are seen
            // again.
            StdoutCapture quiet(STDERR_FILENO);
            open();
        }
        const QStringList before = shown();

        TaskProbe<bool> unblock(m_list->unblockSite(row));
        QCOMPARE(m_blocker->calls.size(), 1);
        QVERIFY(!m_blocker->calls[0].block);
        QCOMPARE(m_blocker->calls[0].sites, runSites);
        QTest::qWait(20);
        // The rows must stay until the hosts run has ended, just as an add is listed only
        // afterwards.
        QCOMPARE(shown(), before);

        m_blocker->complete(0, true);
        QVERIFY(unblock.wait());
        QVERIFY(unblock.result());
        QCOMPARE(shown(), after);
        QCOMPARE(stored(), jsonOf(after));
        QCOMPARE(m_list->errorText(), QString());
    }

    void failedUnblockKeepsTheList()
    {
        storeFile(R"(["a.com","b.com"])");
        open();
        const QByteArray before = readAll(m_prefsPath);
        TaskProbe<bool> unblock(m_list->unblockSite(QStringLiteral("a.com")));
        m_blocker->complete(0, false, QStringLiteral("cannot lock"));
        QVERIFY(unblock.wait());
        QVERIFY(!unblock.result());
        QCOMPARE(m_list->errorText(), QStringLiteral("cannot lock"));
        QCOMPARE(shown(), (QStringList{QStringLiteral("a.com"), QStringLiteral("b.com")}));
        // Equal bytes show that a failed run leads to no save at all.
        QCOMPARE(readAll(m_prefsPath), before);
    }

    void twoPendingAdds_data()
    {
        QTest::addColumn<bool>("firstOk");
        QTest::addColumn<bool>("secondOk");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("errorText");
        QTest::newRow("both land") << true << true << QStringList{"a.com", "b.com"} << QString();
        // The error text follows the last run to end: the success of b.com clears the refusal of
        // a.com, while in the next row the refusal comes last and stays.
        QTest::newRow("first refused") << false << true << QStringList{"b.com"} << QString();
        QTest::newRow("second refused")
            << true << false << QStringList{"a.com"} << QStringLiteral("second refused");
    }

    void twoPendingAdds()
    {
        QFETCH(bool, firstOk);
        QFETCH(bool, secondOk);
        QFETCH(QStringList, listed);
        QFETCH(QString, errorText);
        open();
        TaskProbe<bool> first(m_list->addSite(QStringLiteral("a.com"), true));
        TaskProbe<bool> second(m_list->addSite(QStringLiteral("b.com"), true));
        // Both adds have started, but the queue passes on one run at a time, so b.com is not with
        // the blocker until a.com is completed.
        QCOMPARE(m_blocker->calls.size(), 1);

        // The reason is passed even when the run succeeds. The row where both land expects an
        // empty error text, so a reason must count only with a failure.
        m_blocker->complete(0, firstOk, QStringLiteral("first refused"));
        QVERIFY(first.wait());
        QTRY_COMPARE(m_blocker->calls.size(), 2);
        QCOMPARE(m_blocker->calls[1].sites, QStringList{QStringLiteral("b.com")});
        m_blocker->complete(1, secondOk, QStringLiteral("second refused"));
        QVERIFY(second.wait());

        QCOMPARE(first.result(), firstOk);
        QCOMPARE(second.result(), secondOk);
        QCOMPARE(shown(), listed);
        QCOMPARE(stored(), jsonOf(listed));
        QCOMPARE(m_list->errorText(), errorText);
    }

    void addIsRecordedWhenNothingHoldsTheCaller()
    {
        storeFile(R"(["a.com"])");
        open();
        auto *screen = new QObject;
        // The returned task is dropped on purpose. A QCoro coroutine keeps running after its task
        // object is gone, so the add must still reach the list and the file.
        addFromScreen(m_list.get(), QStringLiteral("b.com"), screen);
        // The screen goes while the run is pending. The guarded pointer is null when the coroutine
        // resumes, so it skips the screen.
        delete screen;
        QCOMPARE(m_blocker->calls.size(), 1);

        m_blocker->complete(0, true);
        // There is no probe to wait on, so the file is polled until the site appears.
        QTRY_COMPARE(stored(), QByteArray(R"(["a.com","b.com"])"));
        QCOMPARE(shown(), (QStringList{QStringLiteral("a.com"), QStringLiteral("b.com")}));
    }

    // "kept" holds the texts that stay listed, "named" the dropped values the error line has to
    // mention. Nested lists are not flattened: x.com inside an inner list is lost to the rows. A
    // lone text counts as a list of one, and a lone number leaves the list empty.
    void storedListWithForeignElements_data()
    {
        QTest::addColumn<QByteArray>("storedValue");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QStringList>("named");
        QTest::newRow("only texts")
            << QByteArray(R"(["a.com","b.com"])") << QStringList{"a.com", "b.com"} << QStringList();
        QTest::newRow("one text instead of a list")
            << QByteArray(R"("solo.com")") << QStringList{"solo.com"} << QStringList();
        QTest::newRow("null and Boolean") << QByteArray(R"([null,"a.com",true])")
                                          << QStringList{"a.com"} << QStringList{"null", "true"};
        QTest::newRow("nested list and object")
            << QByteArray(R"([["x.com"],{"y":"z.com"},"a.com"])") << QStringList{"a.com"}
            << QStringList();
        QTest::newRow("number alone") << QByteArray("7") << QStringList() << QStringList{"7"};
    }

    void storedListWithForeignElements()
    {
        QFETCH(QByteArray, storedValue);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, named);
        storeFile(storedValue);
        // Taken before open(), so the kept copy can be compared with the file as it was before the
        // list touched it.
        const QByteArray file = readAll(m_prefsPath);
        StdoutCapture errors(STDERR_FILENO);
        open();
        const QStringList lines = errors.finish();

        QCOMPARE(shown(), kept);
        const bool allTexts = QTest::currentDataTag() == QByteArrayLiteral("only texts");
        // A value that is not a plain list of texts gives one line and one copy, however many
        // elements are foreign. This includes the lone text, although its site is kept.
        QCOMPARE(lines.size(), allTexts ? 0 : 1);
        QCOMPARE(keptCopies().size(), allTexts ? 0 : 1);
        // There is no copy in this row, so the first() below would have nothing to return.
        if (allTexts)
            return;
        const QString copy = m_dir->filePath(keptCopies().first());
        QCOMPARE(readAll(copy), file);
        QVERIFY2(lines.first().contains(copy), qPrintable(lines.first()));
        for (const QString &name : named)
            QVERIFY2(lines.first().contains(name), qPrintable(lines.first()));
    }

    // Two processes keep the same list (a window, and tarnwick sites in a terminal): each
    // change starts from the list as the file holds it, never from one process's memory,
    // so neither loses the other's sites.
    void changesStartFromTheFileNotFromMemory()
    {
        storeFile(R"(["a.com"])");
        open();
        JsonPreferencesStore otherStore(m_prefsPath);
        BlockList other(&otherStore, m_queue.get());
        QAbstractItemModelTester tester(&other,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The first list was opened before these three adds, so the file is now ahead of what it
        // loaded.
        for (const char *site : {"b.com", "c.com", "d.com"}) {
            TaskProbe<bool> added(other.addSite(QString::fromLatin1(site), false));
            QVERIFY(added.wait());
        }

        // Starting from the loaded a.com alone would save two sites and lose b.com, c.com and
        // d.com.
        TaskProbe<bool> added(m_list->addSite(QStringLiteral("e.com"), false));
        QVERIFY(added.wait());
        QCOMPARE(stored(), QByteArray(R"(["a.com","b.com","c.com","d.com","e.com"])"));
        QCOMPARE(shown(), (QStringList{"a.com", "b.com", "c.com", "d.com", "e.com"}));

        other.forgetSite(QStringLiteral("b.com"));
        // The other list has just removed b.com from the file. A save from this list's earlier
        // rows would bring it back.
        m_list->forgetSite(QStringLiteral("d.com"));
        QCOMPARE(stored(), QByteArray(R"(["a.com","c.com","e.com"])"));
    }

    // The file another version of the program could have left behind.
    void foreignElementIsDroppedOnlyAtTheNextSave()
    {
        const QString fixture =
            QStringLiteral(TARNWICK_BLOCKING_FIXTURES) + QStringLiteral("/preferences.json");
        // The test works on a copy because the add below rewrites the file, and the fixture is
        // still needed unchanged for the comparisons. QFile::copy() refuses an existing target;
        // the fresh directory has none.
        QVERIFY(QFile::copy(fixture, m_prefsPath));
        StdoutCapture errors(STDERR_FILENO);
        open();
        const QStringList lines = errors.finish();
        QCOMPARE(shown(), (QStringList{QStringLiteral("keep1.com"), QStringLiteral("keep2.com")}));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(QLatin1String("42")), qPrintable(lines.first()));
        QCOMPARE(keptCopies().size(), 1);
        // Opening only reads: the number is missing from the rows but still in the file until the
        // add saves the list.
        QCOMPARE(readAll(m_prefsPath), readAll(fixture));

        TaskProbe<bool> add(m_list->addSite(QStringLiteral("new.com"), false));
        QVERIFY(add.wait());
        QCOMPARE(stored(), QByteArray(R"(["keep1.com","keep2.com","new.com"])"));
        // After the save the number survives only in the kept copy, which must still match the
        // fixture byte for byte.
        QCOMPARE(readAll(m_dir->filePath(keptCopies().first())), readAll(fixture));
    }

    void failedSaveKeepsTheChangeUntilTheNextOne()
    {
        // A regular file where the preferences directory should be: no one can write there.
        const QString occupied = m_dir->filePath(QStringLiteral("config"));
        QVERIFY(writeAll(occupied, "not a directory\n"));
        // The path now leads through a regular file, so neither the directory nor the preferences
        // file can be created.
        m_prefsPath = occupied + QStringLiteral("/preferences.json");
        open();
        QSignalSpy errorChanged(m_list.get(), &BlockList::errorTextChanged);
        // One warning is announced for each of the two saves that fail, a.com and b.com. An
        // announced warning that does not come fails the test.
        for (int i = 0; i < 2; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^cannot write preferences"));

        TaskProbe<bool> later(m_list->addSite(QStringLiteral("a.com"), false));
        QVERIFY(later.wait());
        QVERIFY(!m_prefs->writeError().isEmpty());
        // The list may put its own words around the store's error, so only containment is checked.
        QVERIFY2(m_list->errorText().contains(m_prefs->writeError()),
                 qPrintable(m_list->errorText()));
        QVERIFY(!errorChanged.isEmpty());
        QCOMPARE(shown(), QStringList{QStringLiteral("a.com")});

        TaskProbe<bool> now(m_list->addSite(QStringLiteral("b.com"), true));
        m_blocker->complete(0, true);
        QVERIFY(now.wait());
        // The hosts run itself succeeded, so this text comes from the save: a good run does not
        // hide that the list is not on disk.
        QVERIFY(!m_list->errorText().isEmpty());
        QCOMPARE(shown(), (QStringList{QStringLiteral("a.com"), QStringLiteral("b.com")}));

        // With the obstacle gone the next save can create the directory. It has to write all three
        // sites, since the first two exist only in memory.
        QVERIFY(QFile::remove(occupied));
        TaskProbe<bool> last(m_list->addSite(QStringLiteral("c.com"), false));
        QVERIFY(last.wait());
        QCOMPARE(m_list->errorText(), QString());
        QCOMPARE(stored(), QByteArray(R"(["a.com","b.com","c.com"])"));
    }
};

// Needs only a core application with its event loop, so the tests run without a display. The moc
// file is included below because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestBlockList)
#include "tst_blocklist.moc"
