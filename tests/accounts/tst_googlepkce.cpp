// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "accounts/GooglePkce.h"

#include <QRegularExpression>
#include <QTest>

// Checks the PKCE helper's pure hash against a fixed published vector, then its random output by
// shape, by consistency and by two draws differing, since random values cannot be compared with
// constants.
class TestGooglePkce : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void challengeMatchesTheRfcExample()
    {
        // RFC 7636, appendix B.
        QCOMPARE(GooglePkce::challengeFor("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
                 QByteArray("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    }

    void generatedVerifierIsWellFormedAndFresh()
    {
        // RFC 7636 allows a verifier only these characters and 43 to 128 of them.
        static const QRegularExpression unreserved(QStringLiteral("^[A-Za-z0-9._~-]{43,128}$"));
        const GooglePkce first = GooglePkce::generate();
        const GooglePkce second = GooglePkce::generate();
        QVERIFY2(unreserved.match(QString::fromLatin1(first.verifier)).hasMatch(), first.verifier);
        // The pair must belong together: the server hashes the verifier it receives later and
        // compares that with the challenge sent first.
        QCOMPARE(first.challenge, GooglePkce::challengeFor(first.verifier));
        QVERIFY(first.verifier != second.verifier);
    }

    void randomTokenHasTheRequestedStrength()
    {
        // 24 random bytes are 32 base64url characters, without padding.
        const QByteArray token = GooglePkce::randomToken(24);
        // 24 bytes are 192 bits, and at 6 bits a character that makes 32.
        QCOMPARE(token.size(), 32);
        QVERIFY(!token.contains('=') && !token.contains('+') && !token.contains('/'));
        // A constant token would pass the checks above, so a second draw must differ.
        QVERIFY(token != GooglePkce::randomToken(24));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestGooglePkce)
#include "tst_googlepkce.moc"
