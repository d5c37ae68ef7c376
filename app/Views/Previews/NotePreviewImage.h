#pragma once

#include "app/Kit/Motion.h"
#include "app/Views/Previews/NotePreview.h"
#include "platform/Lifetime.h"
#include "platform/Scheduler.h"

#include <QImage>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <optional>

class QPainter;

namespace velto {

class Application;

// What a card's thumbnail reads from the application, apart so that it can
// be made without one. Every function is called on the main thread.
struct NotePreviewSource {
    // The card excerpt of a note shared live; none for any other note.
    std::function<std::optional<RichDocument>(const QString& id)> liveExcerpt;
    std::function<std::optional<AttachmentFiles>(const QString& id)> attachmentFiles;
    // What reads a stored note's excerpt on a worker thread.
    std::function<NotePreview::Excerpt(const QString& id)> storedExcerpt;

    static NotePreviewSource of(Application& app);
};

// The thumbnail inside one gallery card. Shows the picture from the memory
// cache when there is one, else the last picture it obtained itself (so an
// older picture stays while a newer one is drawn), else nothing; asks the
// renderer only while on screen, and holds its picture in memory meanwhile.
// A refresh of a picture already shown waits 0.15 s, so changes that come
// faster lead to one render. Live notes are drawn from their session's text
// and never through the disk. Main thread only.
class NotePreviewImage {
public:
    static constexpr double refreshDelay = 0.15;
    static constexpr double fadeSeconds = 0.12;

    // It fades in with the motion of view, the one it shows in.
    NotePreviewImage(
        NotePreview& renderer, NotePreviewSource source, Scheduler& scheduler, const QWidget* view);
    ~NotePreviewImage();
    NotePreviewImage(const NotePreviewImage&) = delete;
    NotePreviewImage& operator=(const NotePreviewImage&) = delete;

    // Called on every layout or redraw of the card: a changed key (the note
    // was edited or invalidated, the theme, size or appearance changed)
    // starts loading anew.
    void update(const NoteMeta& note, qreal width, qreal height, qreal scale, bool dark);
    // Going off screen drops this view's own picture and its request.
    void setOnscreen(bool onscreen);

    const QString& key() const { return m_key; }
    // What the card shows now; null when nothing.
    QImage image() const;
    // Opacity of the picture while it fades in.
    qreal opacity() const { return m_fade.value(); }
    // Draws the picture stretched to width by height points from topLeft.
    void paint(QPainter& painter, QPointF topLeft) const;

    // The card should redraw: a picture arrived or is fading in.
    std::function<void()> onChange;

private:
    struct TaskID {
        QString key;
        bool ready = false;
        bool operator==(const TaskID&) const = default;
    };

    void restart();
    void cancelTask();
    void run();
    void arrived(const QImage& image);

    NotePreview& m_renderer;
    NotePreviewSource m_source;
    Scheduler& m_scheduler;
    NoteMeta m_note;
    qreal m_width = 0;
    qreal m_height = 0;
    NotePreview::Size m_size;
    bool m_dark = false;
    QString m_key;
    bool m_onscreen = false;
    QImage m_loaded;
    std::optional<TaskID> m_task;
    Scheduler::Handle m_wait;
    NotePreview::Request m_request;
    NotePreview::Hold m_hold;
    quint64 m_generation = 0;
    QPointer<const QWidget> m_view;
    Tween m_fade;
    Lifetime m_lifetime;
};

} // namespace velto
