/*
 * Converts between bytes and Base64 text in both directions, working straight in the caller's
 * buffer. Encoding reserves the largest size it could need, writes through a raw pointer and trims
 * the excess. Decoding tries a table-driven pass over well-formed text first and hands whatever
 * that pass rejects to Qt's strict decoder, which has the last word on what is refused. Both
 * directions draw on the same alphabet, from which the reverse table is built at compile time.
 */
#include "platform/Base64.h"

#include <array>

namespace velto::Base64 {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<qint8, 128> values = [] {
    std::array<qint8, 128> table {};
    // Zero is a real value (that of 'A'), so unused slots need -1 to stand apart.
    table.fill(-1);
    for (int i = 0; i < 64; ++i)
        table[std::size_t(alphabet[i])] = qint8(i);
    return table;
}();

int valueOf(char16_t c)
{
    // The bound keeps wider UTF-16 units from indexing past the table. '=' is not in the alphabet,
    // so misplaced padding also gives -1.
    return c < 128 ? values[c] : -1;
}

// Writes one character, and the escape before a slash when asked.
inline char* put(char* out, char c, bool escapeSlashes)
{
    if (escapeSlashes && c == '/')
        *out++ = '\\';
    *out++ = c;
    return out;
}

} // namespace

void append(QByteArray& out, QByteArrayView bytes, bool escapeSlashes)
{
    // Rounds up to whole quartets: 4 bytes give (4 + 2) / 3 * 4 = 8 characters. `bytes` must not
    // view `out`, whose storage the resize may move.
    const qsizetype length = (bytes.size() + 2) / 3 * 4;
    const qsizetype start = out.size();
    // Room for every character escaped; trimmed once written.
    out.resize(start + (escapeSlashes ? 2 * length : length));
    char* o = out.data() + start;
    const auto* in = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype whole = bytes.size() / 3 * 3;
    qsizetype i = 0;
    for (; i < whole; i += 3) {
        const quint32 n = quint32(in[i]) << 16 | quint32(in[i + 1]) << 8 | in[i + 2];
        o = put(o, alphabet[n >> 18], escapeSlashes);
        o = put(o, alphabet[(n >> 12) & 63], escapeSlashes);
        o = put(o, alphabet[(n >> 6) & 63], escapeSlashes);
        o = put(o, alphabet[n & 63], escapeSlashes);
    }
    // One or two bytes remain. The single byte 0x4D gives indices 19 and 16, then two pads:
    // "TQ==".
    if (const qsizetype rest = bytes.size() - i) {
        const quint32 n = quint32(in[i]) << 16 | (rest == 2 ? quint32(in[i + 1]) << 8 : 0);
        o = put(o, alphabet[n >> 18], escapeSlashes);
        o = put(o, alphabet[(n >> 12) & 63], escapeSlashes);
        o = rest == 2 ? put(o, alphabet[(n >> 6) & 63], escapeSlashes) : put(o, '=', false);
        o = put(o, '=', false);
    }
    // Three 0xFF bytes encode as "////", which escaped fills all 8 reserved characters; other
    // input leaves a tail to cut.
    out.truncate(o - out.constData());
}

bool decode(QStringView text, QByteArray& out)
{
    const qsizetype n = text.size();
    const char16_t* in = text.utf16();
    // Whole quartets with padding only at the very end are read here; any
    // other text, even one the general reader takes, goes to it.
    bool simple = n % 4 == 0;
    if (simple) {
        // The empty text is tested first, so these reads stay in bounds. "TWE=" has pad 1 and so
        // decodes to 4 / 4 * 3 - 1 = 2 bytes.
        const qsizetype pad = n == 0 ? 0 : (in[n - 1] == u'=') + (in[n - 1] == u'=' && in[n - 2] == u'=');
        out.resize(n / 4 * 3 - pad);
        char* o = out.data();
        const qsizetype body = pad ? n - 4 : n;
        qsizetype i = 0;
        for (; i < body; i += 4) {
            const int a = valueOf(in[i]), b = valueOf(in[i + 1]), c = valueOf(in[i + 2]), d = valueOf(in[i + 3]);
            // Valid values are 0 to 63, so the combined value is negative only if one of them is
            // -1.
            if ((a | b | c | d) < 0) {
                simple = false;
                break;
            }
            const quint32 v = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(d);
            *o++ = char(v >> 16);
            *o++ = char(v >> 8);
            *o++ = char(v);
        }
        if (simple && pad) {
            const int a = valueOf(in[i]), b = valueOf(in[i + 1]), c = pad == 1 ? valueOf(in[i + 2]) : 0;
            if ((a | b | c) < 0) {
                simple = false;
            } else {
                const quint32 v = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6;
                *o++ = char(v >> 16);
                if (pad == 1)
                    *o++ = char(v >> 8);
            }
        }
        if (simple)
            return true;
    }
    auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // After a refusal `out` may already be resized and partly written, so its contents mean
    // nothing to the caller.
    if (!result)
        return false;
    out = std::move(result.decoded);
    return true;
}

} // namespace velto::Base64
