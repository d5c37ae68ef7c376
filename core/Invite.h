#pragma once

#include "platform/Crypto.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace velto {

// The address and shared secret of one shared note. The code carries the
// host's endpoint and the secret; the session id and the stream key follow
// from the secret, so host and guest compute them independently.
class Invite {
public:
    static constexpr qsizetype endpointBytes = 32;
    static constexpr qsizetype secretBytes = 10;
    // 42 bytes are 336 bits: 67 full groups of 5 and one holding the last bit.
    static constexpr qsizetype codeLength = 68;
    static const QString alphabet;
    static const QString appLinkPrefix;
    static const QString linkHost;

    // A fresh random secret for this endpoint.
    explicit Invite(QByteArray endpoint, const Crypto::RandomSource& random = Crypto::systemRandom());
    // Lengths other than 32 and 10 are a programming error and stop the process.
    Invite(QByteArray endpoint, QByteArray secret);

    // A bare code, an app link or a web link, with or without spaces and
    // hyphens; none unless the text holds exactly one valid code.
    static std::optional<Invite> parse(QStringView text);

    const QByteArray& endpoint() const { return m_endpoint; }
    const QByteArray& secret() const { return m_secret; }
    // 8 upper-case alphabet characters.
    const QString& sessionID() const { return m_sessionID; }
    // The key of every secure stream opened with this invite.
    const QByteArray& key() const { return m_key; }

    QString code() const;
    QString appLink() const;
    QString link() const;

    // Same endpoint, fresh secret: a new session id, code and key.
    Invite renewed(const Crypto::RandomSource& random = Crypto::systemRandom()) const;

    // Most significant bit first, upper case; a last partial group is padded
    // with zero bits. Decoding ignores case and hyphens and drops leftover
    // bits; none for a character outside the alphabet.
    static QString base32(QByteArrayView bytes);
    static std::optional<QByteArray> decodeBase32(QStringView text);

    bool operator==(const Invite& other) const
    {
        return m_endpoint == other.m_endpoint && m_secret == other.m_secret
            && m_sessionID == other.m_sessionID;
    }

private:
    QByteArray m_endpoint;
    QByteArray m_secret;
    QString m_sessionID;
    QByteArray m_key;
};

} // namespace velto
