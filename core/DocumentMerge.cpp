#include "core/DocumentMerge.h"

#include "core/Codec.h"
#include "core/SemanticAttrs.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

namespace velto::DocumentMerge {

namespace {

// Two stretches of text that differ in more places than this are not paired
// up symbol by symbol: the comparison's time grows with the number of
// differences times the length, its memory with their square.
constexpr qint32 mostEdits = 1000;

enum class Step { keep, remove, insert };

// The way from one text to the other in UTF-16 units: kept units are in
// both, removed ones only in the first, inserted ones only in the second.
class Script {
public:
    struct Edit {
        Step step;
        qsizetype length;
    };

    void add(Step step, qsizetype length)
    {
        if (length <= 0)
            return;
        if (!m_edits.isEmpty() && m_edits.last().step == step)
            m_edits.last().length += length;
        else
            m_edits.append({step, length});
    }
    void replace(qsizetype removed, qsizetype inserted)
    {
        add(Step::remove, removed);
        add(Step::insert, inserted);
    }
    const QList<Edit>& edits() const { return m_edits; }

private:
    QList<Edit> m_edits;
};

// Where the furthest point on diagonal k (x - y) after d differences comes
// from, given the furthest x on each diagonal after d - 1 (-1 where none was
// reached): diagonal k + 1 by an insertion or k - 1 by a removal, whichever
// stays on the grid and gets further; none when neither does.
std::optional<qint32> cameFrom(qint32 k, qint32 d, qint32 n, qint32 m, const auto& furthest)
{
    const qint32 down = k < d ? furthest(k + 1) : -1;
    const qint32 right = k > -d ? furthest(k - 1) : -1;
    const bool downFits = down >= 0 && down - k <= m;
    const bool rightFits = right >= 0 && right + 1 <= n;
    if (downFits && (!rightFits || right < down))
        return k + 1;
    if (rightFits)
        return k - 1;
    return std::nullopt;
}

// The steps from a to b, walking back from their end through the furthest
// points that each number of differences reached.
std::vector<Step> backtrack(const std::vector<std::vector<qint32>>& trace, qint32 n, qint32 m)
{
    std::vector<Step> steps;
    qint32 x = n;
    qint32 y = m;
    for (qint32 d = qint32(trace.size()) - 1; d > 0; --d) {
        const std::vector<qint32>& reached = trace[size_t(d)];
        const auto at = [&](qint32 k) { return reached[size_t(k + d)]; };
        const qint32 k = x - y;
        const qint32 previousK = *cameFrom(k, d, n, m, at);
        const qint32 previousX = at(previousK);
        const qint32 previousY = previousX - previousK;
        for (; x > previousX && y > previousY; --x, --y)
            steps.push_back(Step::keep);
        steps.push_back(previousK == k + 1 ? Step::insert : Step::remove);
        x = previousX;
        y = previousY;
    }
    for (; x > 0 && y > 0; --x, --y)
        steps.push_back(Step::keep);
    std::reverse(steps.begin(), steps.end());
    return steps;
}

// The shortest way from a to b, one step per symbol (the greedy search for
// the fewest removals and insertions); none when it takes more than mostEdits.
std::optional<std::vector<Step>> shortestEdit(std::span<const quint32> a, std::span<const quint32> b)
{
    const qint32 n = qint32(a.size());
    const qint32 m = qint32(b.size());
    const qint32 most = std::min(n + m, mostEdits);
    const qint32 offset = most + 1;
    std::vector<qint32> furthest(size_t(2 * most + 3), -1);
    // What each number of differences started from, for the walk back.
    std::vector<std::vector<qint32>> trace;
    for (qint32 d = 0; d <= most; ++d) {
        trace.emplace_back(furthest.begin() + (offset - d), furthest.begin() + (offset + d + 1));
        const std::vector<qint32>& before = trace.back();
        const auto last = [&](qint32 k) { return before[size_t(k + d)]; };
        for (qint32 k = -d; k <= d; k += 2) {
            qint32 x = 0;
            if (d > 0) {
                const std::optional<qint32> from = cameFrom(k, d, n, m, last);
                if (!from) {
                    furthest[size_t(offset + k)] = -1;
                    continue;
                }
                x = *from == k + 1 ? last(k + 1) : last(k - 1) + 1;
            }
            qint32 y = x - k;
            while (x < n && y < m && a[size_t(x)] == b[size_t(y)]) {
                ++x;
                ++y;
            }
            furthest[size_t(offset + k)] = x;
            if (x == n && y == m)
                return backtrack(trace, n, m);
        }
    }
    return std::nullopt;
}

// The code point at `at`, and how many UTF-16 units it takes.
std::pair<char32_t, qsizetype> codePointAt(QStringView text, qsizetype at)
{
    const QChar unit = text[at];
    if (unit.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        return {QChar::surrogateToUcs4(unit, text[at + 1]), 2};
    return {unit.unicode(), 1};
}

// Letters, digits and their marks, in scripts that write spaces between words.
bool isWordCharacter(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        break;
    default:
        return false;
    }
    switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Khmer:
    case QChar::Script_Myanmar:
    case QChar::Script_Tibetan:
        return false;
    default:
        return true;
    }
}

bool isSpace(char32_t c)
{
    return c == u'\t' || QChar::category(c) == QChar::Separator_Space;
}

// Whether `at` lies inside a word or inside a character.
bool insideWord(QStringView text, qsizetype at)
{
    if (at <= 0 || at >= text.size())
        return false;
    if (text[at].isLowSurrogate())
        return true;
    const qsizetype before = text[at - 1].isLowSurrogate() && at >= 2 ? at - 2 : at - 1;
    return isWordCharacter(codePointAt(text, before).first) && isWordCharacter(codePointAt(text, at).first);
}

// Words whole, and every other character on its own.
QList<QStringView> words(QStringView text)
{
    QList<QStringView> found;
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype start = at;
        auto [c, width] = codePointAt(text, at);
        at += width;
        if (isWordCharacter(c)) {
            while (at < text.size()) {
                std::tie(c, width) = codePointAt(text, at);
                if (!isWordCharacter(c))
                    break;
                at += width;
            }
        }
        found.append(text.mid(start, at - start));
    }
    return found;
}

// Each piece numbered, equal pieces alike, in one numbering for both lists.
class Numbering {
public:
    std::vector<quint32> of(std::span<const QStringView> pieces)
    {
        std::vector<quint32> numbers;
        numbers.reserve(pieces.size());
        for (const QStringView piece : pieces) {
            auto found = m_ids.constFind(piece);
            if (found == m_ids.cend())
                found = m_ids.insert(piece, quint32(m_ids.size()));
            numbers.push_back(*found);
        }
        return numbers;
    }

private:
    QHash<QStringView, quint32> m_ids;
};

// The steps from one list of pieces to the other, pieces compared whole;
// none when they are too far apart.
std::optional<std::vector<Step>> comparePieces(std::span<const QStringView> a, std::span<const QStringView> b)
{
    Numbering numbering;
    const std::vector<quint32> numbersA = numbering.of(a);
    const std::vector<quint32> numbersB = numbering.of(b);
    return shortestEdit(numbersA, numbersB);
}

// Pieces compared one by one, spaces too: for the stretches between the
// words both texts keep, where pairing spaces keeps one typed word from
// running into the next.
void comparePiecesWithin(std::span<const QStringView> a, std::span<const QStringView> b, Script& script)
{
    const auto length = [](std::span<const QStringView> pieces) {
        qsizetype units = 0;
        for (const QStringView piece : pieces)
            units += piece.size();
        return units;
    };
    const std::optional<std::vector<Step>> steps = comparePieces(a, b);
    if (!steps) {
        script.replace(length(a), length(b));
        return;
    }
    size_t i = 0;
    size_t j = 0;
    for (const Step step : *steps) {
        if (step == Step::insert) {
            script.add(step, b[j++].size());
        } else {
            script.add(step, a[i++].size());
            j += step == Step::keep ? 1 : 0;
        }
    }
}

// The words and other characters both texts keep are found first, spaces
// left out: spaces are everywhere, and pairing them up across words would
// let a word that one side kept count as removed and typed again, so that
// the merge holds it twice. Then the stretches between those are compared
// spaces and all.
void compareWords(QStringView a, QStringView b, Script& script)
{
    const QList<QStringView> piecesA = words(a);
    const QList<QStringView> piecesB = words(b);
    const auto notSpaces
        = [](const QList<QStringView>& pieces, QList<QStringView>& kept, QList<qsizetype>& at) {
              for (qsizetype i = 0; i < pieces.size(); ++i) {
                  if (!isSpace(codePointAt(pieces[i], 0).first)) {
                      kept.append(pieces[i]);
                      at.append(i);
                  }
              }
          };
    QList<QStringView> wordsA;
    QList<QStringView> wordsB;
    QList<qsizetype> atA;
    QList<qsizetype> atB;
    notSpaces(piecesA, wordsA, atA);
    notSpaces(piecesB, wordsB, atB);
    const std::optional<std::vector<Step>> steps
        = comparePieces(std::span(wordsA.constData(), size_t(wordsA.size())),
            std::span(wordsB.constData(), size_t(wordsB.size())));
    if (!steps) {
        script.replace(a.size(), b.size());
        return;
    }
    const std::span<const QStringView> allA(piecesA.constData(), size_t(piecesA.size()));
    const std::span<const QStringView> allB(piecesB.constData(), size_t(piecesB.size()));
    qsizetype doneA = 0;
    qsizetype doneB = 0;
    qsizetype i = 0;
    qsizetype j = 0;
    for (const Step step : *steps) {
        if (step != Step::keep) {
            (step == Step::remove ? i : j) += 1;
            continue;
        }
        comparePiecesWithin(allA.subspan(size_t(doneA), size_t(atA[i] - doneA)),
            allB.subspan(size_t(doneB), size_t(atB[j] - doneB)), script);
        script.add(Step::keep, piecesA[atA[i]].size());
        doneA = atA[i++] + 1;
        doneB = atB[j++] + 1;
    }
    comparePiecesWithin(allA.subspan(size_t(doneA)), allB.subspan(size_t(doneB)), script);
}

// Each line with its line feed; a last line without one too.
QList<QStringView> lines(QStringView text)
{
    QList<QStringView> found;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = text.indexOf(u'\n', start);
        const qsizetype next = end < 0 ? text.size() : end + 1;
        found.append(text.mid(start, next - start));
        start = next;
    }
    return found;
}

// Whole lines first, so that a long note costs its lines and not its
// words; then, within each block of lines that changed, words.
void compareLines(QStringView a, QStringView b, Script& script)
{
    const QList<QStringView> linesA = lines(a);
    const QList<QStringView> linesB = lines(b);
    const std::optional<std::vector<Step>> steps
        = comparePieces(std::span(linesA.constData(), size_t(linesA.size())),
            std::span(linesB.constData(), size_t(linesB.size())));
    if (!steps) {
        compareWords(a, b, script);
        return;
    }
    qsizetype lineA = 0;
    qsizetype lineB = 0;
    qsizetype atA = 0;
    qsizetype atB = 0;
    // The block of changed lines since the last kept one, as ranges of each text.
    qsizetype blockA = 0;
    qsizetype blockB = 0;
    const auto closeBlock = [&] {
        compareWords(a.mid(blockA, atA - blockA), b.mid(blockB, atB - blockB), script);
        blockA = atA;
        blockB = atB;
    };
    for (const Step step : *steps) {
        if (step == Step::keep) {
            closeBlock();
            script.add(Step::keep, linesA[lineA].size());
            atA += linesA[lineA++].size();
            atB += linesB[lineB++].size();
            blockA = atA;
            blockB = atB;
        } else if (step == Step::remove) {
            atA += linesA[lineA++].size();
        } else {
            atB += linesB[lineB++].size();
        }
    }
    closeBlock();
}

// A word replaced by one that only adds to it, or only takes from it (a
// word being typed, another one's text typed onto its end), is that
// addition or removal: the letters both keep are kept, so that what the
// other side did to the same word stays apart from it. What adds or takes
// a line break is no word being typed but lines that differ, which stay
// replaced whole: were a line and the next one's start taken as typed into
// a word, a side that removed the word would strip the line of its letters.
Script refined(const Script& script, QStringView a, QStringView b)
{
    Script out;
    const QList<Script::Edit>& edits = script.edits();
    qsizetype atA = 0;
    qsizetype atB = 0;
    for (qsizetype i = 0; i < edits.size(); ++i) {
        const Script::Edit& edit = edits[i];
        const bool replace = edit.step != Step::keep && i + 1 < edits.size()
            && edits[i + 1].step != Step::keep && edits[i + 1].step != edit.step;
        if (!replace) {
            out.add(edit.step, edit.length);
            atA += edit.step == Step::insert ? 0 : edit.length;
            atB += edit.step == Step::remove ? 0 : edit.length;
            continue;
        }
        const qsizetype removed = edit.step == Step::remove ? edit.length : edits[i + 1].length;
        const qsizetype inserted = edit.step == Step::insert ? edit.length : edits[i + 1].length;
        const QStringView gone = a.mid(atA, removed);
        const QStringView come = b.mid(atB, inserted);
        const qsizetype shorter = std::min(removed, inserted);
        qsizetype prefix = 0;
        while (prefix < shorter && gone[prefix] == come[prefix])
            ++prefix;
        const auto cuts
            = [](QStringView text, qsizetype at) { return at < text.size() && text[at].isLowSurrogate(); };
        while (prefix > 0 && (cuts(gone, prefix) || cuts(come, prefix)))
            --prefix;
        qsizetype suffix = 0;
        while (suffix < shorter - prefix && gone[removed - 1 - suffix] == come[inserted - 1 - suffix])
            ++suffix;
        while (suffix > 0 && (cuts(gone, removed - suffix) || cuts(come, inserted - suffix)))
            --suffix;
        const QStringView longer = removed > inserted ? gone : come;
        const bool typedIn
            = prefix + suffix == shorter && !longer.mid(prefix, longer.size() - shorter).contains(u'\n');
        if (typedIn) {
            out.add(Step::keep, prefix);
            out.add(Step::remove, removed - shorter);
            out.add(Step::insert, inserted - shorter);
            out.add(Step::keep, suffix);
        } else {
            out.replace(removed, inserted);
        }
        atA += removed;
        atB += inserted;
        ++i;
    }
    return out;
}

// A document's text with the attributes of its runs.
struct Flat {
    struct Run {
        qsizetype end;
        std::optional<AttrMap> attrs;
    };
    QString text;
    QList<Run> runs;

    explicit Flat(const Delta& document)
    {
        for (const DeltaOp& op : document.ops()) {
            if (!op.isInsert())
                continue;
            text += op.text();
            runs.append({text.size(), op.attrs()});
        }
    }
    // The run at position `at`, looked for from `run` on.
    qsizetype runAt(qsizetype at, qsizetype run) const
    {
        while (run < runs.size() && runs[run].end <= at)
            ++run;
        return run;
    }
};

// What a retain sets to turn `from`'s attributes into `to`'s.
std::optional<AttrMap> attributeChange(const std::optional<AttrMap>& from, const std::optional<AttrMap>& to)
{
    AttrMap change;
    if (to) {
        for (auto it = to->cbegin(); it != to->cend(); ++it) {
            if (!from || !from->contains(it.key()) || !(from->value(it.key()) == it.value()))
                change.insert(it.key(), it.value());
        }
    }
    if (from) {
        for (auto it = from->cbegin(); it != from->cend(); ++it) {
            if (!to || !to->contains(it.key()))
                change.insert(it.key(), AttrValue::null());
        }
    }
    return change.isEmpty() ? std::nullopt : std::optional(change);
}

Delta build(const Flat& a, const Flat& b, const Script& script)
{
    Delta delta;
    qsizetype atA = 0;
    qsizetype atB = 0;
    qsizetype runA = 0;
    qsizetype runB = 0;
    for (const Script::Edit& edit : script.edits()) {
        qsizetype left = edit.length;
        switch (edit.step) {
        case Step::keep:
            while (left > 0) {
                runA = a.runAt(atA, runA);
                runB = b.runAt(atB, runB);
                const qsizetype piece = std::min({left, a.runs[runA].end - atA, b.runs[runB].end - atB});
                delta.retain(piece, attributeChange(a.runs[runA].attrs, b.runs[runB].attrs));
                atA += piece;
                atB += piece;
                left -= piece;
            }
            break;
        case Step::remove:
            delta.remove(left);
            atA += left;
            break;
        case Step::insert:
            while (left > 0) {
                runB = b.runAt(atB, runB);
                const qsizetype piece = std::min(left, b.runs[runB].end - atB);
                delta.insert(b.text.mid(atB, piece), b.runs[runB].attrs);
                atB += piece;
                left -= piece;
            }
            break;
        }
    }
    return delta.chopped();
}

// Text one change inserts at one place: where in the base, its first
// operation, and where the text lies in the version the change makes.
struct Insertion {
    qint64 at = 0;
    qsizetype firstOp = 0;
    qint64 inVersion = 0;
    qint64 length = 0;
};

QList<Insertion> insertionsOf(const Delta& change)
{
    QList<Insertion> found;
    qint64 at = 0;
    qint64 out = 0;
    const QList<DeltaOp>& ops = change.ops();
    for (qsizetype i = 0; i < ops.size(); ++i) {
        const DeltaOp& op = ops[i];
        if (op.isInsert()) {
            if (!found.isEmpty() && found.last().at == at
                && found.last().inVersion + found.last().length == out)
                found.last().length += op.length();
            else
                found.append({at, i, out, op.length()});
            out += op.length();
        } else {
            at += op.length();
            out += op.isRetain() ? op.length() : 0;
        }
    }
    return found;
}

// Where both versions put a paragraph at the start of one line of the base
// (each replaced that line, or added one there), theirs follows ours and
// would run on from the end of our last line, two lines glued into one: it
// starts a paragraph of its own, ended the way ours ends its line.
Delta separated(
    QStringView base, const Flat& ours, const Flat& theirs, const Delta& byUs, const Delta& byThem)
{
    const QList<Insertion> oursAt = insertionsOf(byUs);
    QHash<qsizetype, std::optional<AttrMap>> breaks;
    for (const Insertion& y : insertionsOf(byThem)) {
        if (y.at > 0 && base[y.at - 1] != u'\n')
            continue;
        const auto x = std::find_if(
            oursAt.cbegin(), oursAt.cend(), [&](const Insertion& insertion) { return insertion.at == y.at; });
        if (x == oursAt.cend())
            continue;
        const qint64 xEnd = x->inVersion + x->length;
        const qint64 yEnd = y.inVersion + y.length;
        const QStringView xText = QStringView(ours.text).mid(x->inVersion, x->length);
        const QStringView yText = QStringView(theirs.text).mid(y.inVersion, y.length);
        const auto endsLine
            = [](const QString& text, qint64 at) { return at == text.size() || text[at] == u'\n'; };
        const bool oursEndsLine = !xText.endsWith(u'\n') && endsLine(ours.text, xEnd);
        const bool theirsIsLine
            = !yText.startsWith(u'\n') && (yText.contains(u'\n') || endsLine(theirs.text, yEnd));
        if (!oursEndsLine || !theirsIsLine)
            continue;
        const qsizetype run = ours.runAt(xEnd, 0);
        breaks.insert(y.firstOp, run < ours.runs.size() ? ours.runs[run].attrs : std::nullopt);
    }
    if (breaks.isEmpty())
        return byThem;
    Delta apart;
    for (qsizetype i = 0; i < byThem.ops().size(); ++i) {
        if (const auto found = breaks.constFind(i); found != breaks.cend())
            apart.push(DeltaOp::insert(QStringLiteral("\n"), *found));
        apart.push(byThem.ops()[i]);
    }
    return apart;
}

// Where ours put text inside a stretch theirs removed, and that stretch
// takes away a paragraph break between the text and whatever stays on the
// far side of it, the text would run on into that: the break stays.
Delta keptBreaks(QStringView base, const Delta& byUs, const Delta& byThem)
{
    QList<qint64> typed;
    qint64 at = 0;
    for (const DeltaOp& op : byUs.ops()) {
        if (op.isInsert())
            typed.append(at);
        else
            at += op.length();
    }
    struct Stretch {
        qint64 from = 0;
        qint64 to = 0;
        // Where theirs put text of its own within it, in the base.
        QList<qint64> inserted;
    };
    QList<Stretch> stretches;
    std::optional<Stretch> open;
    // Text theirs put in just where a stretch it removes begins is its own too.
    std::optional<qint64> insertedAt;
    at = 0;
    for (const DeltaOp& op : byThem.ops()) {
        if (op.isRemove()) {
            if (!open)
                open = Stretch {at, at, insertedAt == at ? QList<qint64> {at} : QList<qint64> {}};
            at += op.length();
            open->to = at;
        } else if (op.isInsert()) {
            insertedAt = at;
            if (open)
                open->inserted.append(at);
        } else {
            if (open)
                stretches.append(*std::exchange(open, std::nullopt));
            at += op.length();
        }
    }
    if (open)
        stretches.append(*open);
    QSet<qint64> kept;
    for (const Stretch& gone : std::as_const(stretches)) {
        const auto theirsBefore = [&](qint64 q) {
            return std::any_of(
                gone.inserted.cbegin(), gone.inserted.cend(), [q](qint64 i) { return i <= q; });
        };
        const auto theirsAfter = [&](qint64 q) {
            return std::any_of(gone.inserted.cbegin(), gone.inserted.cend(), [q](qint64 i) { return i > q; });
        };
        for (const qint64 point : std::as_const(typed)) {
            if (point < gone.from || point > gone.to)
                continue;
            const qsizetype back = base.mid(gone.from, point - gone.from).lastIndexOf(u'\n');
            if (back >= 0) {
                const qint64 q = gone.from + back;
                if ((gone.from > 0 && base[gone.from - 1] != u'\n') || theirsBefore(q))
                    kept.insert(q);
            }
            const qsizetype ahead = base.mid(point, gone.to - point).indexOf(u'\n');
            if (ahead >= 0) {
                const qint64 q = point + ahead;
                if ((gone.to < base.size() && base[gone.to] != u'\n') || theirsAfter(q))
                    kept.insert(q);
            }
        }
    }
    if (kept.isEmpty())
        return byThem;
    Delta apart;
    at = 0;
    for (const DeltaOp& op : byThem.ops()) {
        if (!op.isRemove()) {
            apart.push(op);
            if (!op.isInsert())
                at += op.length();
            continue;
        }
        const qint64 end = at + op.length();
        qint64 from = at;
        for (qint64 q = at; q < end; ++q) {
            if (!kept.contains(q))
                continue;
            if (q > from)
                apart.push(DeltaOp::remove(q - from));
            apart.push(DeltaOp::retain(1));
            from = q + 1;
        }
        if (end > from)
            apart.push(DeltaOp::remove(end - from));
        at = end;
    }
    return apart;
}

} // namespace

Delta change(const Delta& from, const Delta& to, Ends ends)
{
    const Flat a(from);
    const Flat b(to);
    const QStringView textA = a.text;
    const QStringView textB = b.text;
    const qsizetype shorter = std::min(textA.size(), textB.size());
    qsizetype prefix = 0;
    while (prefix < shorter && textA[prefix] == textB[prefix])
        ++prefix;
    const auto inside = [ends](QStringView text, qsizetype at) {
        return ends == Ends::words ? insideWord(text, at)
                                   : at > 0 && at < text.size() && text[at].isLowSurrogate();
    };
    // Never inside a word (unless asked), nor inside a character.
    while (inside(textA, prefix) || inside(textB, prefix))
        --prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && textA[textA.size() - 1 - suffix] == textB[textB.size() - 1 - suffix])
        ++suffix;
    while (inside(textA, textA.size() - suffix) || inside(textB, textB.size() - suffix))
        --suffix;
    Script script;
    script.add(Step::keep, prefix);
    compareLines(textA.mid(prefix, textA.size() - prefix - suffix),
        textB.mid(prefix, textB.size() - prefix - suffix), script);
    script.add(Step::keep, suffix);
    return build(a, b, refined(script, textA, textB));
}

qint64 distance(const RichDocument& from, const RichDocument& to)
{
    if (from == to)
        return 0;
    qint64 changed = 0;
    const Delta change = DocumentMerge::change(
        Delta::document(Codec::attributed(from)), Delta::document(Codec::attributed(to)));
    for (const DeltaOp& op : change.ops()) {
        if (!op.isRetain() || op.attrs())
            changed += op.length();
    }
    return changed;
}

RichDocument merge(const RichDocument& base, const RichDocument& ours, const RichDocument& theirs)
{
    if (theirs == base || theirs == ours)
        return ours;
    if (ours == base)
        return theirs;
    const Delta from = Delta::document(Codec::attributed(base));
    const Delta mine = Delta::document(Codec::attributed(ours));
    const Delta other = Delta::document(Codec::attributed(theirs));
    const Delta byUs = change(from, mine);
    const QString baseText = Flat(from).text;
    const Delta byThem
        = keptBreaks(baseText, byUs, separated(baseText, Flat(mine), Flat(other), byUs, change(from, other)));
    const Delta merged = mine.compose(byUs.transform(byThem, true));
    AttributedString text;
    for (const DeltaOp& op : merged.ops()) {
        if (op.isInsert())
            text.append(op.text(), SemanticAttrs::attributes(op.attrs()));
    }
    return Codec::document(text);
}

} // namespace velto::DocumentMerge
