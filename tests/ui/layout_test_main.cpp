// Test entry for the window's layout at one device pixel ratio: MURAFEL_TEST_DPR (1 unless set)
// becomes the ratio of the headless platform's screen, given to it as a screen description
// before the application starts; then the same application, typeface and style as the program.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <cstdio>
#include <fstream>
#include <string>

#include "render/render_engine.h"
#include "shell/application.h"
#include "ui/style.h"

int main(int argc, char** argv) {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    std::string config;
    if (platform.isEmpty() || platform == "offscreen") {
        const QByteArray dpr = qEnvironmentVariableIsEmpty("MURAFEL_TEST_DPR")
                                   ? QByteArray("1")
                                   : qgetenv("MURAFEL_TEST_DPR");
        config = QDir::temp()
                     .filePath(QStringLiteral("murafel-screen-%1.json").arg(getpid()))
                     .toStdString();
        // A screen wide enough for the largest window at every ratio.
        std::ofstream(config) << R"({"screens": [{"name": "murafel", "x": 0, "y": 0, )"
                              << R"("width": 7680, "height": 4320, "logicalDpi": 96, )"
                              << R"("logicalBaseDpi": 96, "dpr": )" << dpr.constData() << "}]}";
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.c_str());
    }
    int result = 0;
    {
        murafel::MurafelApplication app(argc, argv);
        murafel::ui::applyStyle(murafel::loadRenderEngine().fontMgr->family());
        testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    if (!config.empty()) std::remove(config.c_str());
    return result;
}
