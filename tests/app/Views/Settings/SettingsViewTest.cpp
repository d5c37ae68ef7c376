/*
 * Checks the settings window from its plain functions up to its live widgets. The first tests feed
 * static functions tables of input and expected output. The later ones share a fixture that joins
 * the widget kit to an application in a temporary folder: each calls start(), builds a section or
 * the whole view on the stack, clicks it or changes a preference, and reads the result back from
 * the preferences, the library or the widgets. Work handed to the background reaches the widgets
 * when settle() has run it and the scheduler.
 */
#include "app/Views/Settings/SettingsView.h"
#include "app/Kit/ElidedLabel.h"
#include "app/Kit/KitServices.h"
#include "app/Kit/Paint.h"
#include "app/Kit/SegmentedControl.h"
#include "app/Kit/Toggle.h"
#include "app/Kit/VeltoButtonStyle.h"

#include "AppFakes.h"
#include "Kit/KitTestSupport.h"
#include "support/EventWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>

#include <cmath>

using namespace Qt::StringLiterals;

namespace velto {
namespace {

// Matching is exact and case-sensitive: "Storage" falls back to general just as "nonsense" does.
TEST(SettingsSections, StoredSectionReadsGeneralForAnythingButASectionName)
{
    const struct {
        std::optional<QString> stored;
        SettingsSection section;
    } cases[] = {
        {std::nullopt, SettingsSection::general},
        {u"storage"_s, SettingsSection::storage},
        {u"about"_s, SettingsSection::about},
        {u"Storage"_s, SettingsSection::general},
        {u"nonsense"_s, SettingsSection::general},
        {QString(), SettingsSection::general},
    };
    // Every case reopens the same file in this folder, so what one case writes is there for the
    // next.
    test::TempDir dir;
    for (const auto& c : cases) {
        QSettings settings(dir.file(u"s.conf"_s), QSettings::IniFormat);
        // Clearing first keeps the cases independent of their order: a name left by an earlier
        // case could otherwise pass for the answer to a missing key.
        settings.clear();
        // With no stored value the key is not written at all, which is a different case from the
        // last one, where the key is written with a null string.
        if (c.stored)
            settings.setValue(SettingsView::sectionKey, *c.stored);
        EXPECT_EQ(SettingsView::stored(settings), c.section) << c.stored.value_or(u"(none)"_s).toStdString();
    }
    using S = SettingsSection;
    // The first argument that holds a value wins, in the order given, and the third, a plain
    // section, is the last resort.
    EXPECT_EQ(SettingsView::resolve(S::about, S::storage, S::typography), S::about);
    EXPECT_EQ(SettingsView::resolve(std::nullopt, S::storage, S::typography), S::storage);
    EXPECT_EQ(SettingsView::resolve(std::nullopt, std::nullopt, S::typography), S::typography);
    // Names written to the settings must read back as the same section, or a remembered choice
    // would be lost at the next opening.
    for (const SettingsSection section : SettingsSections::allCases())
        EXPECT_EQ(SettingsSections::fromString(SettingsSections::toString(section)), section);
}

TEST(VeltoSlider, DraggedValuesLieOnTheStepGridToTwoDecimals)
{
    const struct {
        qreal x;
        qreal width;
        double value;
    } cases[] = {
        {0, 300, 0.85}, // would be 17 × 0.05 = 0.8500000000000001 unrounded
        {-40, 300, 0.85},
        {300, 300, 1.6},
        {9 + 282.0 * 0.4, 300, 1.15}, // 23 × 0.05 = 1.1500000000000001 unrounded
        {9 + 282.0 * 0.2, 300, 1.0},
        {9 + 282.0 * 0.21, 300, 1.0},
        {10, 10, 1.6}, // narrower than 19: the whole track is one point
        {9, 10, 0.85},
    };
    // Values are compared exactly on purpose: a tolerance would hide the stray last digits that
    // the rounding is there to remove.
    for (const auto& c : cases)
        EXPECT_EQ(VeltoSlider::dragValue(c.x, c.width, 0.85, 1.6, 0.05), c.value) << c.x << " of " << c.width;
    // Sweeps each whole pixel of the track. A value must equal its own hundredths divided by 100,
    // bit for bit, and those hundredths must be a multiple of 5, the step of 0.05.
    for (int x = 0; x <= 300; ++x) {
        const double v = VeltoSlider::dragValue(x, 300, 0.85, 1.6, 0.05);
        const double hundredths = std::round(v * 100);
        EXPECT_EQ(v, hundredths / 100) << v;
        EXPECT_EQ(int(hundredths) % 5, 0) << v;
    }
}

TEST(VeltoSlider, StepsAreClampedAndRounded)
{
    // At either end a step outward stays put rather than leaving the range.
    EXPECT_EQ(VeltoSlider::stepped(1.6, true, 0.85, 1.6, 0.05), 1.6);
    EXPECT_EQ(VeltoSlider::stepped(0.85, false, 0.85, 1.6, 0.05), 0.85);
    EXPECT_EQ(VeltoSlider::stepped(0.85, true, 0.85, 1.6, 0.05), 0.9);
    // Added as doubles, 1.1 + 0.05 gives 1.1500000000000001, so this fails if the sum is not
    // rounded.
    EXPECT_EQ(VeltoSlider::stepped(1.1, true, 0.85, 1.6, 0.05), 1.15);
    // 1.0 lies (1.0 - 0.85) / 0.75 = 0.2 of the way along, so the knob's offset is 56.4 of the 282
    // it can travel, not counting the 9 before the track.
    EXPECT_EQ(VeltoSlider::knobOffset(1.0, 300, 0.85, 1.6), 282 * 0.2);
}

TEST(StorageSettings, CloudSwitchIsOffLimitsDuringAMoveAndOtherwiseWhenItCouldNotTurnOn)
{
    using Switch = StorageSettings::Switch;
    // The first flag of the look says whether the switch can be used, the second whether a move is
    // running. The third case matters most: a library already in the cloud keeps a usable switch
    // even when the folder is unavailable, so it can still be turned off.
    const struct {
        bool available, on, moving;
        Switch look;
    } cases[] = {
        {false, false, false, {false, false}},
        {true, false, false, {true, false}},
        {false, true, false, {true, false}},
        {true, true, true, {false, true}},
        {true, false, true, {false, true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StorageSettings::cloudSwitch(c.available, c.on, c.moving), c.look)
            << c.available << c.on << c.moving;
}

TEST(AboutSettings, VersionAndLinks)
{
    // The version belongs to the whole process, so it is put back at the end for the tests that
    // run after this one.
    const QString saved = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(u"2.3"_s);
    EXPECT_EQ(GeneralSettings::versionText(), u"2.3"_s);
    // Without a version set, the text falls back to a fixed 1.0.0.
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(GeneralSettings::versionText(), u"1.0.0"_s);
    QCoreApplication::setApplicationVersion(saved);

    const QList<AboutSettings::Link> links = AboutSettings::links();
    // Fatal, because the lines below index into the list up to 3.
    ASSERT_EQ(links.size(), 4);
    EXPECT_EQ(links[0], (AboutSettings::Link {u"velto.app"_s, u"https://velto.app"_s}));
    EXPECT_EQ(links[1], (AboutSettings::Link {u"Privacy"_s, u"https://velto.app/privacy"_s}));
    EXPECT_EQ(links[3].url, u"https://velto.app/licenses"_s);
}

// Each link is drawn whole: no ink touches its edges, where it would be cut.
TEST(AboutSettings, LinksAreDrawnWhole)
{
    AboutSettings about;
    about.resize(600, 400);
    int seen = 0;
    for (const AboutSettings::Link& link : AboutSettings::links()) {
        QAbstractButton* button = nullptr;
        // Buttons are matched by accessible name, so this also checks that each link is announced
        // by its label.
        for (QAbstractButton* each : about.findChildren<QAbstractButton*>())
            if (each->accessibleName() == link.label)
                button = each;
        ASSERT_NE(button, nullptr) << link.label.toStdString();
        ++seen;
        // Two image pixels stand for one logical pixel, so ink is located to half a pixel.
        QImage image(button->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        // Drawing children without the window background leaves the image transparent wherever the
        // button paints nothing, so alpha alone tells ink from ground.
        button->render(&image, {}, {}, QWidget::DrawChildren);
        // These start values mean no ink found. A blank button would pass both edge checks below
        // but fail the width check, since last + 1 - first is then negative.
        int first = image.width(), last = -1;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (image.pixelColor(x, y).alpha() > 40) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        EXPECT_GT(first, 0) << link.label.toStdString();
        EXPECT_LT(last, image.width() - 1) << link.label.toStdString();
        // The underline runs under the whole word.
        QFont face = Paint::systemFont(12.5, QFont::Medium);
        // Halving turns image pixels back into logical ones, the unit of the font metrics, and one
        // pixel of slack allows for soft edges.
        EXPECT_GE((last + 1 - first) / 2.0, QFontMetricsF(face).horizontalAdvance(link.label) - 1)
            << link.label.toStdString();
    }
    EXPECT_EQ(seen, 4);
}

// An updater whose answers the test sets.
struct FakeUpdater : UpdateControls {
    bool automaticallyChecks() const override { return automatic; }
    void setAutomaticallyChecks(bool on) override { automatic = on; }
    bool canCheck() const override { return can; }
    void checkNow() override { ++checks; }
    bool automatic = true;
    // Changing this tells nobody: a test must also call onCanCheckChange for the button to follow.
    bool can = false;
    int checks = 0;
};

// The settings window over an application in a temporary folder.
class SettingsViewTest : public test::KitTest, public test::AppFixture {
protected:
    KitServices kit {clock};

    // Runs the background work and what it hands back, round after round.
    void settle()
    {
        // Several rounds, because a result delivered by the scheduler may start more background
        // work, whose own result then needs another pass. A timeout ends settle() but not the test
        // that called it, as a fatal assertion leaves just the function it is in.
        for (int round = 0; round < 8; ++round) {
            ASSERT_TRUE(app->background().waitForDone(test::patienceMs));
            scheduler.runPending();
        }
    }
};

TEST_F(SettingsViewTest, OpensOnTheRememberedSectionAndRemembersEachChoice)
{
    start();
    // Stored before the view exists, since the view picks its first section while it is built.
    prefs().settings().setValue(SettingsView::sectionKey, u"storage"_s);
    {
        SettingsView view(*app, kit);
        EXPECT_EQ(view.current(), SettingsSection::storage);
        EXPECT_TRUE(view.railItem(SettingsSection::storage)->isChecked());
        EXPECT_FALSE(view.railItem(SettingsSection::general)->isChecked());
        EXPECT_NE(dynamic_cast<StorageSettings*>(view.sectionView()), nullptr);
        EXPECT_EQ(view.minimumWidth(), 720);
        EXPECT_EQ(view.maximumWidth(), 720);
        EXPECT_EQ(view.minimumHeight(), 600);

        view.railItem(SettingsSection::typography)->click();
        EXPECT_EQ(prefs().settings().value(SettingsView::sectionKey).toString(), u"typography"_s);
        QWidget* shown = view.sectionView();
        EXPECT_NE(dynamic_cast<TypographySettings*>(shown), nullptr);
        // Choosing the section already shown keeps the same widget, so its state is not thrown
        // away.
        view.choose(SettingsSection::typography);
        EXPECT_EQ(view.sectionView(), shown);
    }
    prefs().settings().setValue(SettingsView::sectionKey, u"elsewhere"_s);
    SettingsView again(*app, kit);
    EXPECT_EQ(again.current(), SettingsSection::general);
    // Falling back to general does not overwrite the stored name; a section is written when it is
    // chosen.
    EXPECT_EQ(prefs().settings().value(SettingsView::sectionKey).toString(), u"elsewhere"_s);
}

// A section left for another goes with the view, even when no event loop
// ran meanwhile: left behind, it would answer theme changes with the application object gone.
TEST_F(SettingsViewTest, ASectionLeftForAnotherGoesWithTheView)
{
    start();
    // A guarded pointer turns null when its widget is deleted, so it can be asked after the view
    // is gone.
    QPointer<QWidget> left;
    {
        SettingsView view(*app, kit);
        view.choose(SettingsSection::general);
        left = view.sectionView();
        view.choose(SettingsSection::about);
        // Makes sure the section really was replaced; otherwise the check at the end would merely
        // show that the current one is deleted.
        ASSERT_NE(left, view.sectionView());
    }
    EXPECT_TRUE(left.isNull());
}

TEST_F(SettingsViewTest, EverySectionOpensAtItsTop)
{
    start();
    prefs().settings().setValue(SettingsView::sectionKey, u"typography"_s);
    SettingsView view(*app, kit);
    // The smallest height makes Typography taller than its pane, which the test needs in order to
    // scroll.
    view.resize(SettingsView::windowWidth, SettingsView::minimumWindowHeight);
    view.show();
    view.activateWindow();
    QCoreApplication::processEvents();
    clock.advance(1);
    QScrollArea* pane = nullptr;
    // The view may hold other scroll areas, so the right one is known by containing the section.
    for (QScrollArea* area : view.findChildren<QScrollArea*>())
        if (area->isAncestorOf(view.sectionView()))
            pane = area;
    ASSERT_NE(pane, nullptr);
    QScrollBar* bar = pane->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "Typography fits the window: nothing scrolls";
    EXPECT_EQ(bar->value(), 0) << "Typography opened scrolled";

    // Scrolled to the end of one section, the next one chosen starts at its top.
    for (const SettingsSection section : {SettingsSection::appearance, SettingsSection::typography,
             SettingsSection::general, SettingsSection::typography}) {
        SCOPED_TRACE(SettingsSections::toString(section).toStdString());
        // The same bar is used throughout: the pane stays while the sections inside it change, and
        // so could its scroll position.
        bar->setValue(bar->maximum());
        // Focus arrives as if by the Tab key before the click, because a focus change can scroll a
        // pane too.
        view.railItem(section)->setFocus(Qt::TabFocusReason);
        view.railItem(section)->click();
        QCoreApplication::processEvents();
        clock.advance(1);
        EXPECT_EQ(bar->value(), 0) << "its title is cut off";
    }
}

TEST_F(SettingsViewTest, LanguageChoiceIsStoredAndRestartNowRelaunchesInArabic)
{
    start();
    QStringList calls;
    // Both hooks are replaced before anything is clicked, so the test starts no process and does
    // not quit itself. They write to one list, which also records their order.
    prefs().startDetached = [&](const QString&, const QStringList& arguments) {
        calls << u"start "_s + arguments.join(u' ');
        return true;
    };
    prefs().quit = [&] { calls << u"quit"_s; };
    GeneralSettings general(*app, nullptr);
    // Asked relative to the parent, because the section is never shown and a plain visibility
    // check would be false for every child.
    EXPECT_FALSE(general.restartButton()->isVisibleTo(&general));
    auto* choice = general.findChild<VeltoSegmented*>(u"language"_s);
    ASSERT_NE(choice, nullptr);
    choice->onSelect(u"arabic"_s);
    EXPECT_EQ(prefs().settings().value(u"appLanguage"_s).toString(), u"arabic"_s);
    EXPECT_TRUE(general.restartButton()->isVisibleTo(&general));
    // Going back to the choice in force at the start leaves nothing to restart for, so the button
    // hides again.
    choice->onSelect(u"system"_s);
    EXPECT_FALSE(general.restartButton()->isVisibleTo(&general));
    choice->onSelect(u"arabic"_s);
    static_cast<QAbstractButton*>(general.restartButton())->click();
    // The new instance is started before this one quits, with the language passed as an argument.
    EXPECT_EQ(calls, QStringList({u"start --language ar"_s, u"quit"_s}));
    EXPECT_TRUE(AppLanguages::isRTL(AppLanguage::arabic));
}

TEST_F(SettingsViewTest, UpdatesCardOnlyWithAnUpdaterAndCheckNowFollowsIt)
{
    start();
    GeneralSettings without(*app, nullptr);
    // Without an updater the card is not built at all, rather than hidden.
    EXPECT_EQ(without.findChild<QWidget*>(u"updates"_s), nullptr);

    // Declared before the section that keeps its address, so it is destroyed after it.
    FakeUpdater updater;
    GeneralSettings with(*app, &updater);
    ASSERT_NE(with.findChild<QWidget*>(u"updates"_s), nullptr);
    VeltoButton* check = nullptr;
    for (auto* button : with.findChildren<VeltoButton*>())
        if (button->title() == u"Check Now"_s)
            check = button;
    ASSERT_NE(check, nullptr);
    EXPECT_FALSE(check->isEnabled());
    updater.can = true;
    // The section listens through this callback; the button is enabled by it, not by the changed
    // flag alone.
    updater.onCanCheckChange();
    EXPECT_TRUE(check->isEnabled());
    check->click();
    EXPECT_EQ(updater.checks, 1);
}

TEST_F(SettingsViewTest, RefusedLoginItemFlipsBackAndShowsWhy)
{
    start();
    // A file where the autostart folder should be: the entry cannot be written.
    QFile blocker(dir.file(u"autostart"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    GeneralSettings general(*app, nullptr);
    auto* error = general.findChild<QLabel*>(u"loginError"_s);
    ASSERT_NE(error, nullptr);
    EXPECT_FALSE(error->isVisibleTo(&general));
    // The click turns the toggle on, writing the entry fails, and the toggle returns to off to
    // match what is really stored.
    general.loginToggle()->click();
    EXPECT_FALSE(general.loginToggle()->isChecked());
    EXPECT_TRUE(error->isVisibleTo(&general));
    EXPECT_EQ(error->text(), prefs().launchAtLoginError().value_or(QString()));
}

TEST_F(SettingsViewTest, SliderWritesOnlyValuesThatDifferAndFollowsChangesMadeElsewhere)
{
    start();
    TypographySettings typography(prefs());
    VeltoSlider* slider = typography.slider();
    // A fixed width of 300 lets the test work out click positions from the same 282 of travel.
    slider->resize(300, 22);
    int writes = 0;
    // Counts changes to the preference, so a write that leaves the value as it was must not show
    // up here.
    QObject::connect(&prefs(), &Preferences::textScaleChanged, [&] { ++writes; });
    const auto click = [&](qreal x) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, 11), QPointF(x, 11), Qt::LeftButton, Qt::LeftButton,
            Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &press);
    };
    // This is x = 9 + 56.4 + 1 = 66.4, one pixel right of the knob's place. The raw value, about
    // 1.003, snaps to the 1.0 already set, so nothing is written.
    click(9 + VeltoSlider::knobOffset(1.0, 300, 0.85, 1.6) + 1);
    EXPECT_EQ(writes, 0);
    click(0);
    EXPECT_EQ(prefs().textScale(), 0.85);
    EXPECT_EQ(writes, 1);
    // Changed behind the slider's back: both the knob and the percentage must follow the
    // preference.
    prefs().setTextScale(1.6);
    EXPECT_EQ(slider->value(), 1.6);
    EXPECT_EQ(typography.findChild<ElidedLabel*>(u"percent"_s)->text(), u"160%"_s);
}

// The sample lines start where their scripts start a line: the English at
// the left in both interfaces, the Arabic at the left in English and at the
// right in Arabic.
TEST_F(SettingsViewTest, TypographySamplesStartWhereTheirScriptsStartALine)
{
    start();
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        TypographySettings typography(prefs());
        typography.setLayoutDirection(direction);
        auto* preview = typography.findChild<QWidget*>(u"preview"_s);
        ASSERT_NE(preview, nullptr);
        typography.resize(560, 900);
        typography.show();
        QCoreApplication::processEvents();
        const QImage image = preview->grab().toImage();
        // The margins of 20 and 60 used below mean something only on a card much wider than their
        // sum.
        ASSERT_GT(image.width(), 300);
        // The ink's left and right ends in a band of rows, on the card's ground.
        const int ground = qGray(image.pixel(0, 0));
        // Returns the image width and -1 when a band holds no ink, which is why the right ends are
        // checked before anything else.
        const auto ink = [&](int top, int bottom) {
            int left = image.width(), right = -1;
            for (int y = top; y < bottom; ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (std::abs(qGray(image.pixel(x, y)) - ground) > 60) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            return std::pair(left, right);
        };
        const int third = image.height() / 3;
        const auto [englishLeft, englishRight] = ink(0, third);
        // The Arabic is looked for in the bottom sixth alone, clear of the lines above. On a card
        // 300 high the bands are rows 0 to 99 and 250 to 299.
        const auto [arabicLeft, arabicRight] = ink(image.height() - third / 2, image.height());
        ASSERT_GE(englishRight, 0);
        ASSERT_GE(arabicRight, 0);
        EXPECT_LT(englishLeft, 20);
        // Ink that stops well short of the right edge shows a line set from the left, not one
        // centred or stretched across.
        EXPECT_LT(englishRight, image.width() - 60);
        if (direction == Qt::RightToLeft) {
            EXPECT_GT(arabicRight, image.width() - 20);
            EXPECT_GT(arabicLeft, 60);
        } else {
            EXPECT_LT(arabicLeft, 20);
        }
    }
}

TEST_F(SettingsViewTest, StorageShowsWhereTheLibraryIsAndThatNothingWasBackedUp)
{
    start();
    StorageSettings storage(*app);
    auto* location = storage.findChild<SettingsRow*>(u"location"_s);
    ASSERT_NE(location, nullptr);
    // Compared with the library's own words, since the temporary folder's path changes from run to
    // run.
    EXPECT_EQ(location->detail()->text(), app->library().libraryPathDescription());
    EXPECT_EQ(storage.findChild<SettingsRow*>(u"lastBackup"_s)->detail()->text(),
        app->library().lastBackupDescription());
    // No cloud folder is chosen, so sync can neither be on nor be turned on.
    EXPECT_FALSE(storage.cloudToggle()->isEnabled());
    // A disabled button ignores click(), so the toggle must stay off.
    storage.cloudToggle()->click();
    EXPECT_FALSE(storage.cloudToggle()->isChecked());
}

TEST_F(SettingsViewTest, CloudSwitchShowsTheMoveRunningAndTakesNoSecondClick)
{
    const QString cloud = dir.file(u"Sync"_s);
    QDir().mkpath(cloud);
    // Both the folder and this setting must be in place before start(), which builds the
    // application from them.
    switches.cloudFolder = cloud;
    start();
    settle();
    ASSERT_TRUE(app->library().cloudAvailable());
    StorageSettings storage(*app);
    VeltoToggle* toggle = storage.cloudToggle();
    EXPECT_TRUE(toggle->isEnabled());
    // Kept from before the move, to show at the end that the text really changed.
    const QString status = app->library().cloudStatus();

    toggle->click();
    // The move has begun but cannot finish before settle() delivers its result, so the state in
    // between can be examined.
    ASSERT_TRUE(app->library().isMoving());
    EXPECT_FALSE(toggle->isChecked()); // flips only once the library has moved
    EXPECT_FALSE(toggle->isEnabled());
    auto* detail = toggle->findChildren<QLabel*>().last();
    EXPECT_EQ(detail->text(), u"Moving your notes…"_s);
    // Lands on a disabled toggle, so the move under way carries on and the library still ends up
    // in the cloud.
    toggle->click();

    settle();
    EXPECT_FALSE(app->library().isMoving());
    EXPECT_TRUE(app->library().usingCloud());
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_EQ(detail->text(), app->library().cloudStatus());
    EXPECT_NE(detail->text(), status);
}

} // namespace
} // namespace velto
