#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace velto {

class Application;
class NoteList;
class TransitionScope;
struct NoteMeta;

// The selection in one window's note list: the selected note, and the notes
// picked for a command with the anchor a Shift-click extends from. Main
// thread only; setters notify only on a real change.
class NoteSelection final : public QObject {
    Q_OBJECT

public:
    NoteSelection(
        Application& app, const NoteList& list, TransitionScope& transitions, QObject* parent = nullptr);

    const std::optional<QString>& selectedID() const { return m_selectedID; }
    // Remembers a library note for the next launch.
    void setSelectedID(const std::optional<QString>& id);
    // The library entry of the selection; none for a guest note.
    std::optional<NoteMeta> selectedNote() const;
    // Moves the selection within the list, stopping at either end.
    void selectAdjacent(int offset);

    const QSet<QString>& picked() const { return m_picked; }
    // The picked ids in list order.
    QStringList pickedInOrder() const;
    bool pickMode() const { return m_pickMode; }
    enum class PickMode { toggle, extend };
    // A click that picks; selects the note too.
    void pick(const QString& id, PickMode mode);
    void pickAll();
    // The rubber band: replaces the picked set with its visible ids.
    void setPicked(const QSet<QString>& ids);
    void beginPicking();
    void clearPicked();
    // Empties the picked set after a command; picking goes on.
    void unpick();
    void dropAnchor();
    // Drops the picks that left the list.
    void keepVisible();
    // Ends picking at once, as the window closes.
    void reset();

    // Whether the list shows the selection to the person now (the outline
    // on the focused grid); the list tells it. A command on the selection
    // acts only on one that can be seen.
    bool shown() const { return m_shown; }
    void setShown(bool shown);

    static constexpr QLatin1StringView lastNoteKey {"lastNote"};

    // MARK: For tests

    const std::optional<QString>& pickAnchor() const { return m_pickAnchor; }

Q_SIGNALS:
    void selectedIDChanged();
    void pickedChanged();
    void pickModeChanged();
    void pickAnchorChanged();
    void shownChanged();

private:
    void assignPicked(const QSet<QString>& ids);
    void setPickMode(bool on);
    void setPickAnchor(const std::optional<QString>& id);

    Application& m_app;
    const NoteList& m_list;
    TransitionScope& m_transitions;
    std::optional<QString> m_selectedID;
    QSet<QString> m_picked;
    bool m_pickMode = false;
    std::optional<QString> m_pickAnchor;
    bool m_shown = false;
};

} // namespace velto
