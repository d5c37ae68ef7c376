/*
 * Ties a view's text to its find bar: the bar is created on first use and then kept, keys reach it
 * only while it is open, and edits that change characters are passed on to it.
 */
#include "app/Editor/NoteFinder.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/FindBar.h"

#include <QKeyEvent>

namespace velto {

NoteFinder::NoteFinder(EditorTextView& view, EditingEngine& engine)
    : m_view(view)
    , m_engine(engine)
{
    m_engine.addStorageClient(*this);
}

NoteFinder::~NoteFinder()
{
    // Undoes the constructor's registration through the engine, which therefore has to outlive
    // this object.
    m_engine.removeStorageClient(*this);
}

void NoteFinder::show()
{
    if (!m_bar)
        m_bar = new FindBar(m_view);
    m_bar->open();
}

void NoteFinder::close()
{
    if (isOpen())
        m_bar->close(false);
}

bool NoteFinder::isOpen() const
{
    return m_bar && m_bar->isOpen();
}

bool NoteFinder::cancel()
{
    if (!isOpen())
        return false;
    m_bar->close();
    return true;
}

bool NoteFinder::handleKey(QKeyEvent* event)
{
    if (!isOpen())
        return false;
    const bool next = event->matches(QKeySequence::FindNext);
    if (!next && !event->matches(QKeySequence::FindPrevious))
        return false;
    m_bar->advance(next);
    return true;
}

void NoteFinder::placeBar()
{
    if (m_bar)
        m_bar->setGeometry(0, 0, m_view.width(), FindBar::barHeight);
}

void NoteFinder::editsProcessed(const TextStorage& storage)
{
    // Edits of attributes alone leave the searched characters as they were, so the bar hears only
    // of character changes.
    if (storage.editedMask().testFlag(TextStorage::Edit::characters) && isOpen())
        m_bar->textChanged();
}

} // namespace velto
