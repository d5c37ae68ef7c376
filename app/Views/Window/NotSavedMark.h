#pragma once

#include <QPointer>
#include <QWidget>

namespace velto {

class WindowModel;

// The footer's mark for an open note whose last save did not reach the disk:
// a small warning sign and "Not saved". Shown only while that lasts.
class NotSavedMark final : public QWidget {
    Q_OBJECT

public:
    explicit NotSavedMark(QWidget* parent = nullptr);

    // Shows and hides with the model's open note.
    void follow(WindowModel& model);

    // The open note of the model is one the store could not save.
    static bool shows(const WindowModel& model);
    static QString text();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QPointer<WindowModel> m_model;
};

} // namespace velto
