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

namespace velto {

namespace {

// What the page holds, in reading order.
struct Item {
    enum class Kind { heading, card, view };
    Kind kind = Kind::view;
    QString key; // the heading's title or the card's note id
    QRectF frame; // a heading's, in page coordinates
    NoteMeta note; // a card's
    QPointer<QWidget> view;
};

class GalleryIndex;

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
        Application& core = model.core();
        for (auto signal : {&NoteIndex::notesChanged, &NoteIndex::foldersChanged,
                 &NoteIndex::guestNotesChanged, &NoteIndex::sharedIDsChanged, &NoteIndex::peerListsChanged})
            connect(&core.index(), signal, this, &GalleryIndex::stale);
        connect(&model.selection(), &NoteSelection::selectedIDChanged, this, [this] {
            if (m_gallery->gridFocused())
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
    QAccessibleInterface* element(int index);
    std::optional<int> indexOfCard(const QString& id)
    {
        const std::vector<Item>& all = items();
        for (int i = 0; i < int(all.size()); ++i)
            if (all[i].kind == Item::Kind::card && all[i].key == id)
                return i;
        return std::nullopt;
    }
    std::optional<NoteMeta> note(const QString& id)
    {
        const std::optional<int> index = indexOfCard(id);
        return index ? std::optional<NoteMeta>(m_items[*index].note) : std::nullopt;
    }
    // A copy: the items may be rebuilt by the next read.
    std::optional<QRectF> heading(const QString& key)
    {
        for (const Item& item : items())
            if (item.kind == Item::Kind::heading && item.key == key)
                return item.frame;
        return std::nullopt;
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
                if (!m_gallery || !Accessible::listening())
                    return;
                QAccessibleEvent event(m_gallery->scrollArea()->viewport(), QAccessible::ObjectReorder);
                Accessible::tell(event);
                renamed();
            },
            Qt::QueuedConnection);
    }
    // What a listed card's element says now: its name and its description.
    std::pair<QString, QString> spoken(const NoteMeta& note) const
    {
        const NoteCard card = m_gallery->card(note);
        return {card.spokenName(), card.spokenDescription(m_gallery->model().core().now())};
    }
    // A reader keeps the words it was given: each card it met whose words
    // changed (a title edited elsewhere, a pin, a move) is told anew.
    void renamed()
    {
        // Reading a card may rebuild the items and so drop or add entries of
        // m_spoken, and telling a reader lets it read: walk a copy of the ids.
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
                if (m_gallery && Accessible::listening())
                    renamed();
            },
            Qt::QueuedConnection);
    }
    void rebuild();
    void forget(const QSet<QString>& keep);
    void focusSelected();
    void picksChanged();
    void send(const QString& id, QAccessible::Event type)
    {
        if (!Accessible::listening())
            return;
        if (QAccessibleInterface* iface = GalleryAccessible::card(*m_gallery, id)) {
            QAccessibleEvent event(iface, type);
            Accessible::tell(event);
        }
    }

    QPointer<GalleryView> m_gallery;
    std::vector<Item> m_items;
    bool m_stale = true;
    bool m_rewording = false;
    quint64 m_builtFor = 0;
    std::map<QString, QAccessible::Id> m_elements;
    // By note id, what each card's element last said: its name and description.
    std::map<QString, std::pair<QString, QString>> m_spoken;
    QSet<QString> m_picked;
    // The card last told as the focus since the grid took the keys.
    std::optional<QString> m_focusTold;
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
        return m_index ? m_index->gallery()->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        return m_index ? GalleryAccessible::page(*m_index->gallery()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override { }

protected:
    GalleryView* gallery() const { return m_index->gallery(); }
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
    bool isValid() const override
    {
        return m_index && m_index->gallery() && m_index->heading(m_key).has_value();
    }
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
        const std::optional<QRectF> frame = m_index && m_index->gallery() ? m_index->heading(m_key) : std::nullopt;
        return frame ? std::optional<QRectF>(frame->translated(0, -gallery()->scrollY())) : std::nullopt;
    }
};

// A note's card: a button that opens the note, with its context menu's rows as actions.
class CardElement final : public PaintedElement, public QAccessibleActionInterface {
public:
    using PaintedElement::PaintedElement;
    bool isValid() const override { return m_index && m_index->gallery() && m_index->indexOfCard(m_key); }
    QString text(QAccessible::Text t) const override
    {
        const std::optional<NoteMeta> note = isValid() ? m_index->note(m_key) : std::nullopt;
        if (!note)
            return {};
        const NoteCard card = gallery()->card(*note);
        if (t == QAccessible::Name)
            return card.spokenName();
        if (t == QAccessible::Description)
            return card.spokenDescription(gallery()->model().core().now());
        return {};
    }
    QRect rect() const override
    {
        const std::optional<QRectF> frame = isValid() ? gallery()->cardFrame(m_key) : std::nullopt;
        return frame ? toScreen(gallery(), *frame) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State s = common(isValid() ? gallery()->cardFrame(m_key) : std::nullopt);
        if (s.invalid)
            return s;
        const std::optional<NoteMeta> note = m_index->note(m_key);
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
        return GalleryMenus::entries(gallery()->model(), *m_index->note(m_key));
    }
    // Opens the note; while picking, toggles its pick instead, but a guest
    // note (which cannot be picked) still opens.
    void press()
    {
        GalleryView* view = gallery();
        WindowModel& model = view->model();
        const bool picking = model.selection().pickMode() || !model.selection().picked().isEmpty();
        const bool guest = view->guestInfo && view->guestInfo(m_key).has_value();
        if (picking && !guest)
            model.selection().pick(m_key, NoteSelection::PickMode::toggle);
        else
            model.open(m_key);
    }
};

QAccessibleInterface* GalleryIndex::element(int index)
{
    const std::vector<Item>& all = items();
    if (index < 0 || index >= int(all.size()))
        return nullptr;
    // A copy: reading the card's words must not stand on the list it may change.
    const Item item = all[index];
    if (item.kind == Item::Kind::view)
        return item.view ? QAccessible::queryAccessibleInterface(item.view.data()) : nullptr;
    const QString key
        = (item.kind == Item::Kind::card ? QStringLiteral("card:") : QStringLiteral("title:")) + item.key;
    if (const auto it = m_elements.find(key); it != m_elements.end())
        if (QAccessibleInterface* known = QAccessible::accessibleInterface(it->second))
            return known;
    QAccessibleInterface* made = item.kind == Item::Kind::card
        ? static_cast<QAccessibleInterface*>(new CardElement(this, item.key))
        : new HeadingElement(this, item.key);
    const QAccessible::Id id = QAccessible::registerAccessibleInterface(made);
    m_elements[key] = id;
    if (item.kind == Item::Kind::card)
        m_spoken[item.key] = spoken(item.note);
    return QAccessible::accessibleInterface(id);
}

void GalleryIndex::rebuild()
{
    m_stale = false;
    m_builtFor = m_gallery->layoutVersion();
    m_items.clear();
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
    auto addCards = [this](const QList<NoteMeta>& notes) {
        for (const NoteMeta& note : notes) {
            Item& item = m_items.emplace_back();
            item.kind = Item::Kind::card;
            item.key = note.id;
            item.note = note;
        }
    };
    for (const GalleryLayout::Grid& grid : page.grids) {
        if (grid.id == QStringLiteral("trash"))
            continue;
        for (const NoteSection& section : model.list().sections()) {
            if (section.id != grid.id)
                continue;
            if (grid.title && !section.title.isEmpty())
                addHeading(section.title, *grid.title);
            addCards(section.notes);
        }
    }
    addView(gallery.newTile());
    addView(gallery.liveEmpty());
    if (page.trashHeading) {
        addHeading(GalleryText::tr("Recently Deleted"), *page.trashHeading);
        addView(gallery.emptyTrashButton());
    }
    if (page.grid(QStringLiteral("trash")))
        addCards(model.list().trashNotes());
    QSet<QString> keep;
    for (const Item& item : m_items)
        if (item.kind != Item::Kind::view)
            keep << (item.kind == Item::Kind::card ? QStringLiteral("card:") : QStringLiteral("title:"))
                    + item.key;
    forget(keep);
}

void GalleryIndex::forget(const QSet<QString>& keep)
{
    // Out of both maps before any interface goes, so nothing a deletion sets
    // off meets an entry half removed.
    std::vector<QAccessible::Id> gone;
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
        // A copy: element() may rebuild the list being walked.
        const std::vector<Item> items = m_index->items();
        for (int i = 0; i < int(items.size()); ++i) {
            const Item& item = items[i];
            if (item.kind == Item::Kind::view ? child->object() == item.view.data()
                                              : m_index->element(i) == child)
                return i;
        }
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
        return id ? GalleryAccessible::card(*m_index->gallery(), *id) : nullptr;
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
    GalleryIndex* index = indexOf(gallery);
    const std::optional<int> at = index->indexOfCard(id);
    return at ? index->element(*at) : nullptr;
}

} // namespace velto
