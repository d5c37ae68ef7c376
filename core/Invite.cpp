/*
 * Builds invites from an endpoint and a secret, writes them as codes and links, and reads them
 * back. A code is the base32 text of the endpoint followed by the secret; parse() cuts the code
 * out of the pasted text, decodes it and splits the bytes at that same boundary. Every path that
 * makes an invite from bytes ends in the two-array constructor, which checks both lengths before
 * it derives the session id and the key.
 */
#include "core/Invite.h"

#include <QtGlobal>

#include <array>

using namespace Qt::StringLiterals;

namespace velto {

namespace {

// Fixed in every build that must interoperate: changing either breaks every
// invite already handed out.
constexpr QByteArrayView sessionLabel("velto-session");
constexpr QByteArrayView keyLabel("velto-invite");
static_assert(sessionLabel.size() == 13 && keyLabel.size() == 12);

constexpr char alphabetChars[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// The 5-bit value of each ASCII character, -1 where it is not in the alphabet.
constexpr std::array<qint8, 128> positions = [] {
    std::array<qint8, 128> table {};
    table.fill(-1);
    for (int i = 0; i < 32; ++i)
        table[std::size_t(alphabetChars[i])] = qint8(i);
    return table;
}();

int position(QChar c)
{
    char16_t unit = c.unicode();
    if (unit >= u'a' && unit <= u'z')
        unit -= u'a' - u'A';
    // The bound is tested before the table is read, because the table covers ASCII alone. The
    // characters I, O, 0 and 1 lie inside it but hold -1.
    return unit < positions.size() ? positions[unit] : -1;
}

QString sessionIDFor(QByteArrayView secret)
{
    QByteArray input(sessionLabel.toByteArray());
    input.append(secret);
    // Five bytes are 40 bits, so the id comes out as exactly 8 characters without padding.
    return Invite::base32(QByteArrayView(Crypto::sha256(input)).first(5));
}

// Only ASCII letters change, so offsets in the copy are offsets in the text.
QString asciiLower(QStringView text)
{
    QString out = text.toString();
    for (QChar& c : out) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return out;
}

bool isCodeCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u' '
        || u == u'-';
}

// The code part of a pasted text: what follows a link prefix up to the first
// character a code cannot hold, or the whole text when there is no prefix.
QStringView codePart(QStringView trimmed)
{
    const QString lower = asciiLower(trimmed);
    for (const QString& prefix : {Invite::linkHost + u'/', Invite::appLinkPrefix}) {
        const qsizetype at = lower.indexOf(prefix);
        if (at < 0)
            continue;
        QStringView rest = trimmed.sliced(at + prefix.size());
        qsizetype end = 0;
        // After a prefix a line break ends the code, since a plain space is the only white space
        // accepted here. In a bare code parse() drops line breaks too.
        while (end < rest.size() && isCodeCharacter(rest[end]))
            ++end;
        return rest.first(end);
    }
    return trimmed;
}

} // namespace

const QString Invite::alphabet = QString::fromLatin1(alphabetChars);
const QString Invite::appLinkPrefix = u"velto://join/"_s;
const QString Invite::linkHost = u"join.velto.app"_s;

Invite::Invite(QByteArray endpoint, const Crypto::RandomSource& random)
    : Invite(std::move(endpoint), random(secretBytes))
{
}

Invite::Invite(QByteArray endpoint, QByteArray secret)
    : m_endpoint(std::move(endpoint))
    , m_secret(std::move(secret))
{
    if (m_endpoint.size() != endpointBytes || m_secret.size() != secretBytes)
        qFatal("Invite made with an endpoint of %lld bytes and a secret of %lld bytes",
            static_cast<long long>(m_endpoint.size()), static_cast<long long>(m_secret.size()));
    // The id must be set first, because it is an input to the key derivation below.
    m_sessionID = sessionIDFor(m_secret);
    m_key = Crypto::hkdfSha256(m_secret, keyLabel, m_sessionID.toUtf8(), Crypto::keyBytes);
}

std::optional<Invite> Invite::parse(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    QString code;
    for (QChar c : codePart(trimmed)) {
        if (!c.isSpace() && c != u'-')
            code.append(c);
    }
    // 68 characters carry 340 bits, which decode to 42 bytes with 4 bits left over. Those bits are
    // dropped, so last characters that differ only in them give equal invites.
    if (code.size() != codeLength)
        return std::nullopt;
    const std::optional<QByteArray> bytes = decodeBase32(code);
    if (!bytes || bytes->size() < endpointBytes + secretBytes)
        return std::nullopt;
    return Invite(bytes->first(endpointBytes), bytes->sliced(endpointBytes, secretBytes));
}

QString Invite::code() const
{
    return base32(m_endpoint + m_secret).toLower();
}

QString Invite::appLink() const
{
    return appLinkPrefix + code();
}

QString Invite::link() const
{
    return "https://"_L1 + linkHost + u'/' + code();
}

Invite Invite::renewed(const Crypto::RandomSource& random) const
{
    return Invite(m_endpoint, random);
}

QString Invite::base32(QByteArrayView bytes)
{
    QString out;
    // Rounds up: 42 bytes give 340 / 5 = 68 characters, and 5 bytes give 44 / 5 = 8.
    out.reserve((bytes.size() * 8 + 4) / 5);
    quint32 buffer = 0;
    int pending = 0;
    for (const char byte : bytes) {
        // At most 4 bits are left from the byte before, so with the 8 new ones 12 bits hold
        // everything still unwritten.
        buffer = ((buffer << 8) | quint8(byte)) & 0xFFF;
        pending += 8;
        while (pending >= 5) {
            out.append(QLatin1Char(alphabetChars[(buffer >> (pending - 5)) & 31]));
            pending -= 5;
        }
    }
    // A lone 0xFF first yields 31, which is '9'; its last three bits, shifted up by two, yield 28,
    // which is '6'.
    if (pending > 0)
        out.append(QLatin1Char(alphabetChars[(buffer << (5 - pending)) & 31]));
    return out;
}

std::optional<QByteArray> Invite::decodeBase32(QStringView text)
{
    QByteArray out;
    out.reserve(text.size() * 5 / 8);
    quint32 buffer = 0;
    int pending = 0;
    for (const QChar c : text) {
        if (c == u'-')
            continue;
        const int value = position(c);
        if (value < 0)
            return std::nullopt;
        buffer = ((buffer << 5) | quint32(value)) & 0xFFF;
        pending += 5;
        // One test is enough: at most 7 bits wait before 5 more arrive, and 12 bits hold just one
        // whole byte. For "96" the values 31 and 28 make ten bits, whose top eight are 0xFF.
        if (pending >= 8) {
            out.append(char((buffer >> (pending - 8)) & 0xFF));
            pending -= 8;
        }
    }
    return out;
}

} // namespace velto
