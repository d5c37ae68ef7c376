// Invite links and codes as a person pastes them or a link hands them over:
// whatever reads as an invite writes a code, an app link and a web link that
// each read back as the same invite, and the base-32 codec gives back the
// bytes it was given.

#include "FuzzSupport.h"

#include "core/Invite.h"

#include <QString>

#include <cstddef>
#include <cstdint>

using namespace velto;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    if (const std::optional<Invite> invite = Invite::parse(text)) {
        const QString code = invite->code();
        require(code.size() == Invite::codeLength, "a code is not 68 characters");
        require(code == code.toLower(), "a code is not lower case");
        require(invite->sessionID().size() == 8, "a session id is not 8 characters");
        require(Invite::parse(code) == invite, "a code reads back as another invite");
        require(Invite::parse(invite->appLink()) == invite, "an app link reads back as another invite");
        require(Invite::parse(invite->link()) == invite, "a web link reads back as another invite");
        require(Invite::parse(code.toUpper()) == invite, "an upper-case code reads back as another invite");
    }

    const QString written = Invite::base32(bytes);
    require(written.size() == (bytes.size() * 8 + 4) / 5, "base 32 of the wrong length");
    require(Invite::decodeBase32(written) == bytes.toByteArray(), "base 32 does not read back");
    if (const std::optional<QByteArray> decoded = Invite::decodeBase32(text))
        require(Invite::decodeBase32(Invite::base32(*decoded)) == decoded, "decoded base 32 does not write back");
    return 0;
}
