#pragma once

// The welcome screen: what Murafel is for, the search and the format picker to start, "Empezar
// en blanco" and "Abrir un proyecto…", the recent list with thumbnails and where each project's
// copies are, the Drive panel, and the footer with the version and the credits.

#include <QWidget>
#include <string>
#include <vector>

#include "editing/editor_controller.h"
#include "model/artboard.h"

class QButtonGroup;
class QPushButton;
class QVBoxLayout;
class QFrame;

namespace murafel {
class EditorController;
}

namespace murafel::ui {

class DrivePanel;
class DrivePort;
class SearchBox;
class SearchPort;

class WelcomeScreen : public QWidget {
    Q_OBJECT

  public:
    // Without `search` there is no search box; without `drive`, no Drive panel.
    WelcomeScreen(EditorController& controller, SearchPort* search, DrivePort* drive,
                  const QString& version, QWidget* parent = nullptr);

    const ArtboardFormat* chosenFormat() const;
    void update();
    // The names on the recent list, in order.
    QStringList recentNames() const;
    SearchBox* searchBox() const { return search_; }
    // The update banner, above everything else.
    void setBanner(QWidget* banner);
    DrivePanel* drivePanel() const { return drivePanel_; }

  signals:
    void blankRequested(const ArtboardFormat* format);
    void openRequested();
    void aboutRequested();
    void forgetRequested(const RecentEntry& entry);
    void searchStarted(const QString& text);

  private:
    void rebuildRecents();

    EditorController& controller_;
    QVBoxLayout* column_ = nullptr;
    SearchBox* search_ = nullptr;
    DrivePanel* drivePanel_ = nullptr;
    QButtonGroup* formats_;
    std::vector<const ArtboardFormat*> formatList_;
    QPushButton* blank_;
    QPushButton* open_;
    QFrame* recentsCard_;
    QVBoxLayout* recentsLayout_;
    std::vector<RecentEntry> shownRecents_;
    bool recentsShown_ = false;
    bool busyShown_ = false;
    long long recentsGeneration_ = 0;
    void addRecentRows(const std::vector<InventoryEntry>& known);
};

}  // namespace murafel::ui
