// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "GooglePkce.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <vector>

namespace {

// Makes the random verifier for one sign-in and the challenge hashed from it, both as unpadded
// base64url text that can stand in a URL without escaping.
constexpr auto base64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// 48 bytes give a 64-character verifier, inside the 43 to 128 that PKCE allows.
constexpr int verifierBytes = 48;

} // namespace

GooglePkce GooglePkce::generate()
{
    GooglePkce pkce;
    pkce.verifier = randomToken(verifierBytes);
    pkce.challenge = challengeFor(pkce.verifier);
    return pkce;
}

QByteArray GooglePkce::challengeFor(const QByteArray &verifier)
{
    return QCryptographicHash::hash(verifier, QCryptographicHash::Sha256).toBase64(base64Url);
}

QByteArray GooglePkce::randomToken(int bytes)
{
    // Rounded up because fillRange fills whole 32-bit words: 5 bytes take 2 words, and only the
    // first 5 of their 8 bytes are encoded.
    std::vector<quint32> words((bytes + 3) / 4);
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    return QByteArray(reinterpret_cast<const char *>(words.data()), bytes).toBase64(base64Url);
}
