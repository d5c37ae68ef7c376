#pragma once

#include "app/Engine/FormatState.h"

#include <QObject>

namespace velto {

// What one window's editor tells its formatting controls and footer: the
// formatting at the selection, whether a note is shown, word counts, and
// which of the floating bar's rows is open. Equal writes notify nobody.
class FormatModel final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    const FormatState& state() const { return m_state; }
    void setState(const FormatState& state);
    bool hasNote() const { return m_hasNote; }
    void setHasNote(bool hasNote);
    qint64 words() const { return m_words; }
    void setWords(qint64 words);
    qint64 selectedWords() const { return m_selectedWords; }
    void setSelectedWords(qint64 words);

    // At most one row is open: opening one closes the other.
    bool colorsOpen() const { return m_colorsOpen; }
    void setColorsOpen(bool open);
    bool fontsOpen() const { return m_fontsOpen; }
    void setFontsOpen(bool open);

Q_SIGNALS:
    void stateChanged();
    void wordsChanged();
    void selectedWordsChanged();
    void rowsChanged();

private:
    FormatState m_state;
    bool m_hasNote = false;
    qint64 m_words = 0;
    qint64 m_selectedWords = 0;
    bool m_colorsOpen = false;
    bool m_fontsOpen = false;
};

} // namespace velto
