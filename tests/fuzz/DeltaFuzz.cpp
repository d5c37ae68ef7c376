// Changes as live peers send them, against a note. The input is up to three
// lines of change JSON: the note (as a welcome carries it), a change made on
// it here and one made on it elsewhere at the same time. As sent, the changes
// are applied, composed, transformed and inverted to show that nothing breaks
// and every result is canonical. Cut to fit the note, they must also keep the
// laws of the change model: the lengths add up, the text storage reports
// exactly what was applied, carets stay in the text and in order, an inverse
// takes a change back, composing equals applying in turn, and both sides of a
// concurrent edit (and a host and a guest with a change in flight) end alike.

#include "FuzzSupport.h"

#include "core/Delta.h"
#include "core/NoteTextStorage.h"
#include "core/Sync.h"

#include <QGuiApplication>
#include <QList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

using namespace velto;
using fuzz::require;

namespace {

struct Recorder : TextStorage::Client {
    QList<Delta> changes;
    void editsProcessed(const TextStorage& storage) override
    {
        const Delta& change = static_cast<const NoteTextStorage&>(storage).delta();
        if (!change.isEmpty())
            changes.append(change);
    }
};

std::unique_ptr<NoteTextStorage> note(const Delta& doc)
{
    auto storage = std::make_unique<NoteTextStorage>();
    storage->applyRemote(doc);
    return storage;
}

Delta documentOf(const NoteTextStorage& storage)
{
    return Delta::document(storage.attributedString());
}

// The text after the changes, applied one after another as from elsewhere.
struct Note {
    QString text;
    Delta doc;
    bool operator==(const Note&) const = default;
};

// A change made in a note's text as an editor's batch, or in a plain copy.
void applyTo(NoteTextStorage& storage, const Delta& change)
{
    NoteTextStorage::Batch(storage, TextStorage::Change::Kind::typed, nullptr).apply(change);
}
void applyTo(PlainTextStorage& storage, const Delta& change)
{
    change.apply(storage);
}

// A note restyles what each change touched; a plain text storage keeps the
// attributes exactly as the changes left them.
template <typename Storage = NoteTextStorage>
Note after(const Delta& doc, std::initializer_list<const Delta*> changes)
{
    Storage storage;
    applyTo(storage, doc);
    for (const Delta* change : changes)
        applyTo(storage, *change);
    return {storage.string(), Delta::document(storage.attributedString())};
}

// The change the text storage reports for an edit, as a peer's editor sends it.
Delta captured(const Delta& doc, const Delta& change)
{
    const auto storage = note(doc);
    Recorder recorder;
    storage->registerClient(recorder);
    applyTo(*storage, change);
    storage->unregisterClient(recorder);
    require(recorder.changes.size() <= 1, "one change is reported as several");
    return recorder.changes.isEmpty() ? Delta() : recorder.changes[0];
}

// The change cut to walk no further than length units; what it inserts stays.
Delta fitted(const Delta& change, qint64 length)
{
    Delta out;
    qint64 left = length;
    for (const DeltaOp& op : change.ops()) {
        if (op.isInsert()) {
            out.push(op);
            continue;
        }
        const qint64 n = std::min(op.count(), left);
        if (n < 1)
            continue;
        left -= n;
        out.push(op.isRemove() ? DeltaOp::remove(n) : DeltaOp::retain(n, op.attrs()));
    }
    return out;
}

qint64 inserted(const Delta& change)
{
    qint64 units = 0;
    for (const DeltaOp& op : change.ops())
        units += op.isInsert() ? op.length() : 0;
    return units;
}

qint64 removed(const Delta& change)
{
    qint64 units = 0;
    for (const DeltaOp& op : change.ops())
        units += op.isRemove() ? op.count() : 0;
    return units;
}

bool isCanonical(const Delta& change)
{
    const QList<DeltaOp>& ops = change.ops();
    for (qsizetype i = 0; i < ops.size(); ++i) {
        const DeltaOp& op = ops[i];
        if (op.length() < 1 || (op.attrs() && op.attrs()->isEmpty()))
            return false;
        if (i == 0)
            continue;
        const DeltaOp& before = ops[i - 1];
        if (before.kind() == op.kind() && (op.isRemove() || before.attrs() == op.attrs()))
            return false;
        if (before.isRemove() && op.isInsert())
            return false;
    }
    return true;
}

// Nothing may break on a change as a peer sent it.
void survives(const Delta& doc, const Delta& a, const Delta& b)
{
    (void)after(doc, {&a, &b});
    const Delta composed = a.compose(b);
    const Delta over = a.transform(b, true);
    const Delta under = a.transform(b, false);
    require(isCanonical(composed) && isCanonical(over) && isCanonical(under), "a result is not canonical");
    (void)a.invert(doc);
    (void)Delta(a.ops()).chopped().baseLength();
    for (qint64 caret : {qint64(-1), qint64(0), qint64(1), std::numeric_limits<qint64>::max()}) {
        (void)a.transformPosition(caret, true);
        (void)a.transformPosition(caret, false);
    }
}

// An inverse takes a change back, composing equals applying in turn, and both
// sides of a concurrent edit end alike, as do a host and a guest with one
// change in flight. On a plain text storage the whole text with its
// attributes keeps these laws; on a note only the characters do, since after
// every edit it makes each paragraph's block attributes those of its line end,
// so block attributes set on part of a paragraph (which no editor sends) may
// be undone on one side and not on the other.
template <typename Storage>
void lawsOfChanges(const Delta& doc, const Delta& first, const Delta& then, const Delta& concurrent)
{
    const auto same = [](const Note& x, const Note& y) {
        return std::is_same_v<Storage, NoteTextStorage> ? x.text == y.text : x == y;
    };
    const Note before = after<Storage>(doc, {});
    const qint64 length = before.text.size();

    const Delta back = first.invert(before.doc);
    require(back.baseLength() <= after<Storage>(doc, {&first}).text.size(),
        "an inverse walks past the changed text");
    require(same(after<Storage>(doc, {&first, &back}), before), "an inverse does not take a change back");

    const Delta composed = first.compose(then);
    require(composed.baseLength() <= length, "a composition walks past the text");
    require(same(after<Storage>(doc, {&composed}), after<Storage>(doc, {&first, &then})),
        "a composition differs from its parts");

    const Delta over = first.transform(concurrent, true);
    const Delta under = concurrent.transform(first, false);
    require(same(after<Storage>(doc, {&first, &over}), after<Storage>(doc, {&concurrent, &under})),
        "concurrent changes diverge");
    SyncServer host;
    host.local(first);
    const std::optional<Delta> rebased = host.receive(concurrent, 0);
    require(rebased.has_value(), "the host refuses a change on its current revision");
    SyncClient guest(0, [](const Delta&, qint64) {});
    guest.local(concurrent);
    const Delta passedOn = guest.remote(first);
    require(same(after<Storage>(doc, {&first, &*rebased}), after<Storage>(doc, {&concurrent, &passedOn})),
        "host and guest diverge");
}

// For any change that fits the note (a), and another cut to fit it (b): the
// lengths add up, the text storage reports exactly what was applied (what a
// host passes on to its guests), and carets stay in the text and in order.
void keepsTheLaws(const Delta& doc, const Delta& a, const Delta& b)
{
    const qint64 length = note(doc)->length();
    const Note afterA = after(doc, {&a});
    const qint64 edits = afterA.text.size();
    require(edits == length - removed(a) + inserted(a), "an applied change does not add up");
    const Delta reported = captured(doc, a);
    require(isCanonical(reported), "a reported change is not canonical");
    require(after(doc, {&reported}) == afterA, "the reported change is not the one applied");

    qint64 previous[2] = {0, 0};
    for (qint64 caret = 0; caret <= length; ++caret) {
        for (const bool priority : {true, false}) {
            const qint64 moved = a.transformPosition(caret, priority);
            require(moved >= 0 && moved <= edits, "a caret leaves the text");
            require(moved >= previous[priority], "carets change their order");
            previous[priority] = moved;
        }
    }

    lawsOfChanges<NoteTextStorage>(doc, a, fitted(b, edits), fitted(b, length));
    lawsOfChanges<PlainTextStorage>(doc, a, fitted(b, edits), fitted(b, length));
}

std::optional<Delta> read(QByteArrayView line)
{
    try {
        return Delta::parse(line);
    } catch (const DeltaDecodeError&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Restyling the note lays out fonts, which take an application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> lines
        = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)).split('\n');
    Delta changes[3];
    for (qsizetype i = 0; i < std::min<qsizetype>(lines.size(), 3); ++i) {
        const std::optional<Delta> change = read(lines[i]);
        if (!change)
            return 0;
        changes[i] = *change;
    }
    const Delta doc = documentOf(*note(changes[0]));
    survives(doc, changes[1], changes[2]);
    keepsTheLaws(doc, fitted(changes[1], note(doc)->length()), changes[2]);
    return 0;
}
