#include "app/Views/Gallery/GalleryAccessible.h"

#include "app/Kit/Accessible.h"
#include "app/Kit/VeltoButtonStyle.h"
#include "app/Model/Application.h"
#include "app/Model/WindowModel.h"
#include "app/Views/Gallery/GalleryMenus.h"
#include "app/Views/Gallery/GalleryText.h"
#include "app/Views/Gallery/GalleryTiles.h"
#include "app/Views/Gallery/GalleryView.h"

#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QEvent>
#include <QPointer>
#include <QSet>

#include <map>
#include <optional>
#include <utility>

namespace velto {

namespace {

// What the page holds, in reading order: section titles, the sections' cards
// as lists, and the views laid on the page.
struct Item {
    enum class Kind { heading, section, view };
    Kind kind = Kind::view;
    QString key; // the heading's title or the section's grid id
    QString name; // a section's, as a reader hears it
    QRectF frame; // a heading's or a section's, in page coordinates
    QList<NoteMeta> cards; // a section's
    QPointer<QWidget> view;
};

// Where a listed note's card stands: its section among the items and its
// place in that section.
struct Place {
    int item = 0;
    int index = 0;
};

QString headingKey(const QString& title)
{
    return QStringLiteral("title:") + title;
}

QString sectionKey(const QString& grid)
{
    return QStringLiteral("list:") + grid;
}

QString cardKey(const QString& id)
{
    return QStringLiteral("card:") + id;
}

GalleryView* galleryOfPage(const QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    const auto* page = static_cast<const QWidget*>(object);
    auto* area = qobject_cast<QAbstractScrollArea*>(page->parentWidget());
    auto* gallery = area ? qobject_cast<GalleryView*>(area->parentWidget()) : nullptr;
    return gallery && gallery->scrollArea() == area && area->viewport() == page ? gallery : nullptr;
}

// Keeps the page's items and the interfaces that stand for the painted ones,
// and tells assistive technologies what the keys and picks change.
//
// A reader asks from the bridge at any time, while the list may have changed
// under it: reading only ever refreshes the items, never deletes an interface.
// Interfaces of what left the page are forgotten on a later turn of the event
// loop, so the one a question is about outlives the answer.
class GalleryIndex final : public QObject {
public:
    explicit GalleryIndex(GalleryView* gallery)
        : QObject(gallery->scrollArea()->viewport())
        , m_gallery(gallery)
    {
        WindowModel& model = gallery->model();
        for (auto signal :
            {&NoteList::sectionsChanged, &NoteList::trashNotesChanged, &NoteList::sidebarChanged})
            connect(&model.list(), signal, this, &GalleryIndex::stale);
        connect(&model, &WindowModel::openIDChanged, this, &GalleryIndex::stale);
        for (auto signal : {&NoteSearch::textChanged, &NoteSearch::snippetsChanged})
            connect(&model.search(), signal, this, &GalleryIndex::stale);
        Application& app = model.app();
        for (auto signal : {&NoteIndex::notesChanged, &NoteIndex::foldersChanged,
                 &NoteIndex::guestNotesChanged, &NoteIndex::sharedIDsChanged, &NoteIndex::peerListsChanged})
            connect(&app.index(), signal, this, &GalleryIndex::stale);
        noteSelected();
        connect(&model.selection(), &NoteSelection::selectedIDChanged, this, [this] {
            // The card that had the keys went (to Recently Deleted, or for
            // good): what the command says is heard first and alone; its
            // neighbour is heard when the keys move on, even to where they
            // stand already. Found again, the card that went is another
            // element, or a reader that still stands on it would say nothing.
            if (const std::optional<QString> gone = noteSelected()) {
                retire(*gone);
                m_focusTold = m_withheld = m_selected;
                return;
            }
            if (m_gallery->gridFocused())
                focusSelected();
        });
        connect(gallery, &GalleryView::keysStepped, this, [this] {
            if (std::exchange(m_withheld, std::nullopt) == m_gallery->model().selection().selectedID())
                m_focusTold.reset();
            focusSelected();
        });
        connect(&model.selection(), &NoteSelection::pickedChanged, this, &GalleryIndex::picksChanged);
        connect(gallery, &GalleryView::cardWordsChanged, this, &GalleryIndex::reworded);
        m_picked = model.selection().picked();
        gallery->scrollArea()->installEventFilter(this);
    }
    ~GalleryIndex() override { forget({}); }

    GalleryView* gallery() const { return m_gallery; }

    const std::vector<Item>& items()
    {
        if (!m_gallery)
            m_items.clear();
        else if (m_stale || m_builtFor != m_gallery->layoutVersion())
            rebuild();
        return m_items;
    }
    // The interface of the item at index, of a section, and of a listed note's card.
    QAccessibleInterface* element(int index);
    QAccessibleInterface* section(const QString& grid);
    QAccessibleInterface* card(const QString& id);

    std::optional<Place> place(const QString& id)
    {
        items();
        const auto found = m_places.find(id);
        return found == m_places.end() ? std::nullopt : std::optional<Place>(found->second);
    }
    // Copies: the items may be rebuilt by the next read.
    std::optional<NoteMeta> note(const QString& id)
    {
        const std::optional<Place> at = place(id);
        return at ? std::optional<NoteMeta>(m_items[at->item].cards[at->index]) : std::nullopt;
    }
    std::optional<Item> item(Item::Kind kind, const QString& key)
    {
        for (const Item& item : items())
            if (item.kind == kind && item.key == key)
                return item;
        return std::nullopt;
    }
    // The grid id of the section a listed note's card stands in.
    std::optional<QString> sectionOf(const QString& id)
    {
        const std::optional<Place> at = place(id);
        return at ? std::optional<QString>(m_items[at->item].key) : std::nullopt;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // After the grid's own focus news, so the card is what is heard.
        if (event->type() == QEvent::FocusIn) {
            m_focusTold.reset();
            QMetaObject::invokeMethod(this, &GalleryIndex::focusSelected, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void stale()
    {
        if (m_stale)
            return;
        m_stale = true;
        // Told once the gallery has laid the page out anew.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_gallery || !Accessible::listening(m_gallery))
                    return;
                reordered();
                renamed();
            },
            Qt::QueuedConnection);
    }
    // The page and every list a reader has met hold other children now.
    void reordered()
    {
        items();
        QAccessibleEvent page(m_gallery->scrollArea()->viewport(), QAccessible::ObjectReorder);
        Accessible::tell(m_gallery, page);
        QStringList lists;
        for (const Item& item : m_items)
            if (item.kind == Item::Kind::section && m_elements.count(sectionKey(item.key)))
                lists << item.key;
        for (const QString& grid : lists)
            if (QAccessibleInterface* list = section(grid)) {
                QAccessibleEvent event(list, QAccessible::ObjectReorder);
                Accessible::tell(m_gallery, event);
            }
    }
    // What a listed card's element says now: its name and its description.
    std::pair<QString, QString> spoken(const NoteMeta& note) const
    {
        const NoteCard card = m_gallery->card(note);
        return {card.spokenName(), card.spokenDescription(m_gallery->model().app().now())};
    }
    // A reader keeps the words it was given: each card it met whose words
    // changed (a title edited elsewhere, a pin, a move) is told anew.
    void renamed()
    {
        // Telling a reader lets it read, and reading may rebuild the items:
        // walk a copy of the ids.
        items();
        std::vector<QString> ids;
        ids.reserve(m_spoken.size());
        for (const auto& entry : m_spoken)
            ids.push_back(entry.first);
        for (const QString& id : ids) {
            const std::optional<NoteMeta> listed = note(id);
            const auto said = m_spoken.find(id);
            if (!listed || said == m_spoken.end())
                continue;
            const std::pair<QString, QString> now = spoken(*listed);
            const bool named = now.first != said->second.first;
            const bool described = now.second != said->second.second;
            said->second = now;
            if (named)
                send(id, QAccessible::NameChanged);
            if (described)
                send(id, QAccessible::DescriptionChanged);
        }
    }
    // Words that arrive one note at a time are told together, once the burst is over.
    void reworded()
    {
        if (std::exchange(m_rewording, true))
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_rewording = false;
                if (m_gallery && Accessible::listening(m_gallery))
                    renamed();
            },
            Qt::QueuedConnection);
    }
    void rebuild();
    // Makes the interface for key once; the same one while it stands.
    QAccessibleInterface* known(const QString& key, const std::function<QAccessibleInterface*()>& make);
    void forgetLater();
    void forget(const QSet<QString>& keep);
    void focusSelected();
    // Keeps the selected note and whether it was deleted; the note selected
    // before when it left the notes or Recently Deleted since.
    std::optional<QString> noteSelected()
    {
        const QHash<QString, NoteMeta>& notes = m_gallery->model().app().index().notes();
        const std::optional<QString> was
            = std::exchange(m_selected, m_gallery->model().selection().selectedID());
        const bool wasDeleted
            = std::exchange(m_selectedDeleted, m_selected && notes.value(*m_selected).deleted.has_value());
        if (!was)
            return std::nullopt;
        const auto found = notes.constFind(*was);
        if (found == notes.constEnd() || found->deleted.has_value() != wasDeleted)
            return was;
        return std::nullopt;
    }
    // The card's element is let go of: the next one made for it is new.
    void retire(const QString& id)
    {
        const auto it = m_elements.find(cardKey(id));
        if (it == m_elements.end())
            return;
        m_retired.push_back(it->second);
        m_elements.erase(it);
        m_spoken.erase(id);
        forgetLater();
    }
    void picksChanged();
    void send(const QString& id, QAccessible::Event type)
    {
        if (!Accessible::listening(m_gallery))
            return;
        if (QAccessibleInterface* iface = card(id)) {
            QAccessibleEvent event(iface, type);
            Accessible::tell(m_gallery, event);
        }
    }

    QPointer<GalleryView> m_gallery;
    std::vector<Item> m_items;
    std::map<QString, Place> m_places;
    bool m_stale = true;
    bool m_rewording = false;
    bool m_forgetting = false;
    // Elements let go of, deleted with the next that are forgotten.
    std::vector<QAccessible::Id> m_retired;
    quint64 m_builtFor = 0;
    std::map<QString, QAccessible::Id> m_elements;
    // By note id, what each card's element last said: its name and description.
    std::map<QString, std::pair<QString, QString>> m_spoken;
    QSet<QString> m_picked;
    // The card last told as the focus since the grid took the keys.
    std::optional<QString> m_focusTold;
    // The neighbour a delete selected, not yet heard.
    std::optional<QString> m_withheld;
    std::optional<QString> m_selected;
    bool m_selectedDeleted = false;
};

GalleryIndex* indexOf(const GalleryView& gallery)
{
    // Not a Q_OBJECT: found by its type, not by qobject_cast.
    for (QObject* child : gallery.scrollArea()->viewport()->children())
        if (auto* index = dynamic_cast<GalleryIndex*>(child))
            return index;
    return new GalleryIndex(const_cast<GalleryView*>(&gallery));
}

QRect toScreen(const QWidget* view, const QRectF& local)
{
    const QRect r = local.toAlignedRect();
    return QRect(view->mapToGlobal(r.topLeft()), r.size());
}

// The part of the gallery a card or title shows in: under the pinned header.
QRectF shownArea(const GalleryView& gallery)
{
    return QRectF(0, gallery.headerHeight(), gallery.width(), gallery.height() - gallery.headerHeight());
}

class PaintedElement : public QAccessibleInterface {
public:
    PaintedElement(GalleryIndex* index, QString key)
        : m_index(index)
        , m_key(std::move(key))
    {
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override
    {
        return alive() ? m_index->gallery()->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        return alive() ? GalleryAccessible::page(*m_index->gallery()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override { }
    const QString& key() const { return m_key; }

protected:
    bool alive() const { return m_index && m_index->gallery(); }
    GalleryView* gallery() const { return m_index->gallery(); }
    // A frame in page coordinates, as the gallery shows it now.
    std::optional<QRectF> shown(const std::optional<QRectF>& frame) const
    {
        return frame ? std::optional<QRectF>(frame->translated(0, -gallery()->scrollY())) : std::nullopt;
    }
    QAccessible::State common(const std::optional<QRectF>& frame) const
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.invisible = !gallery()->isVisible();
        s.offscreen = !frame || !shownArea(*gallery()).intersects(*frame);
        return s;
    }

    QPointer<GalleryIndex> m_index;
    QString m_key;
};

// A section's title, painted over its grid.
class HeadingElement final : public PaintedElement {
public:
    using PaintedElement::PaintedElement;
    bool isValid() const override { return alive() && m_index->item(Item::Kind::heading, m_key).has_value(); }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? m_key : QString();
    }
    QRect rect() const override
    {
        const std::optional<QRectF> f = frame();
        return f ? toScreen(gallery(), *f) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Heading; }
    QAccessible::State state() const override { return common(frame()); }

private:
    std::optional<QRectF> frame() const
    {
        const std::optional<Item> item = alive() ? m_index->item(Item::Kind::heading, m_key) : std::nullopt;
        return item ? shown(item->frame) : std::nullopt;
    }
};

// A section's grid of cards: a list, so a reader says where a card stands in it.
class SectionElement final : public PaintedElement {
public:
    using PaintedElement::PaintedElement;
    bool isValid() const override { return alive() && m_index->item(Item::Kind::section, m_key).has_value(); }
    QString text(QAccessible::Text t) const override
    {
        const std::optional<Item> item = alive() ? m_index->item(Item::Kind::section, m_key) : std::nullopt;
        return t == QAccessible::Name && item ? item->name : QString();
    }
    QRect rect() const override
    {
        const std::optional<QRectF> f = frame();
        return f ? toScreen(gallery(), *f) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::List; }
    QAccessible::State state() const override { return common(frame()); }
    int childCount() const override { return int(cards().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<NoteMeta> all = cards();
        return index >= 0 && index < all.size() ? m_index->card(all[index].id) : nullptr;
    }
    // By the card's own place: asking one card never makes the others.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* card = dynamic_cast<const PaintedElement*>(child);
        if (!alive() || !card || child->role() != QAccessible::ListItem || m_index->sectionOf(card->key()) != m_key)
            return -1;
        const std::optional<Place> at = m_index->place(card->key());
        return at ? at->index : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        if (!alive())
            return nullptr;
        const std::optional<QString> id = gallery()->cardAt(QPointF(gallery()->mapFromGlobal(QPoint(x, y))));
        return id && m_index->sectionOf(*id) == m_key ? m_index->card(*id) : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        if (!alive() || !gallery()->gridFocused())
            return nullptr;
        const std::optional<QString>& id = gallery()->model().selection().selectedID();
        return id && m_index->sectionOf(*id) == m_key ? m_index->card(*id) : nullptr;
    }

private:
    QList<NoteMeta> cards() const
    {
        const std::optional<Item> item = alive() ? m_index->item(Item::Kind::section, m_key) : std::nullopt;
        return item ? item->cards : QList<NoteMeta> {};
    }
    std::optional<QRectF> frame() const
    {
        const std::optional<Item> item = alive() ? m_index->item(Item::Kind::section, m_key) : std::nullopt;
        return item ? shown(item->frame) : std::nullopt;
    }
};

// A note's card: an item of its section's list that opens the note, with its
// context menu's rows as actions.
class CardElement final : public PaintedElement, public QAccessibleActionInterface {
public:
    using PaintedElement::PaintedElement;
    bool isValid() const override { return alive() && m_index->place(m_key).has_value(); }
    QAccessibleInterface* parent() const override
    {
        const std::optional<QString> grid = alive() ? m_index->sectionOf(m_key) : std::nullopt;
        return grid ? m_index->section(*grid) : PaintedElement::parent();
    }
    QString text(QAccessible::Text t) const override
    {
        const std::optional<NoteMeta> note = alive() ? m_index->note(m_key) : std::nullopt;
        if (!note)
            return {};
        const NoteCard card = gallery()->card(*note);
        if (t == QAccessible::Name)
            return card.spokenName();
        if (t == QAccessible::Description)
            return card.spokenDescription(gallery()->model().app().now());
        return {};
    }
    QRect rect() const override
    {
        const std::optional<QRectF> frame = isValid() ? gallery()->cardFrame(m_key) : std::nullopt;
        return frame ? toScreen(gallery(), *frame) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s = common(isValid() ? gallery()->cardFrame(m_key) : std::nullopt);
        const std::optional<NoteMeta> note = s.invalid ? std::nullopt : m_index->note(m_key);
        if (!note)
            return s;
        const NoteCard card = gallery()->card(*note);
        const WindowModel& model = gallery()->model();
        s.focusable = s.selectable = true;
        s.selected = card.picked || card.selected;
        s.focused = gallery()->gridFocused() && model.selection().selectedID() == m_key;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override
    {
        if (!isValid())
            return {};
        return QStringList {pressAction()} + Accessible::actionNames(entries());
    }
    void doAction(const QString& name) override
    {
        if (!isValid())
            return;
        if (name == pressAction())
            press();
        else
            Accessible::runAction(entries(), name);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    std::vector<MenuEntry> entries() const
    {
        const std::optional<NoteMeta> note = m_index->note(m_key);
        return note ? GalleryMenus::entries(gallery()->model(), *note) : std::vector<MenuEntry> {};
    }
    // Opens the note; while picking, toggles its pick instead, but a guest
    // note (which cannot be picked) still opens.
    void press()
    {
        GalleryView* view = gallery();
        WindowModel& model = view->model();
        // A copy: what the command changes must not change the id it acts on.
        const QString id = m_key;
        const bool picking = model.selection().pickMode() || !model.selection().picked().isEmpty();
        const bool guest = view->guestInfo && view->guestInfo(id).has_value();
        if (picking && !guest)
            model.selection().pick(id, NoteSelection::PickMode::toggle);
        else
            model.open(id);
    }
};

QAccessibleInterface* GalleryIndex::known(
    const QString& key, const std::function<QAccessibleInterface*()>& make)
{
    if (const auto it = m_elements.find(key); it != m_elements.end())
        if (QAccessibleInterface* found = QAccessible::accessibleInterface(it->second))
            return found;
    const QAccessible::Id id = QAccessible::registerAccessibleInterface(make());
    m_elements[key] = id;
    return QAccessible::accessibleInterface(id);
}

QAccessibleInterface* GalleryIndex::element(int index)
{
    const std::vector<Item>& all = items();
    if (index < 0 || index >= int(all.size()))
        return nullptr;
    // Copies: making an element may read the items anew.
    const Item::Kind kind = all[index].kind;
    const QString key = all[index].key;
    switch (kind) {
    case Item::Kind::view: {
        QWidget* view = all[index].view.data();
        return view ? QAccessible::queryAccessibleInterface(view) : nullptr;
    }
    case Item::Kind::heading:
        return known(headingKey(key), [this, key] { return new HeadingElement(this, key); });
    case Item::Kind::section:
        return section(key);
    }
    return nullptr;
}

QAccessibleInterface* GalleryIndex::section(const QString& grid)
{
    if (!item(Item::Kind::section, grid))
        return nullptr;
    return known(sectionKey(grid), [this, grid] { return new SectionElement(this, grid); });
}

QAccessibleInterface* GalleryIndex::card(const QString& id)
{
    const std::optional<NoteMeta> listed = note(id);
    if (!listed)
        return nullptr;
    const QString key = cardKey(id);
    const bool fresh = !m_elements.count(key) || !QAccessible::accessibleInterface(m_elements[key]);
    QAccessibleInterface* made = known(key, [this, id] { return new CardElement(this, id); });
    if (fresh)
        m_spoken[id] = spoken(*listed);
    return made;
}

void GalleryIndex::rebuild()
{
    m_stale = false;
    m_builtFor = m_gallery->layoutVersion();
    m_items.clear();
    m_places.clear();
    const GalleryView& gallery = *m_gallery;
    const WindowModel& model = gallery.model();
    const GalleryLayout::Page& page = gallery.page();
    auto addView = [this](QWidget* view) {
        if (!view || view->isHidden())
            return;
        Item& item = m_items.emplace_back();
        item.view = view;
    };
    auto addHeading = [this](const QString& title, const QRectF& frame) {
        Item& item = m_items.emplace_back();
        item.kind = Item::Kind::heading;
        item.key = title;
        item.frame = frame;
    };
    auto addSection
        = [this, &page](const GalleryLayout::Grid& grid, const QString& name, const QList<NoteMeta>& notes) {
              if (notes.isEmpty())
                  return;
              Item& item = m_items.emplace_back();
              item.kind = Item::Kind::section;
              item.key = grid.id;
              item.name = name;
              item.frame = QRectF(grid.origin, QSizeF(page.gridWidth, grid.height));
              item.cards = notes;
              for (int i = 0; i < notes.size(); ++i)
                  m_places[notes[i].id] = Place {int(m_items.size()) - 1, i};
          };
    for (const GalleryLayout::Grid& grid : page.grids) {
        if (grid.id == QStringLiteral("trash"))
            continue;
        for (const NoteSection& section : model.list().sections()) {
            if (section.id != grid.id)
                continue;
            if (grid.title && !section.title.isEmpty())
                addHeading(section.title, *grid.title);
            addSection(
                grid, section.title.isEmpty() ? GalleryText::tr("Notes") : section.title, section.notes);
        }
    }
    addView(gallery.newTile());
    addView(gallery.liveEmpty());
    const QString trash = GalleryText::tr("Recently Deleted");
    if (page.trashHeading) {
        addHeading(trash, *page.trashHeading);
        addView(gallery.emptyTrashButton());
    }
    if (const GalleryLayout::Grid* grid = page.grid(QStringLiteral("trash")))
        addSection(*grid, trash, model.list().trashNotes());
    forgetLater();
}

void GalleryIndex::forgetLater()
{
    if (std::exchange(m_forgetting, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Reading may rebuild the items, which asks for no second turn.
            const std::vector<Item>& all = items();
            m_forgetting = false;
            QSet<QString> keep;
            for (const Item& item : all) {
                if (item.kind == Item::Kind::heading)
                    keep << headingKey(item.key);
                if (item.kind != Item::Kind::section)
                    continue;
                keep << sectionKey(item.key);
                for (const NoteMeta& note : item.cards)
                    keep << cardKey(note.id);
            }
            forget(keep);
        },
        Qt::QueuedConnection);
}

void GalleryIndex::forget(const QSet<QString>& keep)
{
    // Out of both maps before any interface goes, so nothing a deletion sets
    // off meets an entry half removed.
    std::vector<QAccessible::Id> gone = std::exchange(m_retired, {});
    for (auto it = m_elements.begin(); it != m_elements.end();) {
        if (keep.contains(it->first)) {
            ++it;
            continue;
        }
        gone.push_back(it->second);
        if (it->first.startsWith(QStringLiteral("card:")))
            m_spoken.erase(it->first.mid(5));
        it = m_elements.erase(it);
    }
    for (const QAccessible::Id id : gone)
        if (QAccessible::accessibleInterface(id))
            QAccessible::deleteAccessibleInterface(id);
}

void GalleryIndex::focusSelected()
{
    if (!m_gallery || !m_gallery->gridFocused())
        return;
    const std::optional<QString>& id = m_gallery->model().selection().selectedID();
    // Tab into the grid both chooses a card and brings the grid's focus news: told once.
    if (!id || id == m_focusTold)
        return;
    m_focusTold = id;
    send(*id, QAccessible::Focus);
}

void GalleryIndex::picksChanged()
{
    const QSet<QString> now = m_gallery->model().selection().picked();
    const QSet<QString> changed = (now - m_picked) + (m_picked - now);
    m_picked = now;
    for (const QString& id : changed)
        send(id, QAccessible::Selection);
}

// The canvas's page: its children are the items, not its child widgets.
class PageElement final : public QAccessibleWidget {
public:
    PageElement(QWidget* page, GalleryIndex* index)
        : QAccessibleWidget(page, QAccessible::Pane)
        , m_index(index)
    {
    }
    // The grid around it carries the name and the keyboard; the page only holds the items.
    QString text(QAccessible::Text) const override { return {}; }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.focusable = s.focused = false;
        return s;
    }
    int childCount() const override { return m_index ? int(m_index->items().size()) : 0; }
    QAccessibleInterface* child(int index) const override
    {
        return m_index ? m_index->element(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!m_index || !child)
            return -1;
        for (int i = 0; i < childCount(); ++i)
            if (m_index->element(i) == child)
                return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Views laid on the page are above the cards.
        for (int i = childCount() - 1; i >= 0; --i) {
            QAccessibleInterface* c = child(i);
            if (c && !c->state().invisible && !c->state().offscreen && c->rect().contains(x, y))
                return c;
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        if (!m_index || !m_index->gallery()->gridFocused())
            return nullptr;
        const std::optional<QString>& id = m_index->gallery()->model().selection().selectedID();
        return id ? m_index->card(*id) : nullptr;
    }

private:
    QPointer<GalleryIndex> m_index;
};

QAccessibleInterface* pageFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String("QWidget"))
        return nullptr;
    GalleryView* gallery = galleryOfPage(object);
    return gallery ? new PageElement(static_cast<QWidget*>(object), indexOf(*gallery)) : nullptr;
}

} // namespace

void GalleryAccessible::install()
{
    // After the kit's, so the page's interface is this one.
    Accessible::install();
    static const bool installed = (QAccessible::installFactory(pageFactory), true);
    Q_UNUSED(installed);
}

void GalleryAccessible::attach(GalleryView& gallery)
{
    install();
    indexOf(gallery);
}

QAccessibleInterface* GalleryAccessible::page(const GalleryView& gallery)
{
    return QAccessible::queryAccessibleInterface(gallery.scrollArea()->viewport());
}

QAccessibleInterface* GalleryAccessible::card(const GalleryView& gallery, const QString& id)
{
    return indexOf(gallery)->card(id);
}

} // namespace velto
