// The pictures module: HEIC, HEIF and AVIF pictures through libheif.
#include "app/Editor/PicturesModule.h"

#include <QFile>
#include <QScopeGuard>

#include <libheif/heif.h>

namespace velto {

namespace {

// Opens HEIF-family pictures through libheif and gives back either the decoded pixels or just the
// dimensions. Both paths hold the file in a stack HeifHandle, where a null handle is the one sign
// that opening failed, and both then return an empty result. The exported entry point hands out
// one static module for the life of the process.
struct HeifHandle {
    heif_context* context = nullptr;
    heif_image_handle* handle = nullptr;

    explicit HeifHandle(const QString& path)
        : context(heif_context_alloc())
    {
        if (context
            && heif_context_read_from_file(context, QFile::encodeName(path).constData(), nullptr).code
                == heif_error_Ok)
            heif_context_get_primary_image_handle(context, &handle);
    }
    ~HeifHandle()
    {
        // The handle goes before the context it was obtained from.
        if (handle)
            heif_image_handle_release(handle);
        if (context)
            heif_context_free(context);
    }
    HeifHandle(const HeifHandle&) = delete;
    HeifHandle& operator=(const HeifHandle&) = delete;
};

class Module final : public PicturesModule {
public:
    // libheif applies the file's rotation and mirroring while decoding.
    QImage decode(const QString& path) const override
    {
        HeifHandle file(path);
        if (!file.handle)
            return {};
        heif_image* decoded = nullptr;
        if (heif_decode_image(file.handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr)
                .code
            != heif_error_Ok)
            return {};
        // Declared after `file`, so the decoded image is released before the handle and context
        // are.
        const auto release = qScopeGuard([&] { heif_image_release(decoded); });
        int stride = 0;
        const uint8_t* data = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
        const int width = heif_image_get_width(decoded, heif_channel_interleaved);
        const int height = heif_image_get_height(decoded, heif_channel_interleaved);
        if (!data || width <= 0 || height <= 0)
            return {};
        // This QImage only wraps libheif's plane, which the guard frees on return, so copy() gives
        // the result its own pixels. Rows may be padded, hence the explicit stride.
        return QImage(data, width, height, stride, QImage::Format_RGBA8888).copy();
    }

    QSize size(const QString& path) const override
    {
        HeifHandle file(path);
        if (!file.handle)
            return {};
        return QSize(heif_image_handle_get_width(file.handle), heif_image_handle_get_height(file.handle));
    }
};

} // namespace

} // namespace velto

extern "C" Q_DECL_EXPORT const void* velto_module()
{
    static const velto::Module module;
    // The cast fixes which base the untyped pointer addresses; a caller must cast back to exactly
    // that type.
    return static_cast<const velto::PicturesModule*>(&module);
}
