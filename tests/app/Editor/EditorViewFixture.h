#pragma once

#include "EditorTestSupport.h"

#include "app/Editor/EditorTextView.h"
#include "app/Editor/ObjectCell.h"
#include "app/Kit/Motion.h"
#include "support/MotionClock.h"

#include <QApplication>

#include <memory>

namespace velto {

// A focused, shown text view at scale 1, left to right, on a manual clock.
class EditorViewFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BundledFonts::registerFonts(); }

    void SetUp() override
    {
        Theme::setScale(1.0);
        Theme::setDefaultRTL(false);
        view = EditorTextView::make(scheduler, spelling);
        test::ownText(view->engine(), scheduler);
        view->resize(600, 400);
        view->show();
        QApplication::setActiveWindow(view.get());
        view->setFocus();
    }

    ManualScheduler scheduler;
    SpellChecker spelling;
    std::unique_ptr<EditorTextView> view;
};

// A shown text view whose objects are drawn by their cells, its animations
// on the same manual clock, motion not reduced.
class ObjectViewFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BundledFonts::registerFonts(); }

    void SetUp() override
    {
        Theme::setScale(1.0);
        Theme::setDefaultRTL(false);
        motion.emplace(scheduler);
        view = EditorTextView::make(scheduler, spelling);
        test::ownText(view->engine(), scheduler)->setAttachments(std::nullopt, cells.factory());
        motion->attach(view.get());
        view->resize(700, 600);
        view->show();
    }
    void TearDown() override
    {
        view.reset();
        motion.reset();
    }

    test::ObjectCells cells;
    ManualScheduler scheduler;
    SpellChecker spelling;
    std::optional<test::MotionClock> motion;
    std::unique_ptr<EditorTextView> view;
};

} // namespace velto
