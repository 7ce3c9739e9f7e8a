// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "LongHostName.h"
#include "blocking/SiteName.h"

#include <QStandardPaths>
#include <QTest>

#include <algorithm>

// What a typed or pasted text becomes before it is listed and sent to the hosts helper.
class TestSiteName : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once, ahead of the other tests. Test mode moves the standard settings and
    // data locations to separate test directories, so a path resolved through QStandardPaths
    // during the run does not lead to the user's own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Qt Test finds these rows by the "_data" suffix and runs acceptedTextBecomesItsHost() once
    // for each, so the two functions have to be renamed together.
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
        // User, port, path and fragment all go, but "shop." stays, since "www" is the one leading
        // label that is removed.
        QTest::newRow("URL with port and user")
            << QStringLiteral("http://user@shop.example.com:8443/cart#top")
            << QStringLiteral("shop.example.com");
        QTest::newRow("path without scheme")
            << QStringLiteral("example.com/path/to?x=1") << QStringLiteral("example.com");
        // URL syntax allows dots in a scheme, so a general parser can take "example.com" for the
        // scheme and "8080" for the path. The text has to be read as host and port instead.
        QTest::newRow("port without scheme")
            << QStringLiteral("example.com:8080") << QStringLiteral("example.com");
        // The host ends at the question mark even though no slash comes before it.
        QTest::newRow("query without path")
            << QStringLiteral("example.com?q=1") << QStringLiteral("example.com");
        QTest::newRow("www removed")
            << QStringLiteral("www.news.com") << QStringLiteral("news.com");
        QTest::newRow("upper-case www removed")
            << QStringLiteral("WWW.news.com") << QStringLiteral("news.com");
        QTest::newRow("repeated leading www removed")
            << QStringLiteral("www.www.b.com") << QStringLiteral("b.com");
        QTest::newRow("www inside a label stays")
            << QStringLiteral("mywww.site.org") << QStringLiteral("mywww.site.org");
        QTest::newRow("www label inside the name stays")
            << QStringLiteral("news.www.example.com") << QStringLiteral("news.www.example.com");
        // The removal stops at "a", the first label that is not "www"; the later "www" is part of
        // the site's own name.
        QTest::newRow("only the leading www goes")
            << QStringLiteral("www.a.www.b.com") << QStringLiteral("a.www.b.com");
        QTest::newRow("www as the end of a label stays")
            << QStringLiteral("https://awww.b.com/") << QStringLiteral("awww.b.com");
        // A final dot marks a fully qualified DNS name and names the same host, so both spellings
        // must give one entry.
        QTest::newRow("final dot")
            << QStringLiteral("example.com.") << QStringLiteral("example.com");
        QTest::newRow("internationalised")
            << QStringLiteral("bücher.de") << QStringLiteral("xn--bcher-kva.de");
        QTest::newRow("internationalised, upper case, in a URL")
            << QStringLiteral("https://www.BÜCHER.de/") << QStringLiteral("xn--bcher-kva.de");
        // A name already in its ASCII form comes back unchanged, so a host that was converted once
        // can be checked again without being encoded twice.
        QTest::newRow("already punycode")
            << QStringLiteral("xn--bcher-kva.de") << QStringLiteral("xn--bcher-kva.de");
        QTest::newRow("hyphen and digits")
            << QStringLiteral("my-site2.example") << QStringLiteral("my-site2.example");
        // DNS allows at most 63 characters in a label, so this is the longest one accepted. The
        // row "label over 63" further down tries 64.
        QTest::newRow("label of 63") << QString(QString(63, QLatin1Char('a')) + ".com")
                                     << QString(QString(63, QLatin1Char('a')) + ".com");
        // Browsers do not check hyphens in a label's third and fourth places; video hosts
        // are named so.
        QTest::newRow("hyphens in the third and fourth places")
            << QStringLiteral("r3---sn-4g5e6nz7.googlevideo.com")
            << QStringLiteral("r3---sn-4g5e6nz7.googlevideo.com");
    }
    // Acceptance has three signs that must agree: no refusal, the expected host, and ok() being
    // true.
    void acceptedTextBecomesItsHost()
    {
        QFETCH(QString, typed);
        QFETCH(QString, host);
        const SiteName::Checked checked = SiteName::check(typed);
        // Compared first because QCOMPARE leaves the function on a failure: if a row is refused by
        // mistake, the log then shows the reason and not just an empty host.
        QCOMPARE(checked.refusal, QString());
        QCOMPARE(checked.host, host);
        QVERIFY(checked.ok());
    }

    // The ASCII form browsers look up: UTS 46 non-transitional processing. Each expected
    // label was worked out apart from Qt, as "xn--" and the punycode of the mapped label
    // (Python's str.encode("punycode"); its IDNA 2003 codec would map ß to "ss").
    void internationalNameIsTheOneBrowsersLookUp_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("host");
        // Transitional processing would turn ß into "ss" and give fass.de, which is a different
        // host from xn--fa-hia.de.
        QTest::newRow("sharp s stays")
            << QStringLiteral("faß.de") << QStringLiteral("xn--fa-hia.de");
        // Lowered to ß before the conversion, as UTS 46 maps it since Unicode 15.1; Qt 6.4's
        // own older table would give fass.de.
        QTest::newRow("capital sharp s")
            << QStringLiteral("FA\u1E9E.de") << QStringLiteral("xn--fa-hia.de");
        QTest::newRow("sharp s in a URL")
            << QStringLiteral("https://www.faß.de/a") << QStringLiteral("xn--fa-hia.de");
        // The ς typed here is kept and gives xn--nxasmm1c.com. The capital spelling in the next
        // row ends in σ and gives xn--nxasmq6b.com, so the two are separate hosts.
        QTest::newRow("final sigma stays")
            << QStringLiteral("βόλος.com") << QStringLiteral("xn--nxasmm1c.com");
        // A capital sigma is lowered to σ wherever it stands; only a typed ς stays one.
        QTest::newRow("capital final sigma")
            << QStringLiteral("ΒΌΛΟΣ.com") << QStringLiteral("xn--nxasmq6b.com");
        // U+200C is accepted here because the letter before it (U+0647) can join onwards and the
        // letter after it (U+0627) can join backwards. It has to survive into the encoded name,
        // not be dropped.
        QTest::newRow("non-joiner between joining letters (Persian)")
            << QStringLiteral("\u0646\u0627\u0645\u0647\u200C\u0627\u06CC.com")
            << QStringLiteral("xn--mgba3gch31f060k.com");
        // A virama (U+094D) directly before the non-joiner is enough to allow it, whatever the
        // letters around it do.
        QTest::newRow("non-joiner after a virama (Devanagari)")
            << QStringLiteral("\u0915\u094D\u200C\u0937.com")
            << QStringLiteral("xn--11b2ezcs70k.com");
        // The same letters as in the row above, with U+200D in place of U+200C. The results differ
        // in one character (70k preceded by "w" instead of "s"), which shows that the joiner
        // itself is encoded.
        QTest::newRow("joiner after a virama (Devanagari)")
            << QStringLiteral("\u0915\u094D\u200D\u0937.com")
            << QStringLiteral("xn--11b2ezcw70k.com");
        // Each label on its own: a Cyrillic "а" in a Latin name makes it another host,
        // converted like any other; so is a Cyrillic top-level domain.
        // Left out of IDNA 2008 but valid under UTS 46, which browsers follow.
        QTest::newRow("a symbol") << QStringLiteral("\u2603.net") << QStringLiteral("xn--n3h.net");
        QTest::newRow("a symbol beside letters")
            << QStringLiteral("i\u2764.ws") << QStringLiteral("xn--i-7iq.ws");
        QTest::newRow("mixed scripts in a label")
            << QStringLiteral("p\u0430ypal.com") << QStringLiteral("xn--pypal-4ve.com");
        // Conversion works label by label: the Latin "paypal" stays as it is and only the Cyrillic
        // "рф" becomes xn--p1ai.
        QTest::newRow("scripts differ by label")
            << QStringLiteral("paypal.рф") << QStringLiteral("paypal.xn--p1ai");
        // U+3002 counts as a dot and has to be mapped before the name is split. Otherwise the
        // whole text would be a single label without a dot. The next two rows do the same with
        // U+FF0E and U+FF61.
        QTest::newRow("ideographic full stop")
            << QStringLiteral("例え。テスト") << QStringLiteral("xn--r8jz45g.xn--zckzah");
        QTest::newRow("full-width full stop")
            << QStringLiteral("例え．テスト") << QStringLiteral("xn--r8jz45g.xn--zckzah");
        QTest::newRow("half-width ideographic full stop")
            << QStringLiteral("例え｡テスト") << QStringLiteral("xn--r8jz45g.xn--zckzah");
        // The leading "www" and the final dot can be recognised only once the ideographic stops
        // count as dots, so this row also fixes the order of those steps.
        QTest::newRow("www and a final dot, ideographic")
            << QStringLiteral("www。例え。テスト。") << QStringLiteral("xn--r8jz45g.xn--zckzah");
        // Full-width letters map to plain ASCII ones, so the result needs no "xn--" at all.
        QTest::newRow("full-width letters")
            << QStringLiteral("ｅｘａｍｐｌｅ.com") << QStringLiteral("example.com");
    }
    void internationalNameIsTheOneBrowsersLookUp()
    {
        QFETCH(QString, typed);
        QFETCH(QString, host);
        const SiteName::Checked checked = SiteName::check(typed);
        QCOMPARE(checked.refusal, QString());
        QCOMPARE(checked.host, host);
    }

    // Browsers refuse these names (CheckJoiners), so no host of theirs could be blocked.
    void misplacedJoinerIsRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("non-joiner between Latin letters") << QStringLiteral("a\u200Cb.com");
        QTest::newRow("joiner between Latin letters") << QStringLiteral("a\u200Db.com");
        // U+093F is a vowel sign, not the virama U+094D, so it does not permit a non-joiner after
        // it.
        QTest::newRow("non-joiner after a vowel sign (Devanagari)")
            << QStringLiteral("\u0928\u093F\u200C\u0915.com");
        // U+0627 joins only to the letter before it. Nothing would connect it to U+0628, so the
        // non-joiner has no join to prevent. In the accepted Persian row the letter before the
        // non-joiner does join onwards.
        QTest::newRow("non-joiner before a letter joining on one side only (Persian)")
            << QStringLiteral("\u0627\u200C\u0628.com");
        QTest::newRow("non-joiner at a label's start") << QStringLiteral("\u200C\u0628\u0628.com");
        // The joiner must still be found after the user, port and path have been taken off.
        QTest::newRow("in a pasted URL") << QStringLiteral("https://user@a\u200Cb.com:8080/x");
    }
    void misplacedJoinerIsRefused()
    {
        QFETCH(QString, typed);
        // check() and hostForm() must refuse alike, so that a name turned down in the entry field
        // does not pass as a listed entry.
        for (const SiteName::Checked &checked :
             {SiteName::check(typed), SiteName::hostForm(typed)}) {
            QVERIFY(!checked.ok());
            QCOMPARE(checked.host, QString());
            // The reason has no closing full stop; the refusal adds it after " cannot be blocked:
            // ".
            QCOMPARE(checked.reason, QStringLiteral("a zero-width joiner or non-joiner stands "
                                                    "where browsers do not accept one"));
            QVERIFY2(checked.refusal.endsWith(QStringLiteral(" cannot be blocked: ") +
                                              checked.reason + QLatin1Char('.')),
                     qPrintable(checked.refusal));
        }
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
        // An empty refusal alone does not mean that a host was found. This third outcome leaves
        // both strings empty, and ok() is what sets it apart from success.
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
        // The text after the NUL has to appear as well, so the quoted name must not end at
        // "evil.com" as it would in a C string.
        QTest::newRow("NUL") << QString(QStringLiteral("evil.com") + QChar(0) + "x.com")
                             << QStringLiteral("evil.com\\0x.com");
        QTest::newRow("localhost") << QStringLiteral("localhost") << QStringLiteral("localhost");
        // This name contains a dot, so the rule that turns down "intranet" does not cover it.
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
        QTest::newRow("empty label in a pasted URL")
            << QStringLiteral("https://a..com/") << QStringLiteral("a..com");
        // Arabic-Indic digits in a Latin label break the bidi rule: no browser looks it up.
        QTest::newRow("digits of another script in a label")
            << QStringLiteral("ab\u0660\u0661.com") << QStringLiteral("ab\u0660\u0661.com");
        // One character over the label limit, while the whole name, at 68 characters, is well
        // within 253.
        const QString longLabel = QString(64, QLatin1Char('a')) + QStringLiteral(".com");
        QTest::newRow("label over 63") << longLabel << longLabel;
        QString longName;
        // Each round adds ten characters: 25 rounds give 250, which is still not over 253, so a
        // 26th makes 260, and "com" brings the name to 263. The labels have only nine characters,
        // so the total length is the one limit broken.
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
        // The text must merely occur somewhere in the refusal; the words and quote marks around it
        // are left free.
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

    // A listed internationalised name reads in Unicode, under any top-level domain; what
    // is not one reads as it is stored.
    void displayFormIsUnicode_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("shown");
        QTest::newRow("German") << "xn--bcher-kva.de" << QStringLiteral("bücher.de");
        QTest::newRow("under .com") << "xn--nxasmm1c.com" << QStringLiteral("βόλος.com");
        QTest::newRow("sharp s") << "xn--fa-hia.de" << QStringLiteral("faß.de");
        QTest::newRow("one label of several")
            << "news.xn--bcher-kva.de" << QStringLiteral("news.bücher.de");
        QTest::newRow("ASCII") << "news.example"
                               << "news.example";
        // Nothing follows the "xn--", so there is nothing to decode and the entry is shown as
        // stored.
        QTest::newRow("not valid punycode") << "xn--.example"
                                            << "xn--.example";
        QTest::newRow("no host name") << "ht!tp"
                                      << "ht!tp";
    }
    void displayFormIsUnicode()
    {
        QFETCH(QString, entry);
        QFETCH(QString, shown);
        QCOMPARE(SiteName::displayForm(entry), shown);
        // The form shown is the same site: typed again, it is the stored one.
        if (SiteName::check(entry).ok())
            QCOMPARE(SiteName::check(shown).host, entry);
    }

    // One order everywhere: by the name as shown, ignoring case, whatever the locale.
    void displayOrderIsByTheShownName()
    {
        QStringList sites{QStringLiteral("zeta.example"), QStringLiteral("xn--bcher-kva.de"),
                          QStringLiteral("Beta.example"), QStringLiteral("alpha.example"),
                          QStringLiteral("beta.example")};
        // std::sort does not keep the input order of equal elements. "Beta.example" and
        // "beta.example" differ only in case, so the comparison has to settle their order itself
        // for the result to be the same each time.
        std::sort(sites.begin(), sites.end(), SiteName::displayOrderLess);
        QCOMPARE(sites,
                 (QStringList{QStringLiteral("alpha.example"), QStringLiteral("Beta.example"),
                              QStringLiteral("beta.example"), QStringLiteral("xn--bcher-kva.de"),
                              QStringLiteral("zeta.example")}));
    }

    void hostFormRefusesWhatTheHelperWould()
    {
        QVERIFY(!SiteName::hostForm(QStringLiteral("two words.com")).ok());
        QVERIFY(!SiteName::hostForm(QStringLiteral("localhost")).ok());
        // Digits and dots alone would satisfy a check of the allowed characters, so an address
        // needs a rule of its own.
        QVERIFY(!SiteName::hostForm(QStringLiteral("10.0.0.1")).ok());
    }
};

// The tests need an event loop at most and no display, so this main() creates a QCoreApplication.
// The .moc file is included below because the Q_OBJECT class is defined in this source file, and
// its name has to follow the file's name.
QTEST_GUILESS_MAIN(TestSiteName)
#include "tst_sitename.moc"
