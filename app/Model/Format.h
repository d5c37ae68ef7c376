#pragma once

#include "app/Model/Commands.h"

#include <QDateTime>
#include <QKeySequence>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace velto {

// The interface language and locale, and the texts every view formats with
// them. The values are fixed at first use; a language chosen in the settings
// applies from the next launch.
namespace Format {

// "en" or "ar": the language the interface runs in.
QString language();
// The start of the application names the language it launched in, before the
// first use; unnamed, it is the desktop's.
void setLanguage(const QString& code);
// The interface language with the user's region, e.g. en_DE; region US when
// the desktop's locale has none. A pairing Qt does not know (ar_US) gives
// the language's world form (ar_001), not another country's.
QLocale locale();
// True when the interface runs right to left (Arabic).
bool isRTL();

// 0.5 gives the locale's form of fifty per cent.
QString percent(double fraction);
// In kilobytes, megabytes or gigabytes only: 0 gives "0 KB", 500 bytes "1 KB".
QString fileSize(qint64 bytes);
// With the locale's grouping.
QString number(qint64 count);
// A version number ("1.0.0") in the locale's digits. Where those are not
// Latin its parts stand apart by the locale's decimal mark: an Arabic zero
// is a dot, so a dot between parts would read as one more zero.
QString version(const QString& text);
// Medium date and short time; today and yesterday by name ("Today at 9:41 AM").
QString dateTime(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTime());
// What follows the word Edited in a sentence: "today at 9:41 AM", "Dec 3, 2026 at 9:41 AM".
QString editedAfterWord(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTime());
// The short date of a note row: a time today, "Yesterday", a weekday within
// the week, else a short date.
QString rowDate(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTime());

// The one rendering of shortcut texts: "Ctrl+Shift+P", with the key names
// of Qt's own catalogue where one is loaded. Right to left it is isolated
// as one left-to-right unit, so "Ctrl+=" never reads "=+Ctrl" in the
// sentence or menu row it stands in.
QString shortcut(const QKeySequence& keys);
QString shortcut(Command command);
QString shortcut(const QKeySequence& keys, bool rtl);
// Text that reads left to right whatever surrounds it: between a
// left-to-right isolate and its closing mark.
QString leftToRight(const QString& text);
// What stands between two parts of a line of status ("Edited today · 3
// words"): a middle dot left to right, and the Arabic comma right to left,
// where a dot reads as the digit zero. Wide puts more room around it.
QString separator(bool wide = false);
QString separator(bool wide, bool rtl);
// Parts of a spoken or written sentence one after another ("Milk, checked,
// Yesterday"): a comma and a space, the Arabic comma right to left.
QString list(const QStringList& parts);
QString list(const QStringList& parts, bool rtl);
// A control's help text: its label, two spaces and the command's shortcut
// ("Pin note  Ctrl+Shift+P"); the label alone for a command without one.
QString helpText(const QString& label, Command command);

// The rules behind the values above, for any language and desktop locale.
QLocale localeFor(const QString& language, const QLocale& system);
bool isRTL(const QString& language);
QString percent(double fraction, const QLocale& locale);
QString fileSize(qint64 bytes, const QLocale& locale);
QString version(const QString& text, const QLocale& locale);
QString rowDate(const QDateTime& date, const QDateTime& now, const QLocale& locale);
QString dateTime(const QDateTime& date, const QDateTime& now, const QLocale& locale);

} // namespace Format

} // namespace velto
