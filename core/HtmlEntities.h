#pragma once

#include <QStringView>

// The named character references of HTML, generated from the standard's list
// by scripts/html-entities.
namespace velto::NoteImport {

// What a reference stands for, by its name as written after the "&": with its
// ";", or a legacy name written without one ("copy"); empty for any other.
QStringView namedReference(QStringView name);
// How many names there are, with ";" and without.
qsizetype namedReferenceCount();

} // namespace velto::NoteImport
