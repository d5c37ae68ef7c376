/*
 * Collects a note's check-list items in document order, with runs of whitespace collapsed and
 * items of blank text left out.
 */
#include "app/Kit/CardPictures.h"

namespace velto {

QList<CardCheck> CardCheck::of(const RichDocument& document)
{
    QList<CardCheck> checks;
    for (const Paragraph& paragraph : document.paragraphs) {
        if (paragraph.kind != BlockKind::check)
            continue;
        const QString text = paragraph.text().simplified();
        if (!text.isEmpty())
            checks.append({text, paragraph.checked});
    }
    return checks;
}

} // namespace velto
