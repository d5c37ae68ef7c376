/*
 * Keeps the values a window's controls read and signals their changes. Setters that signal store
 * first, so a directly connected slot reads the new value, and the two row flags share one signal.
 */
#include "app/Engine/FormatModel.h"

namespace velto {

void FormatModel::setState(const FormatState& state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void FormatModel::setHasNote(bool hasNote)
{
    if (m_hasNote == hasNote)
        return;
    m_hasNote = hasNote;
}

void FormatModel::setWords(qint64 words)
{
    if (m_words == words)
        return;
    m_words = words;
    Q_EMIT wordsChanged();
}

void FormatModel::setSelectedWords(qint64 words)
{
    if (m_selectedWords == words)
        return;
    m_selectedWords = words;
    Q_EMIT selectedWordsChanged();
}

void FormatModel::setColorsOpen(bool open)
{
    // Judged before either flag is written: with fonts open, setColorsOpen(true) changes both
    // flags yet emits rowsChanged once.
    const bool changed = m_colorsOpen != open || (open && m_fontsOpen);
    m_colorsOpen = open;
    if (open)
        m_fontsOpen = false;
    if (changed)
        Q_EMIT rowsChanged();
}

void FormatModel::setFontsOpen(bool open)
{
    const bool changed = m_fontsOpen != open || (open && m_colorsOpen);
    m_fontsOpen = open;
    if (open)
        m_colorsOpen = false;
    if (changed)
        Q_EMIT rowsChanged();
}

} // namespace velto
