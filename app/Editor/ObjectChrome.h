#pragma once

#include "core/Attachments.h"
#include "platform/AttributedString.h"
#include "platform/Scheduler.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;

namespace velto {

class AttachmentBarHost;
class AttachmentBarModel;
class EditingEngine;
class EditorTextView;
class FilePreview;
class InlineVideo;
class MediaChromeView;
class MediaMoveStage;

// What stands over the objects of a view's note: the resize chrome of a
// picture or video, the attachment bar with its moves, the file preview and
// the video playing in place. The view tells it when the selection, the
// pointer or the layout moved.
// Its words are the editor's, and translated in the editor's context.
class ObjectChrome final : public QObject {
    Q_OBJECT

public:
    ObjectChrome(EditorTextView& view, EditingEngine& engine, Scheduler& scheduler);
    ~ObjectChrome();
    ObjectChrome(const ObjectChrome&) = delete;
    ObjectChrome& operator=(const ObjectChrome&) = delete;

    // MARK: Resize chrome

    // Lays the resize chrome over the selected, else the hovered, picture or
    // video of an editable note, and takes it away otherwise.
    void updateChrome();
    MediaChromeView* chrome() const;
    // The object paragraph under the pointer, by its first character.
    std::optional<qsizetype> hoveredObject;

    // MARK: Attachment bar

    // Shows, moves or hides the bar of the selected picture, video or file.
    // Only a media move animates; other updates are ignored while one runs.
    void updateAttachmentBar(bool animated = false);
    // Fades the bar out, or hides it at once when fade is false.
    void hideAttachmentBar(bool clearFocus, bool fade = true);
    // The bar's keys, offered before the text's; true when used.
    bool handleAttachmentBarKey(QKeyEvent* event);
    AttachmentBarModel& attachmentBarModel() { return *m_attachmentBarModel; }
    // None until the bar is first placed.
    AttachmentBarHost* attachmentBar() const;
    MediaMoveStage* mediaMoveStage() const;
    bool isMovingAttachment() const { return m_movingAttachment; }
    // The object paragraph whose bar the keyboard dismissed, by its start.
    std::optional<qsizetype> barSuppressedAt;
    // Asks where to save a copy, starting from a name; calls back with the
    // chosen path. The default opens a save dialog over the window.
    std::function<void(
        const QString& suggested, const QString& extension, std::function<void(const QString&)>)>
        chooseCopyDestination;
    // The name a copy of the media is offered under.
    static QString copyName(const Media& media);
    // Copies without ever touching the source; an error message on failure.
    static std::optional<QString> saveCopy(const QString& source, const QString& destination);

    // MARK: Opening and playing objects

    // A picture goes to openImageRequested, any other file to the in-app preview.
    void open(TextRange paragraph);
    // Shows the file's preview, grown out of `from` (in the viewport) when
    // given, or closes the preview when it is open.
    void previewFile(const QString& path, std::optional<QRectF> from = std::nullopt);
    // The preview shown now; none once it is closing.
    FilePreview* preview() const;
    // Plays a video over its object.
    void play(TextRange paragraph);
    void stopVideo();
    InlineVideo* video() const { return m_video.get(); }
    // Keeps a playing video over its object as the text moves.
    void placeVideo();

Q_SIGNALS:
    void openImageRequested(const QUrl& file);
    // After the bar deleted an object, with an action that undoes just that,
    // and only while the note is still open.
    void objectRemoved(const std::function<void()>& undo);

private:
    void barAlign(std::optional<MediaAlign> align);
    void barWidth(double fraction);
    void barSaveCopy();
    void barDelete();
    void animateMedia(TextRange paragraph, const std::function<void()>& change);

    EditorTextView& m_view;
    EditingEngine& m_engine;
    Scheduler& m_scheduler;
    QPointer<MediaChromeView> m_chrome;
    QPointer<FilePreview> m_preview;
    std::unique_ptr<InlineVideo> m_video;
    std::unique_ptr<AttachmentBarModel> m_attachmentBarModel;
    QPointer<AttachmentBarHost> m_attachmentBar;
    QPointer<MediaMoveStage> m_moveStage;
    quint64 m_attachmentBarGeneration = 0;
    bool m_movingAttachment = false;
    Lifetime m_lifetime;
};

} // namespace velto
