/*
 * Measures how fast messages get from guest to host, once through complete channels over in-memory
 * streams and once through the bare secure stream, so that the two rates can be compared. In both
 * cases the opening exchange is over before the timed loop starts. Bytes move only when pump() or
 * the loop body carries them across.
 */
#include "../tests/support/MemoryStream.h"
#include "core/Channel.h"

#include <benchmark/benchmark.h>

using namespace velto;

namespace {

using test::MemoryStream;

struct Pair {
    std::shared_ptr<MemoryStream> guestStream = std::make_shared<MemoryStream>();
    std::shared_ptr<MemoryStream> hostStream = std::make_shared<MemoryStream>();
    Channel guest {guestStream, Channel::Role::guest, QByteArray(32, 7)};
    Channel host {hostStream, Channel::Role::host, QByteArray(32, 7)};
    qint64 received = 0;

    Pair()
    {
        guestStream->keepsWire = hostStream->keepsWire = false;
        host.onMessage = [this](const WireMessage&) { ++received; };
        // Only the guest is started; pump() then carries the opening exchange until neither side
        // has bytes waiting.
        guest.start();
        pump();
    }

    void pump()
    {
        while (guestStream->hasPending() || hostStream->hasPending()) {
            host.receive(guestStream->take());
            guest.receive(hostStream->take());
        }
    }
};

WireMessage fileChunk(qsizetype dataLength)
{
    return WireMessage::File {QStringLiteral("A.png"), 0, 1, QString(dataLength, u'A')};
}

// A file chunk message whose JSON has the given size, sent guest to host and
// opened, decoded and delivered there.
void channelThroughput(benchmark::State& state)
{
    Pair pair;
    // With an empty chunk of 60 bytes, say, Arg(100) leaves 40 letters of data, so the argument
    // must not be below the overhead.
    const qsizetype overhead = fileChunk(0).encoded()->size();
    const WireMessage message = fileChunk(state.range(0) - overhead);
    // streamThroughput adds the same 20 bytes a message, which keeps the byte rates comparable.
    const qint64 frameBytes = message.encoded()->size() + 20;
    for (auto _ : state) {
        pair.guest.send(message);
        pair.pump();
    }
    if (pair.received != state.iterations())
        state.SkipWithError("messages were lost");
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * frameBytes);
}
BENCHMARK(channelThroughput)->Arg(100)->Arg(64 * 1024);

// The secure stream alone, to show what the JSON layer costs on top.
void streamThroughput(benchmark::State& state)
{
    QByteArray wire;
    SecureStream guest(SecureStream::Role::guest, QByteArray(32, 7), [&](QByteArray b) { wire += b; });
    QByteArray back;
    SecureStream host(SecureStream::Role::host, QByteArray(32, 7), [&](QByteArray b) { back += b; });
    guest.open();
    // The exchange empties the wire, so that each later receive gets only the newest frame.
    host.receive(std::exchange(wire, {}));
    guest.receive(back);
    const QByteArray message(state.range(0), 'x');
    for (auto _ : state) {
        guest.send(message);
        benchmark::DoNotOptimize(host.receive(std::exchange(wire, {})));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * (message.size() + 20));
}
BENCHMARK(streamThroughput)->Arg(100)->Arg(64 * 1024);

} // namespace
