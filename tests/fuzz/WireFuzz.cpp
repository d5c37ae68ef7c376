// The messages a live peer sends: every frame that reads as a message writes
// JSON that reads back as the same message, and writing that again gives the
// same bytes.

#include "FuzzSupport.h"

#include "core/LiveMessages.h"

#include <cstddef>
#include <cstdint>

using namespace velto;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<WireMessage> first = WireMessage::decode(bytes);
    if (!first)
        return 0;
    const std::optional<QByteArray> written = first->encoded();
    require(written.has_value(), "a read message does not write");
    const std::optional<WireMessage> second = WireMessage::decode(*written);
    require(second.has_value(), "a written message does not read");
    require(*second == *first || fuzz::holdsLoneSurrogate(bytes), "a written message reads back different");
    require(second->encoded() == written, "a message is not written the same twice");
    if (const auto* file = first->as<WireMessage::File>()) {
        const QByteArray chunk = QByteArray::fromBase64(file->data.toLatin1());
        if (QString::fromLatin1(chunk.toBase64()) == file->data)
            require(WireMessage::encodedFile(file->name, file->index, file->count, chunk) == *written,
            "a file chunk written from its bytes differs");
    }
    return 0;
}
