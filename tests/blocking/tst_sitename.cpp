// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "LongHostName.h"
#include "blocking/SiteName.h"

#include <QStandardPaths>
#include <QTest>

// What a typed or pasted text becomes before it is listed and sent to the hosts helper.
class TestSiteName : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void acceptedTextBecomesItsHost_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("host");
        QTest::newRow("plain") << QStringLiteral("example.com") << QStringLiteral("example.com");
        QTest::newRow("blanks around")
            << QStringLiteral("  example.com \t") << QStringLiteral("example.com");
        QTest::newRow("upper case")
            << QStringLiteral("News.Example.COM") << QStringLiteral("news.example.com");
        QTest::newRow("pasted URL")
            << QStringLiteral("https://www.Example.com/watch?v=1") << QStringLiteral("example.com");
        QTest::newRow("URL with port and user")
            << QStringLiteral("http://user@shop.example.com:8443/cart#top")
            << QStringLiteral("shop.example.com");
        QTest::newRow("path without scheme")
            << QStringLiteral("example.com/path/to?x=1") << QStringLiteral("example.com");
        QTest::newRow("port without scheme")
            << QStringLiteral("example.com:8080") << QStringLiteral("example.com");
        QTest::newRow("query without path")
            << QStringLiteral("example.com?q=1") << QStringLiteral("example.com");
        QTest::newRow("www removed")
            << QStringLiteral("www.news.com") << QStringLiteral("news.com");
        QTest::newRow("upper-case www removed")
            << QStringLiteral("WWW.news.com") << QStringLiteral("news.com");
        QTest::newRow("every www removed")
            << QStringLiteral("www.a.www.b.com") << QStringLiteral("a.b.com");
        QTest::newRow("final dot")
            << QStringLiteral("example.com.") << QStringLiteral("example.com");
        QTest::newRow("internationalised")
            << QStringLiteral("bücher.de") << QStringLiteral("xn--bcher-kva.de");
        QTest::newRow("internationalised, upper case, in a URL")
            << QStringLiteral("https://www.BÜCHER.de/") << QStringLiteral("xn--bcher-kva.de");
        QTest::newRow("already punycode")
            << QStringLiteral("xn--bcher-kva.de") << QStringLiteral("xn--bcher-kva.de");
        QTest::newRow("hyphen and digits")
            << QStringLiteral("my-site2.example") << QStringLiteral("my-site2.example");
        QTest::newRow("label of 63") << QString(QString(63, QLatin1Char('a')) + ".com")
                                     << QString(QString(63, QLatin1Char('a')) + ".com");
    }
    void acceptedTextBecomesItsHost()
    {
        QFETCH(QString, typed);
        QFETCH(QString, host);
        const SiteName::Checked checked = SiteName::check(typed);
        QCOMPARE(checked.refusal, QString());
        QCOMPARE(checked.host, host);
        QVERIFY(checked.ok());
    }

    // Nothing to add, and nothing to complain about either.
    void textWithoutAHostGivesNothing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("  \t ");
        QTest::newRow("www only") << QStringLiteral("www.");
        QTest::newRow("www twice") << QStringLiteral(" WWW.www. ");
    }
    void textWithoutAHostGivesNothing()
    {
        QFETCH(QString, typed);
        const SiteName::Checked checked = SiteName::check(typed);
        QCOMPARE(checked.host, QString());
        QCOMPARE(checked.refusal, QString());
        QVERIFY(!checked.ok());
    }

    void refusedTextIsNamedInTheRefusal_data()
    {
        QTest::addColumn<QString>("typed");
        // How the refusal quotes the text: control characters escaped.
        QTest::addColumn<QString>("shown");
        QTest::newRow("space inside")
            << QStringLiteral("not a site") << QStringLiteral("not a site");
        QTest::newRow("line break")
            << QStringLiteral("a.com\nb.com") << QStringLiteral("a.com\\nb.com");
        QTest::newRow("tab") << QStringLiteral("a.com\tb.com") << QStringLiteral("a.com\\tb.com");
        QTest::newRow("NUL") << QString(QStringLiteral("evil.com") + QChar(0) + "x.com")
                             << QStringLiteral("evil.com\\0x.com");
        QTest::newRow("localhost") << QStringLiteral("localhost") << QStringLiteral("localhost");
        QTest::newRow("localhost label")
            << QStringLiteral("localhost.localdomain") << QStringLiteral("localhost.localdomain");
        QTest::newRow("IPv4 address") << QStringLiteral("1.2.3.4") << QStringLiteral("1.2.3.4");
        QTest::newRow("IPv4 address in a URL")
            << QStringLiteral("http://1.2.3.4/admin") << QStringLiteral("1.2.3.4");
        QTest::newRow("underscore")
            << QStringLiteral("my_site.com") << QStringLiteral("my_site.com");
        QTest::newRow("no dot") << QStringLiteral("intranet") << QStringLiteral("intranet");
        QTest::newRow("empty label") << QStringLiteral("a..com") << QStringLiteral("a..com");
        QTest::newRow("hyphen at a label's end")
            << QStringLiteral("bad-.com") << QStringLiteral("bad-.com");
        QTest::newRow("shell text")
            << QStringLiteral("$(reboot).com") << QStringLiteral("$(reboot).com");
        const QString longLabel = QString(64, QLatin1Char('a')) + QStringLiteral(".com");
        QTest::newRow("label over 63") << longLabel << longLabel;
        QString longName;
        while (longName.size() <= 253)
            longName += QStringLiteral("abcdefghi.");
        longName += QStringLiteral("com");
        QTest::newRow("name over 253") << longName << longName;
    }
    void refusedTextIsNamedInTheRefusal()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        const SiteName::Checked checked = SiteName::check(typed);
        QVERIFY(!checked.ok());
        QCOMPARE(checked.host, QString());
        QVERIFY(!checked.refusal.isEmpty());
        QVERIFY2(checked.refusal.contains(shown), qPrintable(checked.refusal));
        // The reason alone, for a line beside the entry in the list.
        QVERIFY(!checked.reason.isEmpty());
        QVERIFY2(checked.refusal.contains(checked.reason), qPrintable(checked.reason));
        // One line under the entry field, whatever was pasted.
        QVERIFY2(!checked.refusal.contains(QLatin1Char('\n')) &&
                     !checked.refusal.contains(QChar(0)),
                 qPrintable(checked.refusal));
    }

    // A name that is already listed, or its second hosts line: "www." is part of it.
    void hostFormKeepsWww_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("host");
        QTest::newRow("www form") << QStringLiteral("www.news.com")
                                  << QStringLiteral("www.news.com");
        QTest::newRow("upper case")
            << QStringLiteral("WWW.News.com") << QStringLiteral("www.news.com");
        QTest::newRow("listed before checks: a URL")
            << QStringLiteral("https://www.news.com/today") << QStringLiteral("www.news.com");
        QTest::newRow("internationalised")
            << QStringLiteral("www.bücher.de") << QStringLiteral("www.xn--bcher-kva.de");
        QTest::newRow("plain") << QStringLiteral("news.com") << QStringLiteral("news.com");
    }
    void hostFormKeepsWww()
    {
        QFETCH(QString, entry);
        QFETCH(QString, host);
        const SiteName::Checked checked = SiteName::hostForm(entry);
        QCOMPARE(checked.refusal, QString());
        QCOMPARE(checked.host, host);
    }

    // The hosts lines of a listed site: a "www." form over 253 characters would make the
    // helper refuse the whole run, so it is not one of them.
    void bothFormsKeepOnlyHostNames_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("hostName");
        QTest::addColumn<QStringList>("forms");
        QTest::newRow("plain") << QStringLiteral("news.com") << true
                               << QStringList{QStringLiteral("news.com"),
                                              QStringLiteral("www.news.com")};
        QTest::newRow("listed before checks: upper case")
            << QStringLiteral("News.com") << true
            << QStringList{QStringLiteral("News.com"), QStringLiteral("www.news.com")};
        QTest::newRow("249 characters: www form of 253")
            << longHostName(249) << true
            << QStringList{longHostName(249), QStringLiteral("www.") + longHostName(249)};
        QTest::newRow("250 characters")
            << longHostName(250) << true << QStringList{longHostName(250)};
        QTest::newRow("253 characters")
            << longHostName(253) << true << QStringList{longHostName(253)};
        // Kept for the run to leave out and report.
        QTest::newRow("not a host name")
            << QStringLiteral("ht!tp") << false << QStringList{QStringLiteral("ht!tp")};
    }
    void bothFormsKeepOnlyHostNames()
    {
        QFETCH(QString, entry);
        QFETCH(bool, hostName);
        QFETCH(QStringList, forms);
        QCOMPARE(SiteName::hostForm(entry).ok(), hostName);
        QCOMPARE(SiteName::bothForms(entry), forms);
    }

    void hostFormRefusesWhatTheHelperWould()
    {
        QVERIFY(!SiteName::hostForm(QStringLiteral("two words.com")).ok());
        QVERIFY(!SiteName::hostForm(QStringLiteral("localhost")).ok());
        QVERIFY(!SiteName::hostForm(QStringLiteral("10.0.0.1")).ok());
    }
};

QTEST_GUILESS_MAIN(TestSiteName)
#include "tst_sitename.moc"
