#pragma once

#include "platform/AttributedString.h"

#include <QString>

#include <QFlags>

#include <algorithm>
#include <vector>

namespace velto {

class PlainTextStorage;

// An attributed string that groups its edits into batches. Edits between
// beginEditing() and the matching endEditing() form one batch; an edit made
// outside any group is a batch of its own. For each batch processEditing()
// runs once, with the edited range (in the final text), the edited mask and
// the change in length readable. Edits made while it runs (restyling) fold
// into the same batch and never start another. Its edits are its kind's to
// give: a PlainTextStorage gives them to whoever holds it, a note's text
// only inside batches that say what they are.
class TextStorage {
public:
    enum class Edit { attributes = 0x1, characters = 0x2 };
    Q_DECLARE_FLAGS(EditedMask, Edit)

    // How a batch came to be and who made it, told to the clients with it.
    struct Change {
        enum class Kind {
            // Made in an editor: typing, deleting, formatting.
            typed,
            pasted,
            // Text taken from one place to another: the words go with it.
            moved,
            // Another participant's change.
            remote,
            // The text put in, or a stored version of it taken in.
            reloaded,
            // Styled again, the characters untouched.
            restyled
        };
        Kind kind = Kind::typed;
        // The editor whose edit made the batch, none for any other maker.
        const void* editor = nullptr;
        // The participant who made a remote change.
        QString from;
    };

    // Watches the storage, as the layout, a live session or an editor's
    // selection do; a client unregisters before it goes.
    class Client {
    public:
        virtual ~Client() = default;
        // Once for each batch, after any restyling: the edited range, the
        // mask and the change (kind, maker) are readable.
        virtual void editsProcessed(const TextStorage& storage) = 0;
    };

    class Edits;

    TextStorage(const TextStorage&) = delete;
    TextStorage& operator=(const TextStorage&) = delete;
    virtual ~TextStorage();

    const AttributedString& attributedString() const { return m_text; }
    const QString& string() const { return m_text.string(); }
    qsizetype length() const { return m_text.length(); }
    Attributes attributes(qsizetype index, TextRange* effectiveRange = nullptr) const
    {
        return m_text.attributes(index, effectiveRange);
    }
    QList<AttributedString::Run> runs(TextRange range) const { return m_text.runs(range); }
    // The paragraph asked for last is kept, and follows edits inside it: a
    // caret's paragraph may be megabytes long, and a key asks for it often.
    TextRange paragraphRange(qsizetype position) const;
    AttributedString substring(TextRange range) const { return m_text.substring(range); }

    // Counts the batches: while it stays the same, so do the text and its
    // attributes, however long they are.
    quint64 revision() const { return m_revision; }

    // The pending batch; between batches: TextRange::none(), no mask, 0.
    TextRange editedRange() const { return m_editedRange; }
    EditedMask editedMask() const { return m_editedMask; }
    qsizetype changeInLength() const { return m_changeInLength; }
    const Change& change() const { return m_change; }

    // Clients are called in the order they registered; registering twice
    // changes nothing, and a client may unregister itself or others while called.
    // Following the text changes nothing in it: a read-only holder may too.
    void registerClient(Client& client) const { m_clients.add(&client); }
    void unregisterClient(Client& client) const { m_clients.remove(&client); }

protected:
    TextStorage() = default;

    // A batch opened by the outermost call is of `change`; the calls inside
    // it join it as it is.
    void beginEditing(Change change);
    // An unmatched call is ignored.
    void endEditing();
    // The open batch turns out to be of another kind (a cut that is a move).
    void setChangeKind(Change::Kind kind);

    // Ranges are clamped to the text; edits over an empty range still make a
    // batch, of the plain kind when none is open.
    void replaceCharacters(TextRange range, const QString& text);
    void replaceCharacters(TextRange range, const AttributedString& text);
    // The same, and what stood in `range` goes to `removed`, moved rather than copied.
    void replaceCharacters(TextRange range, const AttributedString& text, AttributedString& removed);
    // The same, and `text`'s runs are moved in rather than copied.
    void replaceCharacters(TextRange range, AttributedString&& text, AttributedString& removed);
    void deleteCharacters(TextRange range) { replaceCharacters(range, QString()); }
    void setAttributes(TextRange range, const Attributes& attributes);
    void addAttribute(TextRange range, const QString& key, const QVariant& value);
    void addAttributes(TextRange range, const Attributes& attributes);
    void removeAttribute(TextRange range, const QString& key);

    // This text's edits, for what edits a text it is handed (the styler, a
    // Delta) while a batch of this text's is open.
    Edits edits();

    // Overrides do their work, then call this.
    virtual void processEditing();
    // Each edit of a batch, before it is processed: `replaced` (in the text
    // before the edit) became replaced.length + delta units.
    virtual void recordEdit(EditedMask mask, TextRange replaced, qsizetype delta)
    {
        Q_UNUSED(mask);
        Q_UNUSED(replaced);
        Q_UNUSED(delta);
    }

    // Registration order, safe against changes made while the clients are called.
    template <typename T> class ClientList {
    public:
        void add(T* client)
        {
            if (std::find(m_items.begin(), m_items.end(), client) == m_items.end())
                m_items.push_back(client);
        }
        void remove(T* client) { std::erase(m_items, client); }
        bool isEmpty() const { return m_items.empty(); }
        template <typename F> void forEach(F call) const
        {
            const std::vector<T*> snapshot = m_items;
            for (T* client : snapshot) {
                if (std::find(m_items.begin(), m_items.end(), client) != m_items.end())
                    call(*client);
            }
        }

    private:
        std::vector<T*> m_items;
    };

private:
    // An edit joins the open batch, or makes one of its own.
    void beginEdit() { beginEditing(Change {}); }
    void edited(EditedMask mask, TextRange replaced, qsizetype delta);
    // Before `replaced` becomes `inserted`: the known paragraph grows or
    // shrinks with an edit inside its text, and is forgotten otherwise.
    void followKnownParagraph(TextRange replaced, QStringView inserted);
    // Either form of the replacement that hands back what it took out.
    template <typename Text>
    void replaceCharactersTaking(TextRange range, Text&& text, AttributedString& removed);

    AttributedString m_text;
    int m_editingDepth = 0;
    bool m_processing = false;
    TextRange m_editedRange = TextRange::none();
    EditedMask m_editedMask;
    qsizetype m_changeInLength = 0;
    Change m_change;
    quint64 m_revision = 0;
    mutable TextRange m_knownParagraph = TextRange::none();
    mutable ClientList<Client> m_clients;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TextStorage::EditedMask)

// The right to edit a text, handed to what edits one it is given (the
// styler, a Delta): the holder of a plain copy gives it freely, a note's
// text only to itself while one of its batches is open.
class TextStorage::Edits {
public:
    // A plain copy's edits are its holder's.
    Edits(PlainTextStorage& text);

    const TextStorage& text() const { return m_text; }
    const AttributedString& attributedString() const { return m_text.attributedString(); }
    const QString& string() const { return m_text.string(); }
    qsizetype length() const { return m_text.length(); }
    Attributes attributes(qsizetype index, TextRange* effectiveRange = nullptr) const
    {
        return m_text.attributes(index, effectiveRange);
    }
    TextRange paragraphRange(qsizetype position) const { return m_text.paragraphRange(position); }

    void beginEditing(Change change) { m_text.beginEditing(std::move(change)); }
    void endEditing() { m_text.endEditing(); }
    void replaceCharacters(TextRange range, const QString& text) { m_text.replaceCharacters(range, text); }
    void replaceCharacters(TextRange range, const AttributedString& text)
    {
        m_text.replaceCharacters(range, text);
    }
    void deleteCharacters(TextRange range) { m_text.deleteCharacters(range); }
    void setAttributes(TextRange range, const Attributes& attributes)
    {
        m_text.setAttributes(range, attributes);
    }
    void addAttribute(TextRange range, const QString& key, const QVariant& value)
    {
        m_text.addAttribute(range, key, value);
    }
    void addAttributes(TextRange range, const Attributes& attributes)
    {
        m_text.addAttributes(range, attributes);
    }
    void removeAttribute(TextRange range, const QString& key) { m_text.removeAttribute(range, key); }

private:
    friend class TextStorage;
    explicit Edits(TextStorage& text, int)
        : m_text(text)
    {
    }

    TextStorage& m_text;
};

// A text nobody else follows or shares, edited freely by its holder: a copy
// styled for a preview or on a worker.
class PlainTextStorage final : public TextStorage {
public:
    PlainTextStorage() = default;

    using TextStorage::addAttribute;
    using TextStorage::addAttributes;
    using TextStorage::beginEditing;
    using TextStorage::deleteCharacters;
    using TextStorage::edits;
    using TextStorage::endEditing;
    using TextStorage::removeAttribute;
    using TextStorage::replaceCharacters;
    using TextStorage::setAttributes;
    using TextStorage::setChangeKind;
};

inline TextStorage::Edits::Edits(PlainTextStorage& text)
    : m_text(text)
{
}

inline TextStorage::Edits TextStorage::edits()
{
    return Edits(*this, 0);
}

} // namespace velto
