// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>

// Proof Key for Code Exchange (S256): the verifier stays with us, only its hash goes to the
// browser, so an app that intercepts the redirect cannot redeem the code.
struct GooglePkce
{
    QByteArray verifier;
    QByteArray challenge;

    static GooglePkce generate();
    // base64url without padding of SHA-256(verifier).
    static QByteArray challengeFor(const QByteArray &verifier);
    // base64url text of `bytes` bytes from the system's CSPRNG.
    static QByteArray randomToken(int bytes);
};
