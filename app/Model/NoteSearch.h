#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace velto {

class Application;

// The search of one window's note list: the field's text and state, and what
// the store found for the text, in its order, with a snippet a note. Main
// thread only; setters notify only on a real change.
class NoteSearch final : public QObject {
    Q_OBJECT

public:
    explicit NoteSearch(Application& app, QObject* parent = nullptr);

    const QString& text() const { return m_text; }
    // Searches for the text in the background; resultsChanged() follows.
    void setText(const QString& text);
    // The text holds more than white space.
    bool searching() const;
    bool presented() const { return m_presented; }
    void setPresented(bool shown);
    bool selectsAll() const { return m_selectsAll; }
    int focusToken() const { return m_focusToken; }
    // Note id to snippet, for the current results.
    const QHash<QString, QString>& snippets() const { return m_snippets; }
    // The ids found, best first; none while the results are not in, or when
    // not searching.
    const std::optional<QStringList>& order() const { return m_order; }
    // The results for the current text are in (always, when not searching).
    bool answered() const { return m_answered == m_generation; }
    // Shows and focuses the search field; with a text, searches for it.
    void begin(const std::optional<QString>& text);

    static constexpr int limit = 300;
    // A key that starts a search from the list: one printable, non-space
    // character, with no modifier but Shift.
    static bool startsSearch(const QString& text, Qt::KeyboardModifiers modifiers);

Q_SIGNALS:
    void textChanged();
    void focusTokenChanged();
    void snippetsChanged();
    // The results for the text are in (at once when there is nothing to search).
    void resultsChanged();

private:
    void search();
    void setSnippets(const QHash<QString, QString>& snippets);

    Application& m_app;
    QString m_text;
    bool m_presented = false;
    bool m_selectsAll = false;
    int m_focusToken = 0;
    QHash<QString, QString> m_snippets;
    std::optional<QStringList> m_order;
    // Results of an earlier text are dropped.
    int m_generation = 0;
    int m_answered = 0;
};

} // namespace velto
