// Test entry for the window's suites: the application class the program runs with (it catches
// failures of the interface), headless, with the interface's typeface and style.

#include <gtest/gtest.h>

#include "render/render_engine.h"
#include "shell/application.h"
#include "ui/style.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    murafel::MurafelApplication app(argc, argv);
    murafel::ui::applyStyle(murafel::loadRenderEngine().fontMgr->family());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
