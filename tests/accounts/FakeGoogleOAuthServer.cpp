// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FakeGoogleOAuthServer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHostAddress>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>

namespace {

// Plays an OAuth authorization and token server on the loopback interface, with just enough HTTP
// to answer one request per connection. Bytes gather in m_buffers until a request is whole;
// readRequest() then routes it to authorize() or token() and sends the Response it gets back. The
// two share m_codes: authorize() stores a Grant under a new code, and token() takes it out and
// checks the exchange against it before tokens() builds the answer. Fields such as denyConsent and
// tokenExchangeError steer the outcome, while counters, last requests and refusals record it.
constexpr auto base64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// 24 bytes give 32 characters, all from the URL-safe alphabet, so the text needs no escaping in a
// query.
QString randomText(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char &c : raw)
        c = char(QRandomGenerator::global()->bounded(256));
    return QString::fromLatin1(raw.toBase64(base64Url));
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// application/x-www-form-urlencoded: '+' is a space there, unlike in QUrlQuery.
QUrlQuery formQuery(QByteArray body)
{
    // This has to happen before decoding: a real plus arrives as %2B and is left alone, so
    // `a+b%2Bc` reads as `a b+c`.
    body.replace('+', "%20");
    return QUrlQuery(QString::fromLatin1(body));
}

// A missing name gives an empty string, so the checks below treat absent and empty parameters
// alike.
QString value(const QUrlQuery &query, const QString &name)
{
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

} // namespace

FakeGoogleOAuthServer::FakeGoogleOAuthServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeGoogleOAuthServer::acceptConnections);
}

bool FakeGoogleOAuthServer::listen()
{
    // Port 0 lets the system pick a free one, so servers running side by side do not collide.
    return m_server.listen(QHostAddress(QHostAddress::LocalHost), 0);
}

// Meaningful only after listen() has succeeded, since the port is not known before.
QUrl FakeGoogleOAuthServer::authorizationEndpoint() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/o/oauth2/v2/auth").arg(m_server.serverPort()));
}

QUrl FakeGoogleOAuthServer::tokenEndpoint() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/token").arg(m_server.serverPort()));
}

// The endpoints are copied with the port of this moment, so listen() has to come first.
GoogleOAuthSettings FakeGoogleOAuthServer::settings() const
{
    return GoogleOAuthSettings{clientId, clientSecret, authorizationEndpoint(), tokenEndpoint()};
}

// Earlier tokens stay valid: each new one joins the set until revokeRefreshTokens() empties it.
QString FakeGoogleOAuthServer::issueRefreshToken()
{
    const QString token = QStringLiteral("1//stand-in-") + randomText(24);
    m_refreshTokens.insert(token);
    return token;
}

void FakeGoogleOAuthServer::revokeRefreshTokens()
{
    m_refreshTokens.clear();
}

// The token from makeIdToken() ends in a dot, so it splits into three parts with the last one
// empty. The signature part is not looked at, and malformed input gives an empty object.
QJsonObject FakeGoogleOAuthServer::idTokenPayload(const QString &idToken)
{
    const QStringList parts = idToken.split(u'.');
    if (parts.size() != 3)
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(
        parts.at(1).toLatin1(), base64Url | QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? QJsonDocument::fromJson(*decoded).object() : QJsonObject{};
}

void FakeGoogleOAuthServer::acceptConnections()
{
    // One newConnection signal can stand for several waiting sockets, so the queue is drained
    // until it returns null.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // By now the socket is only a key for the lookup; it must not be dereferenced here.
        connect(socket, &QObject::destroyed, this, [this, socket] { m_buffers.remove(socket); });
    }
}

// Runs for each arriving piece, as TCP may split a request anywhere, and returns early until the
// headers and the announced body are complete.
void FakeGoogleOAuthServer::readRequest(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer.append(socket->readAll());
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    // Splitting at the line feed leaves a carriage return on each line, which the trimmed() calls
    // below remove.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    // Stays 0 without a Content-Length header, so a GET is complete at its blank line.
    qsizetype contentLength = 0;
    for (const QByteArray &line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            contentLength = line.mid(colon + 1).trimmed().toLongLong();
    }
    // The 4 is the blank line's own length: with headers ending at 100 and a body of 20, 124 bytes
    // are needed.
    if (buffer.size() < headerEnd + 4 + contentLength)
        return;
    const QByteArray body = buffer.mid(headerEnd + 4, contentLength);
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    // `buffer` refers into the map and dangles from here on; the body and the request line were
    // copied out before.
    m_buffers.remove(socket);
    // Cuts only the connections to this object, so late bytes start no second request. The one
    // from disconnected to deleteLater has the socket as its receiver and stays, and it frees the
    // socket.
    socket->disconnect(this);

    Response response{"400 Bad Request", "text/plain", "malformed request", {}};
    if (requestLine.size() == 3) {
        const QByteArray method = requestLine.at(0);
        // The request line carries only path and query; the fixed prefix makes it a full URL to
        // parse and plays no part in the routing.
        const QUrl target = QUrl::fromEncoded("http://127.0.0.1" + requestLine.at(1));
        if (method == "GET" && target.path() == authorizationEndpoint().path())
            response = authorize(QUrlQuery(target));
        else if (method == "POST" && target.path() == tokenEndpoint().path())
            response = token(formQuery(body));
        else
            response = Response{"404 Not Found", "text/plain", "not found", {}};
    }

    QByteArray out = "HTTP/1.1 " + response.status + "\r\nContent-Type: " + response.contentType +
                     "\r\nContent-Length: " + QByteArray::number(response.body.size()) +
                     "\r\nCache-Control: no-store\r\nConnection: close\r\n";
    if (!response.location.isEmpty())
        out += "Location: " + response.location + "\r\n";
    socket->write(out + "\r\n" + response.body);
    // Qt first sends the bytes still waiting and closes the connection after that.
    socket->disconnectFromHost();
}

// `reason` goes into the refusals list and is not sent, while `error` and `description` form the
// body the client sees. An empty description is left out of the JSON.
FakeGoogleOAuthServer::Response FakeGoogleOAuthServer::refuse(QByteArray status,
                                                              const QString &reason,
                                                              const QString &error,
                                                              const QString &description)
{
    refusals.append(reason);
    QJsonObject body{{QStringLiteral("error"), error}};
    if (!description.isEmpty())
        body.insert(QStringLiteral("error_description"), description);
    return Response{status, "application/json; charset=utf-8", json(body), {}};
}

// A request that fails a check is answered with an error page and no redirect. Denied consent does
// redirect, with error=access_denied in place of a code.
FakeGoogleOAuthServer::Response FakeGoogleOAuthServer::authorize(const QUrlQuery &query)
{
    ++authorizationRequests;
    lastAuthorizationQuery = query;
    const auto invalid = [this](const QString &reason) {
        return refuse("400 Bad Request", reason, QStringLiteral("invalid_request"), reason);
    };

    if (value(query, QStringLiteral("client_id")) != clientId)
        return refuse("401 Unauthorized", QStringLiteral("unknown client_id"),
                      QStringLiteral("invalid_client"),
                      QStringLiteral("The OAuth client was not found."));
    if (value(query, QStringLiteral("response_type")) != QLatin1String("code"))
        return invalid(QStringLiteral("response_type must be code"));
    // Installed apps may only use a loopback IP literal with any port.
    const QString redirectUri = value(query, QStringLiteral("redirect_uri"));
    const QUrl redirect(redirectUri, QUrl::StrictMode);
    if (!redirect.isValid() || redirect.scheme() != QLatin1String("http") ||
        redirect.host() != QLatin1String("127.0.0.1") || redirect.port() <= 0)
        return invalid(QStringLiteral("redirect_uri must be http://127.0.0.1:<port>/"));
    // Split into words so that `openid` has to match as a whole: `email openid` passes, `openid2`
    // does not.
    const QStringList scopes =
        value(query, QStringLiteral("scope")).split(u' ', Qt::SkipEmptyParts);
    if (!scopes.contains(QLatin1String("openid")))
        return invalid(QStringLiteral("scope must contain openid"));
    if (value(query, QStringLiteral("code_challenge_method")) != QLatin1String("S256"))
        return invalid(QStringLiteral("code_challenge_method must be S256"));
    const QByteArray challenge = value(query, QStringLiteral("code_challenge")).toLatin1();
    // A SHA-256 hash has 32 bytes, or 256 bits; at 6 bits a character that makes 43 characters
    // without padding.
    if (challenge.size() != 43)
        return invalid(QStringLiteral("code_challenge must be a base64url SHA-256"));

    QUrlQuery answer;
    const QString state = value(query, QStringLiteral("state"));
    // The state goes back unchanged, with a denial as well as with a code, so the client can match
    // the answer to its request.
    if (!state.isEmpty())
        answer.addQueryItem(QStringLiteral("state"), state);
    if (denyConsent) {
        answer.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
    } else {
        // Real codes contain a slash too.
        const QString code = QStringLiteral("4/0stand-in-") + randomText(24);
        // Keeps what token() needs later: the redirect URI and challenge to compare with, and
        // whether offline access was asked for, which decides on a refresh token.
        m_codes.insert(
            code, Grant{redirectUri, challenge,
                        value(query, QStringLiteral("access_type")) == QLatin1String("offline")});
        answer.addQueryItem(QStringLiteral("code"), code);
        answer.addQueryItem(QStringLiteral("scope"), QStringLiteral("email profile openid"));
    }
    QUrl location = redirect;
    // Replaces any query that the redirect URI already had.
    location.setQuery(answer);
    return Response{"302 Found", "text/html; charset=utf-8", "<html><body>Moved</body></html>",
                    location.toEncoded()};
}

// Both grant types pass the client check first. Refused requests count in tokenRequests too, and
// lastTokenForm holds the latest form whatever its outcome.
FakeGoogleOAuthServer::Response FakeGoogleOAuthServer::token(const QUrlQuery &form)
{
    ++tokenRequests;
    lastTokenForm = form;
    if (value(form, QStringLiteral("client_id")) != clientId ||
        value(form, QStringLiteral("client_secret")) != clientSecret)
        return refuse("401 Unauthorized", QStringLiteral("client_id or client_secret wrong"),
                      QStringLiteral("invalid_client"), QStringLiteral("Unauthorized"));

    const QString grantType = value(form, QStringLiteral("grant_type"));
    if (grantType == QLatin1String("refresh_token")) {
        if (!m_refreshTokens.contains(value(form, QStringLiteral("refresh_token"))))
            return refuse("400 Bad Request", QStringLiteral("unknown or revoked refresh_token"),
                          QStringLiteral("invalid_grant"),
                          QStringLiteral("Token has been expired or revoked."));
        // A refresh returns no new refresh token; the one just used stays valid.
        return tokens(false);
    }
    if (grantType != QLatin1String("authorization_code"))
        return refuse("400 Bad Request", QStringLiteral("unsupported grant_type"),
                      QStringLiteral("unsupported_grant_type"),
                      QStringLiteral("Invalid grant_type: ") + grantType);

    // A code is good for one exchange only, whatever its outcome.
    const auto grant = m_codes.find(value(form, QStringLiteral("code")));
    if (grant == m_codes.end())
        return refuse("400 Bad Request", QStringLiteral("unknown or used code"),
                      QStringLiteral("invalid_grant"), QStringLiteral("Malformed auth code."));
    // Copied because erase() invalidates the iterator. Erasing before the checks below means that
    // a wrong redirect_uri or verifier also uses the code up.
    const Grant issued = *grant;
    m_codes.erase(grant);
    // Compared as text, not as URLs: the same address with and without its final slash does not
    // match.
    if (value(form, QStringLiteral("redirect_uri")) != issued.redirectUri)
        return refuse("400 Bad Request",
                      QStringLiteral("redirect_uri differs from the authorization request"),
                      QStringLiteral("redirect_uri_mismatch"), QStringLiteral("Bad Request"));
    const QByteArray verifier = value(form, QStringLiteral("code_verifier")).toLatin1();
    static const QRegularExpression unreserved(QStringLiteral("^[A-Za-z0-9._~-]{43,128}$"));
    // The verifier's hash is encoded the same way as the challenge, URL-safe and unpadded; with
    // padding the two could never be equal.
    if (!unreserved.match(QString::fromLatin1(verifier)).hasMatch() ||
        QCryptographicHash::hash(verifier, QCryptographicHash::Sha256).toBase64(base64Url) !=
            issued.codeChallenge)
        return refuse("400 Bad Request",
                      QStringLiteral("code_verifier does not match code_challenge"),
                      QStringLiteral("invalid_grant"), QStringLiteral("Invalid code verifier."));
    // Comes after all the checks, so the forced error answers only an exchange that would have
    // succeeded, and the code is spent by then.
    if (!tokenExchangeError.isEmpty())
        return refuse("400 Bad Request", QStringLiteral("told to fail the exchange"),
                      tokenExchangeError, tokenExchangeErrorDescription);
    return tokens(issued.offline);
}

// Serves both grant types. lastIdToken and lastRefreshToken are cleared first, so they describe
// this answer alone and stay empty when it carries no such token.
FakeGoogleOAuthServer::Response FakeGoogleOAuthServer::tokens(bool withRefreshToken)
{
    lastAccessToken = QStringLiteral("ya29.stand-in-") + randomText(24);
    QJsonObject body{
        {QStringLiteral("access_token"), lastAccessToken},
        {QStringLiteral("expires_in"), 3599},
        {QStringLiteral("token_type"), QStringLiteral("Bearer")},
        {QStringLiteral("scope"),
         QStringLiteral("https://www.googleapis.com/auth/userinfo.email "
                        "https://www.googleapis.com/auth/userinfo.profile openid")},
    };
    lastIdToken.clear();
    if (!omitIdToken) {
        lastIdToken = makeIdToken();
        body.insert(QStringLiteral("id_token"), lastIdToken);
    }
    lastRefreshToken.clear();
    if (withRefreshToken) {
        lastRefreshToken = issueRefreshToken();
        body.insert(QStringLiteral("refresh_token"), lastRefreshToken);
    }
    return Response{"200 OK", "application/json; charset=utf-8", json(body), {}};
}

QString FakeGoogleOAuthServer::makeIdToken() const
{
    // Read once, so that exp is exactly 3600 seconds after iat.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QJsonObject header{{QStringLiteral("alg"), QStringLiteral("none")},
                             {QStringLiteral("typ"), QStringLiteral("JWT")}};
    QJsonObject payload{
        {QStringLiteral("iss"), QStringLiteral("https://accounts.google.com")},
        {QStringLiteral("azp"), clientId},
        {QStringLiteral("aud"), clientId},
        {QStringLiteral("sub"), subject},
        {QStringLiteral("iat"), now},
        {QStringLiteral("exp"), now + 3600},
    };
    // Google leaves the claims out when the email scope was not granted.
    if (!email.isEmpty()) {
        // The two claims come and go together: with an empty email, email_verified is missing as
        // well.
        payload.insert(QStringLiteral("email"), email);
        payload.insert(QStringLiteral("email_verified"), true);
    }
    // Unsigned: header.payload. with an empty signature.
    return QString::fromLatin1(json(header).toBase64(base64Url) + '.' +
                               json(payload).toBase64(base64Url) + '.');
}
