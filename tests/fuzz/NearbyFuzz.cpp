// What a device on the local network sends: a message that reads writes JSON
// that reads back the same, and any bytes fed to a listening channel (its
// hello, then the secure stream's hello and frames) end in messages or a
// stream error, never in a crash.

#include "FuzzSupport.h"

#include "core/NearbyChannel.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

using namespace velto;
using fuzz::require;

namespace {

void roundTrip(QByteArrayView bytes)
{
    const std::optional<NearbyMessage> first = NearbyMessage::decode(bytes);
    if (!first)
        return;
    const QByteArray written = first->encoded();
    const std::optional<NearbyMessage> second = NearbyMessage::decode(written);
    require(second.has_value(), "a written message does not read");
    require(*second == *first || fuzz::holdsLoneSurrogate(bytes), "a written message reads back different");
    require(second->encoded() == written, "a message is not written the same twice");
}

// Fixed key material, so that a finding repeats.
QByteArray fixedBytes(qsizetype count)
{
    return QByteArray(count, '\x5a');
}

void listen(QByteArrayView bytes)
{
    NearbyChannel host(NearbyChannel::Role::host, [](const QByteArray&) {}, fixedBytes);
    host.send(NearbyMessage::Decline {});
    // Read in two pieces, as a connection may hand them over.
    const qsizetype cut = bytes.isEmpty() ? 0 : quint8(bytes[0]) % (bytes.size() + 1);
    try {
        (void)host.receive(bytes.first(cut));
        (void)host.receive(bytes.sliced(cut));
    } catch (const StreamError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The channel checks that it runs on the main thread, which an application names.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    roundTrip(bytes);
    listen(bytes);
    return 0;
}
