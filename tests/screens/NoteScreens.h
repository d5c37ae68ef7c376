#pragma once

#include "app/Editor/NoteLayoutManager.h"
#include "core/Document.h"
#include "platform/Scheduler.h"

#include <QImage>

#include <functional>

// Sample notes drawn through the editor's layout, as a thumbnail draws them.
namespace velto::screens {

inline Paragraph line(BlockKind kind, const QString& text, qint64 indent = 0, bool checked = false)
{
    return Paragraph(kind, indent, checked, {Run(text)});
}

inline Run styled(const QString& text, void (*apply)(Run&))
{
    Run run(text);
    apply(run);
    return run;
}

// The whole note in a column of `column`, 40 in from the sides and 30 from
// the top; `prepare` runs once the layout is ready, before drawing.
QImage renderNote(const RichDocument& document, qreal column,
    const std::function<void(NoteLayoutManager&, ManualScheduler&)>& prepare = {});

} // namespace velto::screens
