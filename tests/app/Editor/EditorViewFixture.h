#pragma once

#include "EditorTestSupport.h"

#include "app/Editor/EditorTextView.h"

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
        view = EditorTextView::make(scheduler);
        view->resize(600, 400);
        view->show();
        QApplication::setActiveWindow(view.get());
        view->setFocus();
    }

    ManualScheduler scheduler;
    std::unique_ptr<EditorTextView> view;
};

} // namespace velto
