#pragma once

#include "app/Kit/FocusReturn.h"
#include "app/Kit/Motion.h"
#include "app/Model/WindowModel.h"
#include "core/Export.h"

#include <QAbstractButton>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>

namespace velto {

class ElidedLabel;

class PanelSurface;
class PressableStyle;
class Scrim;

// One of the two formats on the export sheet: its name, symbol and a few
// sample lines, checked while it is the chosen one.
class ExportChoice final : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(bool selected READ isSelected)

public:
    ExportChoice(ExportFormat format, QWidget* parent = nullptr);

    ExportFormat format() const { return m_format; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    static QString name(ExportFormat format);
    static QString symbol(ExportFormat format);
    // A short note in the interface's language, written in the format.
    static QStringList sampleLines(ExportFormat format);
    // The height of one sample line.
    qreal sampleLineHeight() const;
    // The check symbol and the border a choice is drawn with.
    static QString checkSymbol(bool selected) { return selected ? QStringLiteral("checkmark.square") : QStringLiteral("square"); }
    static qreal borderWidth(bool selected) { return selected ? 2 : 1; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Only the sheet changes the choice.
    void nextCheckState() override { }

private:
    QFont sampleFont() const;
    static QFont sampleFont(ExportFormat format);

    ExportFormat m_format;
    bool m_selected = false;
    PressableStyle* m_pressable;
};

// The in-window sheet that asks how to export one note or all notes. Cancel,
// Escape and a click beside the card dismiss it; Export and Return run the
// export with the chosen format. Only running the export stores the choice.
class ExportSheet final : public QWidget {
    Q_OBJECT

public:
    using Scope = NoteExporter::Scope;
    struct Actions {
        std::function<void()> dismiss;
        std::function<void(const Scope& scope, ExportFormat format)> run;
    };

    ExportSheet(Scope scope, ExportFormat format, Actions actions, QWidget* parent);

    // Shows the sheet for the model's pending request over parent, or nothing
    // when there is none. The sheet follows the request: it goes away when the
    // request is cleared and retitles when it changes.
    static ExportSheet* present(QWidget* parent, WindowModel& model);

    // The format a new sheet starts with, from the stored "exportFormat".
    static ExportFormat initialFormat(const QVariant& stored);
    static QString title(const Scope& scope);

    const Scope& scope() const { return m_scope; }
    void setScope(const Scope& scope);
    ExportFormat format() const { return m_format; }
    void choose(ExportFormat format);
    void cancel();
    void runExport();
    // Fades out, then deletes itself.
    void leave();

    QWidget* card() const;
    ExportChoice* choice(ExportFormat format) const;
    QAbstractButton* cancelButton() const { return m_cancel; }
    QAbstractButton* exportButton() const { return m_export; }
    QString titleText() const;

    static constexpr int cardWidth = 420;
    static inline const Motion::Curve entrance = Motion::Curve::springy(0.18, 1.0);
    static constexpr qreal entranceScale = 0.96;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void layoutCard();
    void restyle();

    Scope m_scope;
    ExportFormat m_format;
    Actions m_actions;
    Scrim* m_scrim;
    PanelSurface* m_card;
    QWidget* m_icon;
    ElidedLabel* m_title;
    QList<ExportChoice*> m_choices;
    QAbstractButton* m_cancel;
    QAbstractButton* m_export;
    Tween m_appear {this, 0};
    bool m_leaving = false;
    FocusReturn m_focusReturn;
};

} // namespace velto
