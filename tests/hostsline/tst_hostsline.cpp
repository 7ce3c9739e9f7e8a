// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HostsLine.h"

#include <QTest>

namespace {

// The length is passed explicitly because a view into a line has no terminating zero of its own.
// An empty view may give a null QString, which still compares equal to an empty one, so the rows
// can expect either.
QString text(std::string_view view)
{
    return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

// Order and repeats are kept, so a comparison also catches names that are swapped or given twice.
QStringList texts(const std::vector<std::string_view> &views)
{
    QStringList list;
    for (const std::string_view view : views)
        list.append(text(view));
    return list;
}

} // namespace

// A hosts line as the resolver splits it, and the one form of the lines that block a name.
class TestHostsLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fieldsAreSplitAsTheResolverDoes_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("names");
        // Kept apart from the text, because "#" with nothing after it and no "#" at all both leave
        // the comment empty.
        QTest::addColumn<bool>("hasComment");
        QTest::addColumn<QString>("comment");
        // The line break belongs to no field; the last name must end before it.
        QTest::newRow("one name") << QByteArray("127.0.0.1 localhost\n")
                                  << QStringLiteral("127.0.0.1") << QStringList{"localhost"}
                                  << false << QString();
        // A run of blanks is one separator: two spaces between names must not yield an empty name.
        QTest::newRow("names apart by runs of spaces")
            << QByteArray("::1     localhost ip6-localhost  ip6-loopback") << QStringLiteral("::1")
            << QStringList{"localhost", "ip6-localhost", "ip6-loopback"} << false << QString();
        // The comment starts right after '#', so its leading space is kept, while the line break
        // is left out.
        QTest::newRow("tabs and a comment")
            << QByteArray("127.0.1.1\tdesk\tdesk.lan\t# this machine\n")
            << QStringLiteral("127.0.1.1") << QStringList{"desk", "desk.lan"} << true
            << QStringLiteral(" this machine");
        // The carriage return counts as a blank; otherwise the name would be "a.com\r" and match
        // nothing.
        QTest::newRow("leading blanks and CRLF")
            << QByteArray("  0.0.0.0 a.com\r\n") << QStringLiteral("0.0.0.0")
            << QStringList{"a.com"} << false << QString();
        QTest::newRow("vertical tab and form feed are blanks")
            << QByteArray("\v0.0.0.0\fa.com\vb.com") << QStringLiteral("0.0.0.0")
            << QStringList{"a.com", "b.com"} << false << QString();
        // '#' needs no blank before it: the name stops at a.com, and everything behind, blanks
        // included, is comment.
        QTest::newRow("a comment inside a name ends it")
            << QByteArray("0.0.0.0 a.com#b.com c.com") << QStringLiteral("0.0.0.0")
            << QStringList{"a.com"} << true << QStringLiteral("b.com c.com");
        // Nothing stands before '#', so there is no address and no name, and the former entry
        // survives as comment text.
        QTest::newRow("a commented-out line")
            << QByteArray("#0.0.0.0 a.com\n") << QString() << QStringList() << true
            << QStringLiteral("0.0.0.0 a.com");
        QTest::newRow("an empty comment")
            << QByteArray("0.0.0.0 a.com #\n") << QStringLiteral("0.0.0.0") << QStringList{"a.com"}
            << true << QString();
        // A line with an address but no names still reports the address, with an empty list of
        // names.
        QTest::newRow("an address alone") << QByteArray("0.0.0.0\n") << QStringLiteral("0.0.0.0")
                                          << QStringList() << false << QString();
        // Blanks alone must not produce an empty first field that passes for an address.
        QTest::newRow("blanks only")
            << QByteArray(" \t\r\n") << QString() << QStringList() << false << QString();
        QTest::newRow("empty") << QByteArray() << QString() << QStringList() << false << QString();
    }
    void fieldsAreSplitAsTheResolverDoes()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, address);
        QFETCH(QStringList, names);
        QFETCH(bool, hasComment);
        QFETCH(QString, comment);
        // The names come back as views, so line has to stay alive and unchanged until the
        // comparisons below are done.
        const HostsLine::Fields fields =
            HostsLine::fields(std::string_view(line.constData(), std::size_t(line.size())));
        QCOMPARE(text(fields.address), address);
        QCOMPARE(texts(fields.names), names);
        QCOMPARE(fields.hasComment, hasComment);
        QCOMPARE(text(fields.comment), comment);
    }

    // Every line written is found again, whatever break the file uses, the last one without
    // a break too; its neighbours stay apart and whole.
    void writtenLinesAreFoundAgain_data()
    {
        QTest::addColumn<QByteArray>("lineBreak");
        QTest::newRow("LF") << QByteArray("\n");
        QTest::newRow("CRLF") << QByteArray("\r\n");
    }
    void writtenLinesAreFoundAgain()
    {
        QFETCH(QByteArray, lineBreak);
        const std::string brk = lineBreak.toStdString();
        std::string content = "127.0.0.1 localhost" + brk;
        // appendBlockLine writes the address and the name but no break, so the break is added here
        // between the lines and left off after the last one.
        HostsLine::appendBlockLine(content, "a.com");
        content += brk;
        HostsLine::appendBlockLine(content, "xn--bcher-kva.de");
        content += brk;
        HostsLine::appendBlockLine(content, "News.Example");
        QStringList lines;
        QStringList blocked;
        // Each line arrives with its own break still attached, and blockedName must cope with LF,
        // CRLF and none at all.
        HostsLine::forEachLine(content, [&](std::string_view line) {
            lines.append(text(line));
            blocked.append(text(HostsLine::blockedName(line)));
        });
        const QString b = QString::fromLatin1(lineBreak);
        QCOMPARE(lines, (QStringList{"127.0.0.1 localhost" + b, "0.0.0.0 a.com" + b,
                                     "0.0.0.0 xn--bcher-kva.de" + b, "0.0.0.0 News.Example"}));
        // The localhost line blocks nothing and gives an empty name. News.Example keeps its
        // capitals: case is ignored when names are compared, not when they are written.
        QCOMPARE(blocked, (QStringList{QString(), "a.com", "xn--bcher-kva.de", "News.Example"}));
    }

    // Host names compare as the resolver compares them: ASCII letters without case, every
    // other byte as it is.
    void namesCompareWithoutASCIICase_data()
    {
        QTest::addColumn<QByteArray>("left");
        QTest::addColumn<QByteArray>("right");
        QTest::addColumn<bool>("same");
        QTest::newRow("equal") << QByteArray("a.com") << QByteArray("a.com") << true;
        QTest::newRow("other case")
            << QByteArray("News.EXAMPLE") << QByteArray("news.example") << true;
        // The shorter name matches as far as it goes, so the lengths have to be compared as well.
        QTest::newRow("a prefix") << QByteArray("a.com") << QByteArray("a.co") << false;
        // Letters lowered by setting one bit would make these pairs equal.
        QTest::newRow("@ and `") << QByteArray("a@.com") << QByteArray("a`.com") << false;
        // '[' is 0x5B and '{' is 0x7B, as far apart (0x20) as 'A' and 'a'. '@' stands just before
        // 'A' and '[' just after 'Z', so the two rows guard both ends of the letter range.
        QTest::newRow("[ and {") << QByteArray("a[.com") << QByteArray("a{.com") << false;
        // These three bytes are U+212A, whose Unicode lower case is a plain k; folding by Unicode
        // rules would make the names equal.
        QTest::newRow("a Kelvin sign")
            << QByteArray("\xE2\x84\xAA.com") << QByteArray("k.com") << false;
        // The second bytes, 0x9C and 0xBC, also differ by 0x20 alone, but they are not ASCII
        // letters and must stay distinct.
        QTest::newRow("upper-case non-ASCII bytes")
            << QByteArray("\xC3\x9C.de") << QByteArray("\xC3\xBC.de") << false;
    }
    void namesCompareWithoutASCIICase()
    {
        QFETCH(QByteArray, left);
        QFETCH(QByteArray, right);
        QFETCH(bool, same);
        const std::string_view l(left.constData(), std::size_t(left.size()));
        const std::string_view r(right.constData(), std::size_t(right.size()));
        // Asked both ways round, because the answer may not depend on which name comes first.
        QCOMPARE(HostsLine::sameName(l, r), same);
        QCOMPARE(HostsLine::sameName(r, l), same);
    }
};

QTEST_GUILESS_MAIN(TestHostsLine)
#include "tst_hostsline.moc"
