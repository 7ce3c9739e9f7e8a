#include "RecordingSiteBlocker.h"
#include "blocking/ContentView.h"
#include "blocking/SiteName.h"
#include "storage/JsonPreferencesStore.h"
#include "services/PreferenceKeys.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestContentView : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<JsonPreferencesStore> m_prefs;
    RecordingSiteBlocker m_blocker;

    std::unique_ptr<ContentView> makeView()
    {
        ContentView::Dependencies deps;
        deps.preferences = m_prefs.get();
        deps.siteBlocker = &m_blocker;
        return std::make_unique<ContentView>(deps);
    }
    QStringList stored() const
    {
        return JsonPreferencesStore(m_prefs->filePath())
            .object(PreferenceKeys::blockedWebsites)
            .toStringList();
    }
    // Goals complete can only come from the daily cycle; an answer of true with today's
    // unblock already recorded sets it without running anything.
    void makeGoalsComplete(ContentView &view)
    {
        m_prefs->setObject(DayText::of(QDateTime::currentDateTime()),
                           PreferenceKeys::lastUnblockDate);
        view.applyGoalsStatus(true);
        QVERIFY(view.goalsComplete());
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        m_prefs = std::make_unique<JsonPreferencesStore>(
            m_dir.filePath(QStringLiteral("p%1.json").arg(QRandomGenerator::global()->generate())));
        m_blocker.calls.clear();
    }

    void normalisation_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("site");
        QTest::newRow("leading") << "www.example.com"
                                 << "example.com";
        QTest::newRow("middle joins the parts") << "foowww.bar.com"
                                                << "foobar.com";
        QTest::newRow("every occurrence") << "www.a.www.b"
                                          << "a.b";
        QTest::newRow("no overlap, one pass") << "wwww.x"
                                              << "wx";
        QTest::newRow("upper case kept") << "WWW.Example.com"
                                         << "WWW.Example.com";
        QTest::newRow("blanks kept") << " a b "
                                     << " a b ";
        QTest::newRow("scheme and path kept") << "https://www.x.com/p"
                                              << "https://x.com/p";
        QTest::newRow("only www.") << "www."
                                   << "";
    }
    void normalisation()
    {
        QFETCH(QString, typed);
        QFETCH(QString, site);
        QCOMPARE(SiteName::normalized(typed), site);
    }

    void freshScreenStartsFromStoredList()
    {
        m_prefs->setObject(QStringList{QStringLiteral("a.com"), QStringLiteral("b.com")},
                           PreferenceKeys::blockedWebsites);
        auto view = makeView();
        QCOMPARE(view->blockedWebsites(),
                 (QStringList{QStringLiteral("a.com"), QStringLiteral("b.com")}));
        QCOMPARE(view->websiteToBlock(), QString());
        QCOMPARE(view->goalsComplete(), false);
        QCOMPARE(view->blockedSuccessful(), true);
        QCOMPARE(view->unblockSuccessful(), true);
        QCOMPARE(view->accountLine(), QStringLiteral("No user email available"));
    }

    void storedValueThatIsNotAListOfTextsLoadsEmpty_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("number among texts") << QVariant(QVariantList{QStringLiteral("a.com"), 3});
        QTest::newRow("not an array") << QVariant(QStringLiteral("a.com"));
        QTest::newRow("Boolean") << QVariant(true);
        QTest::newRow("nested array")
            << QVariant(QVariantList{QVariantList{QStringLiteral("a.com")}});
    }
    void storedValueThatIsNotAListOfTextsLoadsEmpty()
    {
        QFETCH(QVariant, value);
        m_prefs->setObject(value, PreferenceKeys::blockedWebsites);
        QCOMPARE(makeView()->blockedWebsites(), QStringList());
        // Nothing is rewritten until the next save.
        QVERIFY(m_prefs->object(PreferenceKeys::blockedWebsites).isValid());
    }

    void addBlocksBothFormsAndListsOnSuccess()
    {
        auto view = makeView();
        QSignalSpy listSpy(view.get(), &ContentView::blockedWebsitesChanged);
        view->setWebsiteToBlock(QStringLiteral("www.example.com"));
        view->addWebsite();
        QCOMPARE(m_blocker.calls.size(), 1);
        QVERIFY(m_blocker.calls[0].block);
        QCOMPARE(m_blocker.calls[0].sites,
                 (QStringList{QStringLiteral("example.com"), QStringLiteral("www.example.com")}));
        QCOMPARE(view->blockedWebsites(), QStringList()); // nothing before the completion

        // The user typed on meanwhile; a success still clears the field.
        view->setWebsiteToBlock(QStringLiteral("next.com"));
        m_blocker.complete(0, true);
        QCOMPARE(view->blockedWebsites(), QStringList{QStringLiteral("example.com")});
        QCOMPARE(stored(), QStringList{QStringLiteral("example.com")});
        QCOMPARE(view->websiteToBlock(), QString());
        QCOMPARE(listSpy.count(), 1);
    }

    void refusedAddChangesNothing()
    {
        m_prefs->setObject(QStringList{QStringLiteral("old.com")}, PreferenceKeys::blockedWebsites);
        auto view = makeView();
        view->setWebsiteToBlock(QStringLiteral("new.com"));
        view->addWebsite();
        m_blocker.complete(0, false);
        QCOMPARE(view->blockedWebsites(), QStringList{QStringLiteral("old.com")});
        QCOMPARE(stored(), QStringList{QStringLiteral("old.com")});
        QCOMPARE(view->websiteToBlock(), QStringLiteral("new.com"));
    }

    void emptySiteDoesNothing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << "";
        QTest::newRow("only www.") << "www.";
        QTest::newRow("www. twice") << "www.www.";
    }
    void emptySiteDoesNothing()
    {
        QFETCH(QString, typed);
        auto view = makeView();
        view->setWebsiteToBlock(typed);
        view->addWebsite();
        QVERIFY(m_blocker.calls.isEmpty());
        QCOMPARE(view->websiteToBlock(), typed);
        QVERIFY(!m_prefs->object(PreferenceKeys::blockedWebsites).isValid());
    }

    void addWhileGoalsCompleteOnlyLists()
    {
        auto view = makeView();
        makeGoalsComplete(*view);
        m_blocker.calls.clear();
        view->setWebsiteToBlock(QStringLiteral("www.later.com"));
        view->addWebsite();
        QVERIFY(m_blocker.calls.isEmpty());
        QCOMPARE(view->blockedWebsites(), QStringList{QStringLiteral("later.com")});
        QCOMPARE(stored(), QStringList{QStringLiteral("later.com")});
        QCOMPARE(view->websiteToBlock(), QString());
    }

    void overlappingAddsEachAppendTheirOwnSite()
    {
        auto view = makeView();
        view->setWebsiteToBlock(QStringLiteral("a.com"));
        view->addWebsite();
        view->setWebsiteToBlock(QStringLiteral("b.com"));
        view->addWebsite();
        m_blocker.complete(1, true);
        m_blocker.complete(0, true);
        QCOMPARE(view->blockedWebsites(),
                 (QStringList{QStringLiteral("b.com"), QStringLiteral("a.com")}));
        QCOMPARE(stored(), (QStringList{QStringLiteral("b.com"), QStringLiteral("a.com")}));
    }

    void unblockRemovesEveryEqualEntry()
    {
        m_prefs->setObject(QStringList{QStringLiteral("a.com"), QStringLiteral("b.com"),
                                       QStringLiteral("a.com"), QStringLiteral("A.com")},
                           PreferenceKeys::blockedWebsites);
        auto view = makeView();
        view->unblockWebsite(QStringLiteral("a.com"));
        QCOMPARE(m_blocker.calls.size(), 1);
        QVERIFY(!m_blocker.calls[0].block);
        QCOMPARE(m_blocker.calls[0].sites,
                 (QStringList{QStringLiteral("a.com"), QStringLiteral("a.com")}));
        QCOMPARE(view->blockedWebsites().size(), 4);
        m_blocker.complete(0, true);
        QCOMPARE(view->blockedWebsites(),
                 (QStringList{QStringLiteral("b.com"), QStringLiteral("A.com")}));
        QCOMPARE(stored(), (QStringList{QStringLiteral("b.com"), QStringLiteral("A.com")}));
    }

    void unblockOfARowWithWwwPassesBothTexts()
    {
        m_prefs->setObject(QStringList{QStringLiteral("www.legacy.com")},
                           PreferenceKeys::blockedWebsites);
        auto view = makeView();
        view->unblockWebsite(QStringLiteral("www.legacy.com"));
        QCOMPARE(m_blocker.calls[0].sites,
                 (QStringList{QStringLiteral("legacy.com"), QStringLiteral("www.legacy.com")}));
        m_blocker.complete(0, true);
        // Only entries equal to the normalised text go.
        QCOMPARE(view->blockedWebsites(), QStringList{QStringLiteral("www.legacy.com")});
    }

    void unblockOfAVanishedEntryStillSaves()
    {
        m_prefs->setObject(QVariantList{QStringLiteral("x.com"), 1},
                           PreferenceKeys::blockedWebsites);
        auto view = makeView();
        view->unblockWebsite(QStringLiteral("gone.com"));
        m_blocker.complete(0, true);
        QCOMPARE(view->blockedWebsites(), QStringList());
        // The unreadable stored value is replaced by the (empty) current list.
        QCOMPARE(m_prefs->object(PreferenceKeys::blockedWebsites).toList(), QVariantList());
    }

    void refusedUnblockChangesNothing()
    {
        m_prefs->setObject(QStringList{QStringLiteral("a.com")}, PreferenceKeys::blockedWebsites);
        auto view = makeView();
        view->unblockWebsite(QStringLiteral("a.com"));
        m_blocker.complete(0, false);
        QCOMPARE(view->blockedWebsites(), QStringList{QStringLiteral("a.com")});
        QCOMPARE(stored(), QStringList{QStringLiteral("a.com")});
    }

    void addCompletingAfterTheScreenWentAwayKeepsTheSiteListed()
    {
        m_prefs->setObject(QStringList{QStringLiteral("a.com")}, PreferenceKeys::blockedWebsites);
        auto view = makeView();
        view->setWebsiteToBlock(QStringLiteral("b.com"));
        view->addWebsite();
        view.reset();
        m_blocker.complete(0, true);
        QCOMPARE(stored(), (QStringList{QStringLiteral("a.com"), QStringLiteral("b.com")}));
        QCOMPARE(makeView()->blockedWebsites(),
                 (QStringList{QStringLiteral("a.com"), QStringLiteral("b.com")}));
    }
};

QTEST_GUILESS_MAIN(TestContentView)
#include "tst_contentview.moc"
