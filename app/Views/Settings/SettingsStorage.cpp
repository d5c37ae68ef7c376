/*
 * Builds the settings page that shows where the notes are kept, lets a cloud folder be chosen and
 * synced, and offers backups and export. The constructor makes the rows and wires their buttons to
 * the library, which does the work. State comes back through follow(), run by signals of the
 * library and the preferences and after some clicks; it reads everything again and writes it to
 * the widgets. cloudSwitch() and chooseCloudFolder() hold the rules on when sync can be switched
 * and when the folder can change.
 */
#include "app/Views/Settings/SettingsView.h"

#include "app/Kit/ElidedLabel.h"
#include "app/Kit/FileDialogs.h"
#include "app/Kit/VeltoButtonStyle.h"
#include "app/Model/Application.h"
#include "app/Model/CloudLibrary.h"
#include "app/Model/WindowModel.h"
#include "app/Views/Settings/SettingsInternal.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace velto {

namespace {

VeltoButton* button(const QString& title, VeltoButtonStyle::Kind kind, const QString& name)
{
    auto* widget = new VeltoButton(title, {kind, 28, false});
    widget->setObjectName(name);
    return widget;
}

} // namespace

// Moving is tested first and wins over the other two. Otherwise either flag enables the switch:
// available false and on true gives {true, false}, while both false gives {false, false}. The
// first field enables the switch, the second asks for the moving text in follow().
StorageSettings::Switch StorageSettings::cloudSwitch(bool available, bool on, bool moving)
{
    // While the library moves, a second click would start a second move.
    if (moving)
        return {false, true};
    // Sync that is on can always be turned off.
    return {available || on, false};
}

// The conditions are tested here although follow() disables the button in the last two cases,
// because the dialog does not block and a move or sync may begin while it is open. An empty folder
// leaves the stored one untouched.
void StorageSettings::chooseCloudFolder(Application& app, const QString& folder)
{
    if (folder.isEmpty() || app.library().isMoving() || app.preferences().syncWithCloud())
        return;
    // cleanPath() stores one spelling of a folder: /srv/notes/../cloud/ becomes /srv/cloud.
    app.preferences().store(CloudLibrary::folderKey, QDir::cleanPath(folder));
    app.library().refreshCloud();
}

StorageSettings::StorageSettings(Application& app, QWidget* parent)
    : QWidget(parent)
    , m_app(app)
{
    QVBoxLayout* cards = SettingsParts::column(this);
    using Kind = VeltoButtonStyle::Kind;

    auto* notes = new SettingsCard(SettingsText::tr("Notes"));
    auto* reveal = button(LibraryLocation::showInFilesText(), Kind::quiet, u"revealLibrary"_s);
    connect(reveal, &QAbstractButton::clicked, this, [this] { m_app.library().revealLibrary(); });
    m_location
        = new SettingsRow(SettingsText::tr("Location"), app.library().libraryPathDescription(), reveal);
    m_location->setObjectName(u"location"_s);
    notes->content()->addWidget(m_location);
    notes->content()->addWidget(new Hairline);

    auto* choose = button(SettingsText::tr("Choose…"), Kind::quiet, u"chooseFolder"_s);
    m_choose = choose;
    connect(choose, &QAbstractButton::clicked, this, [this] {
        QFileDialog* dialog = FileDialogs::make(
            window(), SettingsText::tr("Choose the Cloud Folder"), FileRequest::Kind::chooseFolder);
        connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& folder) {
            chooseCloudFolder(m_app, folder);
            // The folder shows at once; its state follows when the check is done.
            follow();
        });
        // open() returns at once and the answer comes later through fileSelected, which a
        // cancelled dialog does not send.
        dialog->open();
    });
    // The empty string matters: it makes the row create its detail label, which follow() fills
    // later. With std::nullopt there would be no label and setDetail() would do nothing.
    m_folder = new SettingsRow(SettingsText::tr("Cloud folder"), QString(), choose);
    m_folder->setObjectName(u"cloudFolder"_s);
    notes->content()->addWidget(m_folder);
    notes->content()->addWidget(new Hairline);

    m_toggle = new VeltoToggle(SettingsText::tr("Sync with the cloud folder"), app.library().cloudStatus(),
        app.preferences().syncWithCloud());
    m_toggle->setObjectName(u"cloudSync"_s);
    m_toggle->onToggle = [this](bool on) {
        // The switch moves only once the library has moved.
        m_toggle->setChecked(m_app.preferences().syncWithCloud());
        // Asked again here because a move may have begun since the switch was last enabled; the
        // click is then dropped and follow() shows the state as it is.
        if (!m_app.library().isMoving())
            m_app.library().setCloudSync(on);
        follow();
    };
    notes->content()->addWidget(m_toggle);
    cards->addWidget(notes);

    auto* backups = new SettingsCard(SettingsText::tr("Backups"));
    auto* actions = new QWidget;
    auto* line = new QHBoxLayout(actions);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* showBackups = button(LibraryLocation::showInFilesText(), Kind::quiet, u"revealBackups"_s);
    connect(showBackups, &QAbstractButton::clicked, this, [this] { m_app.library().revealBackups(); });
    line->addWidget(showBackups);
    auto* backUp = button(SettingsText::tr("Back Up Now"), Kind::primary, u"backUpNow"_s);
    connect(backUp, &QAbstractButton::clicked, this, [this] { m_app.library().backupNow(); });
    line->addWidget(backUp);
    m_backup
        = new SettingsRow(SettingsText::tr("Last backup"), app.library().lastBackupDescription(), actions);
    m_backup->setObjectName(u"lastBackup"_s);
    backups->content()->addWidget(m_backup);
    backups->content()->addWidget(new Hairline);
    auto* exportAll = button(SettingsText::tr("Export…"), Kind::quiet, u"exportAll"_s);
    // The exporter is reached through a window's model, which this page does not hold, so the
    // registry is asked for the front one at the click.
    connect(exportAll, &QAbstractButton::clicked, this, [this] {
        m_app.windowRegistry().inFrontWindowModel(
            [](WindowModel& window) { window.exporter().requestAll(); });
    });
    backups->content()->addWidget(new SettingsRow(SettingsText::tr("Export All Notes"), std::nullopt, exportAll));
    cards->addWidget(backups);

    for (auto changed : {&LibraryLocation::lastBackupChanged, &LibraryLocation::storageVersionChanged,
             &LibraryLocation::cloudStateChanged, &LibraryLocation::movingChanged})
        connect(&app.library(), changed, this, &StorageSettings::follow);
    connect(&app.preferences(), &Preferences::syncWithCloudChanged, this, &StorageSettings::follow);
    follow();
}

// Reads the current state each time instead of taking it from the signal, so it does not matter
// which signal came or in what order.
void StorageSettings::follow()
{
    Preferences& prefs = m_app.preferences();
    m_location->setDetail(m_app.library().libraryPathDescription());
    const QString chosen = CloudLibrary::chosenFolder(prefs.settings(), m_app.switches().cloudFolder);
    m_folder->setDetail(chosen.isEmpty() ? SettingsText::tr("None chosen")
                                         : LibraryLocation::describePath(chosen, QDir::homePath()));
    const Switch look
        = cloudSwitch(m_app.library().cloudAvailable(), prefs.syncWithCloud(), m_app.library().isMoving());
    m_toggle->setChecked(prefs.syncWithCloud());
    m_toggle->setEnabled(look.enabled);
    m_toggle->setDetail(look.moving ? SettingsText::tr("Moving your notes…") : m_app.library().cloudStatus());
    // Another folder is chosen only while the library is not kept there.
    m_choose->setEnabled(!prefs.syncWithCloud() && !look.moving);
    m_backup->setDetail(m_app.library().lastBackupDescription());
}

} // namespace velto
