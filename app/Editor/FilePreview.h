#pragma once

#include <QString>
#include <QWidget>

namespace velto {

// A card over the window with a file's symbol, name, kind and size: how an
// attachment is looked at without handing it to another program.
class FilePreview : public QWidget {
public:
    static constexpr int cardWidth = 320;
    static constexpr int cardHeight = 220;

    FilePreview(const QString& path, QWidget* window);

    const QString& path() const { return m_path; }
    QString name() const { return m_name; }
    // The file's kind in words, from its content type.
    QString kind() const { return m_kind; }
    QString size() const { return m_size; }
    // Centres the card in its window.
    void place();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString m_path;
    QString m_name;
    QString m_kind;
    QString m_size;
};

} // namespace velto
