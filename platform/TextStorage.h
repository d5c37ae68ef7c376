#pragma once

#include "platform/AttributedString.h"

#include <QString>

#include <QFlags>

#include <algorithm>
#include <vector>

namespace velto {

// An attributed string that groups its edits into batches. Edits between
// beginEditing() and the matching endEditing() form one batch; an edit made
// outside any group is a batch of its own. For each batch processEditing()
// runs once, with the edited range (in the final text), the edited mask and
// the change in length readable. Edits made while it runs (restyling) fold
// into the same batch and never start another.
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

    TextStorage() = default;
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

    // A batch opened by the outermost call is of `change`; the calls inside
    // it join it as it is.
    void beginEditing(Change change);
    void beginEditing();
    // An unmatched call is ignored.
    void endEditing();
    // The open batch turns out to be of another kind (a cut that is a move).
    void setChangeKind(Change::Kind kind);

    // Counts the batches: while it stays the same, so do the text and its
    // attributes, however long they are.
    quint64 revision() const { return m_revision; }

    // The pending batch; between batches: TextRange::none(), no mask, 0.
    TextRange editedRange() const { return m_editedRange; }
    EditedMask editedMask() const { return m_editedMask; }
    qsizetype changeInLength() const { return m_changeInLength; }
    const Change& change() const { return m_change; }

    // Ranges are clamped to the text; edits over an empty range still make a batch.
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

    // Clients are called in the order they registered; registering twice
    // changes nothing, and a client may unregister itself or others while called.
    // Following the text changes nothing in it: a read-only holder may too.
    void registerClient(Client& client) const { m_clients.add(&client); }
    void unregisterClient(Client& client) const { m_clients.remove(&client); }

protected:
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

} // namespace velto
