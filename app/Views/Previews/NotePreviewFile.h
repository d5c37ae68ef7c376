#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>

namespace velto {

// A thumbnail as the disk cache keeps it: the pixels exactly as drawn,
// premultiplied RGBA, squeezed by zlib at its fastest level, behind a header
// of 20 bytes: "VTHB", the version (1), the pixel layout (1), two zero bytes,
// then the width, the height and the length of the rest, each 32 bits big
// endian. Pictures of text come out no larger than PNG, made several times
// faster and read back faster too.
namespace NotePreviewFile {

inline constexpr int headerSize = 20;

QByteArray encode(const QImage& image);
// The picture the bytes hold when it is whole and `size` pixels large; a null
// image for anything else, read without trusting a length or a size it names.
QImage decode(QByteArrayView bytes, QSize size);

} // namespace NotePreviewFile

} // namespace velto
