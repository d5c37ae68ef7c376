#include "app/Kit/FileDialogs.h"

#include "app/Model/Format.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QProxyStyle>
#include <QSplitter>
#include <QTreeView>

namespace velto {

namespace {

struct Text {
    Q_DECLARE_TR_FUNCTIONS(FileDialog)
};

// Texts of Qt's dialog that its own catalogues give with a mnemonic on a
// letter joined to the next, which Qt draws as a word cut in two. Listed so
// the translation tools keep them in our catalogue, which is searched before
// Qt's, without a mark.
[[maybe_unused]] constexpr const char* kQtTexts[] = {
    QT_TRANSLATE_NOOP("QFileDialog", "&Rename"),
    QT_TRANSLATE_NOOP("QFileDialog", "&Delete"),
    QT_TRANSLATE_NOOP("QFileDialog", "Show &hidden files"),
    QT_TRANSLATE_NOOP("QFileDialog", "&New Folder"),
};

// The file list's columns as the interface writes them: sizes and dates in
// its locale's digits (the list's own model writes them in the desktop's),
// and kinds of file in its language.
class InterfaceColumns final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || index.column() == 0 || !files)
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const bool folder = files->isDir(source);
        switch (index.column()) {
        case 1:
            return folder ? QString() : Format::fileSize(files->size(source));
        case 2: {
            const QString suffix = QFileInfo(files->fileName(source.siblingAtColumn(0))).suffix();
            if (folder)
                return Text::tr("Folder");
            return suffix.isEmpty() ? Text::tr("File") : Text::tr("%1 File").arg(suffix);
        }
        case 3: {
            const QDateTime modified = files->lastModified(source);
            return modified.isValid() ? Format::locale().toString(modified, QLocale::ShortFormat) : QString();
        }
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char* const titles[]
            = {QT_TRANSLATE_NOOP("FileDialog", "Name"), QT_TRANSLATE_NOOP("FileDialog", "Size"),
                QT_TRANSLATE_NOOP("FileDialog", "Type"), QT_TRANSLATE_NOOP("FileDialog", "Date Modified")};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
            return Text::tr(titles[section]);
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};

// Draws a combo box's text in the box's own direction, not the
// application's, which a window's painter starts in: a path in a right-to-left
// dialog reads left to right, its first slash at its start.
class OwnDirection final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget) const override
    {
        if (element != CE_ComboBoxLabel) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        painter->save();
        painter->setLayoutDirection(option->direction);
        QProxyStyle::drawControl(element, option, painter, widget);
        painter->restore();
    }
};

// The places at the side as wide as the widest of their names.
void fitPlaces(QFileDialog& dialog)
{
    auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
    if (!places || !splitter || splitter->count() < 2)
        return;
    // Right to left, the splitter places its widgets one point too far
    // right, cutting the side's border and its icons: it is given one point
    // less to lay them out in.
    if (splitter->isRightToLeft() && splitter->contentsMargins().right() != 1)
        splitter->setContentsMargins(0, 0, 1, 0);
    places->doItemsLayout();
    const int needed = places->sizeHintForColumn(0) + 2 * places->frameWidth()
        + places->contentsMargins().left() + places->contentsMargins().right() + 8;
    QList<int> sizes = splitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    if (sizes.value(0) >= needed || total <= needed)
        return;
    sizes[1] = total - needed;
    sizes[0] = needed;
    splitter->setSizes(sizes);
}

// Qt's own dialog, once its widgets are made, in the interface's language.
class SpeakTheInterface final : public QObject {
public:
    explicit SpeakTheInterface(QFileDialog* dialog)
        : QObject(dialog)
    {
        dialog->installEventFilter(this);
        adapt(*dialog);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            adapt(*static_cast<QFileDialog*>(watched));
        return QObject::eventFilter(watched, event);
    }

private:
    void adapt(QFileDialog& dialog)
    {
        // Made only where Qt's dialog is shown, not the desktop's.
        auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!list)
            return;
        if (!m_columns) {
            m_columns = true;
            dialog.setProxyModel(new InterfaceColumns(&dialog));
            list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        }
        // A path reads left to right whatever the interface's direction.
        auto* lookIn = dialog.findChild<QComboBox*>(QStringLiteral("lookInCombo"));
        if (lookIn && lookIn->layoutDirection() != Qt::LeftToRight) {
            lookIn->setLayoutDirection(Qt::LeftToRight);
            auto* style = new OwnDirection;
            style->setParent(lookIn);
            lookIn->setStyle(style);
        }
        fitPlaces(dialog);
    }

    bool m_columns = false;
};

} // namespace

bool FileDialogs::desktopSpeaks(const QString& language, const QStringList& desktopLanguages)
{
    if (desktopLanguages.isEmpty())
        return false;
    const QString first = desktopLanguages.first().section(u'-', 0, 0).section(u'_', 0, 0).toLower();
    return first == language;
}

QFileDialog* FileDialogs::make(QWidget* parent, const QString& title, FileRequest::Kind kind)
{
    // Qt's own titles for a dialog without one are commands ("Save As") in some languages' catalogues.
    QString shown = title;
    if (shown.isEmpty()) {
        switch (kind) {
        case FileRequest::Kind::openFiles:
            shown = Text::tr("Open");
            break;
        case FileRequest::Kind::saveFile:
            shown = Text::tr("Save As");
            break;
        case FileRequest::Kind::chooseFolder:
            shown = Text::tr("Choose a Folder");
            break;
        }
    }
    auto* dialog = new QFileDialog(parent, shown);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!desktopSpeaks(Format::language(), QLocale::system().uiLanguages()))
        dialog->setOption(QFileDialog::DontUseNativeDialog);
    switch (kind) {
    case FileRequest::Kind::openFiles:
        dialog->setFileMode(QFileDialog::ExistingFiles);
        dialog->setLabelText(QFileDialog::Accept, Text::tr("&Open"));
        break;
    case FileRequest::Kind::saveFile:
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setLabelText(QFileDialog::Accept, Text::tr("&Save"));
        break;
    case FileRequest::Kind::chooseFolder:
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setLabelText(QFileDialog::Accept, Text::tr("&Choose"));
        break;
    }
    dialog->setLabelText(QFileDialog::Reject, Text::tr("Cancel"));
    dialog->setLabelText(QFileDialog::LookIn, Text::tr("Look in:"));
    dialog->setLabelText(QFileDialog::FileName,
        kind == FileRequest::Kind::chooseFolder ? Text::tr("&Folder:") : Text::tr("File &name:"));
    dialog->setLabelText(QFileDialog::FileType, Text::tr("Files of type:"));
    // A filter's name alone: its list of patterns is too long for the field
    // and, right to left, would read in the wrong order.
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    new SpeakTheInterface(dialog);
    return dialog;
}

} // namespace velto
