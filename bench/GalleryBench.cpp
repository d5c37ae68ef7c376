// One scroll step of a gallery of 10,000 notes with their thumbnails cached:
// the page laid out from the note counts, then the cards in view painted at
// the density of a high-resolution screen.
#include "app/Views/Gallery/GalleryLayout.h"
#include "app/Views/Gallery/NoteCard.h"
#include "core/Theme.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace velto;

namespace {

constexpr int noteCount = 10'000;
const QSize window(1040, 720);

struct Gallery {
    QList<QList<NoteMeta>> sections;
    GalleryLayout::PageInput input;
    CardPicture thumbnail;
    QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(12, 0));

    Gallery()
    {
        // Month sections of 400 notes, as a library kept for years is listed.
        for (int i = 0; i < noteCount; ++i) {
            if (i % 400 == 0)
                sections.append(QList<NoteMeta>());
            NoteMeta note;
            note.id = QStringLiteral("note-%1").arg(i);
            note.title = QStringLiteral("Note number %1").arg(i);
            note.preview = QStringLiteral("Some words of the note's beginning, long enough to wrap.");
            note.modified = now.addSecs(-3600 * i);
            note.pinned = i % 17 == 0;
            sections.last().append(note);
        }
        input.width = window.width();
        input.top = 120;
        input.titleHeight = 16;
        for (qsizetype s = 0; s < sections.size(); ++s)
            input.sections.append({QString::number(s), true, sections[s].size()});
        const qreal card = GalleryLayout::cardWidth(window.width() - 52, GalleryLayout::columns(window.width()));
        thumbnail.image
            = QImage(QSizeF((card - 28) * 2, 151 * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
        thumbnail.image.setDevicePixelRatio(2);
        thumbnail.image.fill(Theme::paper());
    }

    void paintStep(QImage& target, qreal scrollY) const
    {
        const GalleryLayout::Page page = GalleryLayout::layout(input);
        const qreal width = GalleryLayout::cardWidth(page.gridWidth, page.columns);
        QPainter painter(&target);
        painter.fillRect(QRect(QPoint(), window), Theme::paper());
        painter.translate(0, -scrollY);
        for (qsizetype g = 0; g < page.grids.size(); ++g) {
            const GalleryLayout::Grid& grid = page.grids[g];
            const GalleryLayout::Span span = GalleryLayout::visible(
                grid.origin.y(), grid.count, page.columns, scrollY, scrollY + window.height());
            for (qsizetype i = span.first; i < span.end; ++i) {
                NoteCard card;
                card.note = sections[g][i];
                card.pageWidth = width - 28;
                card.paint(painter,
                    GalleryLayout::cardRect(grid.origin, i, page.columns, width, page.gridWidth, false), thumbnail,
                    now);
            }
        }
    }
};

void BM_GalleryScrollStep(benchmark::State& state)
{
    const Gallery gallery;
    QImage target(window * 2, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    qreal y = 200'000; // somewhere in the middle of the page
    for (auto _ : state) {
        gallery.paintStep(target, y);
        y += 40; // one wheel step
        benchmark::DoNotOptimize(target.constBits());
    }
}
// The first step makes the paper sheet and the card surfaces; the time wanted is the steady one.
BENCHMARK(BM_GalleryScrollStep)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_GalleryLayout(benchmark::State& state)
{
    const Gallery gallery;
    for (auto _ : state)
        benchmark::DoNotOptimize(GalleryLayout::layout(gallery.input));
}
BENCHMARK(BM_GalleryLayout)->Unit(benchmark::kMicrosecond);

} // namespace
