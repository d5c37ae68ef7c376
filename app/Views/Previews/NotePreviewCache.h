#pragma once

#include <QHash>
#include <QImage>
#include <QString>

#include <list>

namespace velto {

// Finished thumbnails by key, within a budget of pixel memory: past it the
// least recently used are dropped, except those a card on screen shows,
// which stay whatever the budget. Main thread only.
class NotePreviewCache {
public:
    struct Entry {
        QImage image;
        // No picture of the note was missing while it was drawn.
        bool complete = false;
    };

    explicit NotePreviewCache(qint64 budget)
        : m_budget(budget)
    {
    }
    NotePreviewCache(const NotePreviewCache&) = delete;
    NotePreviewCache& operator=(const NotePreviewCache&) = delete;

    // What a picture costs: its pixel memory.
    static qint64 cost(const QImage& image) { return qint64(image.bytesPerLine()) * image.height(); }

    // Finds the entry and makes it the most recently used; null when absent.
    const Entry* find(const QString& key);
    // Replaces any entry under the key, then drops what passes the budget.
    void insert(const QString& key, Entry entry);
    // Whether a picture of that many bytes fits without dropping any other.
    bool hasRoomFor(qint64 bytes) const { return m_bytes + bytes <= m_budget; }
    void clear();

    // A card on screen shows the picture under the key, there or still to
    // come; each show is matched by one hide.
    void show(const QString& key);
    void hide(const QString& key);

    qint64 bytes() const { return m_bytes; }
    qint64 budget() const { return m_budget; }
    qsizetype count() const { return m_index.size(); }
    bool contains(const QString& key) const { return m_index.contains(key); }
    bool isShown(const QString& key) const { return m_shown.contains(key); }

private:
    struct Node {
        QString key;
        Entry entry;
        qint64 cost = 0;
    };
    using Order = std::list<Node>;

    void erase(Order::iterator node);
    void trim();

    qint64 m_budget;
    qint64 m_bytes = 0;
    // Most recently used first.
    Order m_order;
    QHash<QString, Order::iterator> m_index;
    QHash<QString, int> m_shown;
};

} // namespace velto
