#pragma once

// A real controller over the application's own host on a temporary data folder, and a plain
// window to hold the panel under test. Confirmations are answered from the test.

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <filesystem>
#include <memory>

#include "editing/editor_controller.h"
#include "scripted_dialogs.h"
#include "shell/app_host.h"
#include "shell/file_permissions.h"
#include "temp_folder.h"
#include "ui/dialog.h"
#include "wait_for.h"

namespace murafel::testing {

struct Panels {
    Panels() {
        data = folder.path() / "datos";
        std::filesystem::create_directories(data);
        host = std::make_unique<AppHost>(data, dialogs, allowList);
        controller = std::make_unique<EditorController>(*host, "0.1.3");
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("root"));
        window->resize(1000, 760);
        new QVBoxLayout(window.get());
    }
    ~Panels() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != window.get() && w->isVisible()) w->close();
        window.reset();
        controller.reset();
    }

    // The panel, built over the controller inside the window, shown.
    template <class P>
    P* show() {
        auto* panel = new P(*controller, window.get());
        window->layout()->addWidget(panel);
        window->show();
        return panel;
    }

    // A copy of the example project, opened.
    void openExample() {
        const auto to = folder.path() / "ejemplo.murafel";
        std::filesystem::copy_file(
            std::filesystem::path(MURAFEL_SOURCE_DIR) / "examples" / "ejemplo.murafel", to,
            std::filesystem::copy_options::overwrite_existing);
        waitFor(controller->openLocalFile(to.string()));
    }

    const Project& project() const { return *controller->state().project; }
    std::size_t entries() const { return controller->historyEntries().size(); }
    std::string lastLabel() const {
        const auto& e = controller->historyEntries();
        return e.empty() ? std::string() : e.back().label;
    }

    // Answers the confirmation that shows; false when none shows.
    static bool answer(bool yes, QString* title = nullptr) {
        for (QWidget* w : QApplication::allWidgets()) {
            auto* d = qobject_cast<ui::ConfirmDialog*>(w);
            if (!d || !d->isVisible()) continue;
            if (title) *title = d->windowTitle();
            if (yes)
                d->confirmButton()->click();
            else
                d->reject();
            QApplication::processEvents();
            return true;
        }
        return false;
    }

    TempFolder folder;
    std::filesystem::path data;
    ScriptedDialogs dialogs;
    FileAllowList allowList;
    std::unique_ptr<AppHost> host;
    std::unique_ptr<EditorController> controller;
    std::unique_ptr<QWidget> window;
};

}  // namespace murafel::testing

namespace murafel {
using testing::waitFor;
}  // namespace murafel
