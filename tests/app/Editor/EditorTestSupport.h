#pragma once

#include "Engine/EngineTestSupport.h"
#include "app/Editor/ObjectCell.h"
#include "app/Editor/ParagraphLayout.h"
#include "core/Codec.h"
#include "core/NoteTextStorage.h"
#include "core/Styler.h"
#include "core/Theme.h"
#include "support/OwnedText.h"

#include "platform/Scheduler.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QTextItem>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace velto::test {

// A note storage with a layout of the given kind attached, at scale 1, in a
// column of `width`, with the bundled fonts.
template <typename Layout, int width>
class LayoutFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BundledFonts::registerFonts(); }

    void SetUp() override
    {
        Theme::setScale(1.0);
        Theme::setDefaultRTL(false);
        layout.setContainerWidth(width);
        layout.setTextStorage(&storage);
    }
    void TearDown() override
    {
        // A test's repaint record is gone by now; the scale below may relay out.
        layout.onNeedsDisplay = nullptr;
        Theme::setScale(1.0);
    }

    ManualScheduler scheduler;
    NoteTextStorage storage;
    Layout layout {scheduler};
};

// The column the note layout tests lay notes out in, and where they draw them.
inline constexpr qreal kNoteWidth = 500;
inline const QPointF kNoteOrigin(4, 10);

// A cell of a fixed size that remembers where it was drawn.
class FakeCell : public AttachmentCell {
public:
    explicit FakeCell(QSizeF size) : m_size(size) {}
    QSizeF size(const ObjectAttachment&, qreal column, std::optional<double>) override
    {
        columns.append(column);
        return m_size.width() < 0 ? QSizeF(column, m_size.height()) : m_size;
    }
    void draw(QPainter&, const QRectF& frame, const ObjectAttachment&, const DrawContext& context) override
    {
        frames.append(frame);
        selected.append(context.selected);
    }

    QList<qreal> columns;
    QList<QRectF> frames;
    QList<bool> selected;

private:
    QSizeF m_size;
};

// Object cells drawing from a picture cache of their own, whose pictures come
// back on the event loop as in the application.
struct ObjectCells {
    QtScheduler loop;
    std::shared_ptr<MediaImages::Cache> pictures = std::make_shared<MediaImages::Cache>(loop);

    Styler::AttachmentFactory factory() const { return ObjectCell::factory(pictures); }
};

// Makes fake cells, each kept in `made`; a negative width means "as wide as
// the column". Outlives every text it is handed to.
class FakeCells {
public:
    explicit FakeCells(QSizeF size)
        : m_size(size)
    {
    }

    Styler::AttachmentFactory factory()
    {
        return [this](const ObjectAttachment&) {
            auto cell = std::make_shared<FakeCell>(m_size);
            made.append(cell);
            return cell;
        };
    }

    QList<std::shared_ptr<FakeCell>> made;

private:
    QSizeF m_size;
};

// What was drawn: filled shapes with their bounds and brush colour, and text items.
struct Recording {
    struct Call {
        enum Kind { fill, glyphs } kind = fill;
        QRectF bounds;
        QColor color;
        QString text;
    };

    QList<Call> shapes(const QColor& color) const
    {
        QList<Call> out;
        for (const Call& call : calls) {
            if (call.kind == Call::fill && call.color == color)
                out.append(call);
        }
        return out;
    }

    QList<Call> calls;
};

// A paint device that records what is drawn on it.
class PaintRecorder : public QPaintDevice {
public:
    using Call = Recording::Call;

    PaintRecorder() : m_engine(this) {}
    QPaintEngine* paintEngine() const override { return const_cast<Engine*>(&m_engine); }

    Recording recording;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 2000;
        case PdmWidthMM:
        case PdmHeightMM:
            return 529;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(PaintRecorder* owner) : QPaintEngine(QPaintEngine::AllFeatures), m_owner(owner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        Type type() const override { return User; }
        void updateState(const QPaintEngineState& state) override
        {
            if (state.state() & DirtyBrush)
                m_brush = state.brush();
            if (state.state() & DirtyTransform)
                m_transform = state.transform();
        }
        void drawPath(const QPainterPath& path) override { add(m_transform.map(path).boundingRect()); }
        void drawRects(const QRectF* rects, int count) override
        {
            for (int i = 0; i < count; ++i)
                add(m_transform.mapRect(rects[i]));
        }
        void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override
        {
            add(m_transform.map(QPolygonF(QList<QPointF>(points, points + count))).boundingRect());
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawTextItem(const QPointF& p, const QTextItem& item) override
        {
            m_owner->recording.calls.append({Call::glyphs, QRectF(m_transform.map(p), QSizeF()), {}, item.text()});
        }

    private:
        void add(const QRectF& bounds)
        {
            if (m_brush.style() != Qt::NoBrush)
                m_owner->recording.calls.append({Call::fill, bounds, m_brush.color(), {}});
        }

        PaintRecorder* m_owner;
        QBrush m_brush;
        QTransform m_transform;
    };

    Engine m_engine;
};

} // namespace velto::test
