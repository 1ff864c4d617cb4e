// Test entry for the window's suites: the application class the program runs with (it catches
// failures of the interface), headless, with the interface's typeface and style.
//
// Headless, there are two screens: the platform's usual one, and beside it one at pixel ratio 2,
// where a test moves its window to see the interface at that ratio.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "render/render_engine.h"
#include "shell/application.h"
#include "ui/style.h"

int main(int argc, char** argv) {
    std::filesystem::path screens;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
        qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        screens = std::filesystem::temp_directory_path() /
                  ("murafel-ui-screens-" + std::to_string(getpid()) + ".json");
        std::ofstream(screens)
            << R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": true, "screens": [)"
               R"({"name": "", "x": 0, "y": 0, "width": 800, "height": 800,)"
               R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},)"
               R"({"name": "ratio2", "x": 800, "y": 0, "width": 2560, "height": 1600,)"
               R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 2}]})";
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + screens.string().c_str());
    }
    int result = 0;
    {
        murafel::MurafelApplication app(argc, argv);
        murafel::ui::applyStyle(murafel::loadRenderEngine().fontMgr->family());
        testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    if (!screens.empty()) std::filesystem::remove(screens);
    return result;
}
