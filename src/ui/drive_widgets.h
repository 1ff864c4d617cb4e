#pragma once

// Drive on screen: the list of the projects in the Drive folder (the welcome screen's panel and
// the open dialog's tab), the panel itself, the banner under the title bar with its actions and
// the conflict choices, and the title bar's status chip. Each draws from the DrivePort.

#include <QFrame>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <memory>
#include <optional>
#include <string>

#include "ui/ports.h"
#include "ui/presentation/drive.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace murafel::ui {

// The Drive projects: "Cargando…", the listing's failure, an empty state, or one row per project
// (name, modification date, " · " and the size when known) with its delete button.
// The note shown while Drive is off, naming the settings the Google client is read from: rich
// text with the settings set as code, and the same as plain text.
QString googleClientMissingNote(const QString& lead);
QString googleClientMissingPlain(const QString& lead);

class DriveProjectList : public QWidget {
    Q_OBJECT
  public:
    struct EmptyText {
        QString title;
        std::optional<QString> detail;
    };
    DriveProjectList(DrivePort& drive, EmptyText empty, QWidget* parent = nullptr);
    void reload();
    void setBusy(bool busy);
    // The names on the list, in order; and the status line ("Cargando…", a failure, the empty
    // title), empty when rows show.
    QStringList rowNames() const;
    QString statusText() const;

  signals:
    void openRequested(const std::string& fileId);

  private:
    void clear();
    void show(const DriveListingView& listing);
    void askDelete(const DriveProjectListing& project);

    DrivePort& drive_;
    EmptyText empty_;
    QVBoxLayout* layout_;
    QString status_;
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
    bool busy_ = false;
};

// The welcome screen's card: nothing without a Google client; signed out, the invitation to
// sign in; signed in, the account, its Drive projects and "Cerrar sesión".
class DrivePanel : public QFrame {
    Q_OBJECT
  public:
    DrivePanel(DrivePort& drive, QWidget* parent = nullptr);
    void update(bool busy);
    DriveProjectList* list() const { return list_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    DrivePort& drive_;
    QWidget* signedOut_;
    QWidget* signedIn_;
    QLabel* account_;
    QPushButton* signIn_;
    // While the browser is awaited: the sign-in can be given up.
    QPushButton* cancelSignIn_;
    bool signingIn_ = false;
    QPushButton* signOut_;
    DriveProjectList* list_;
    std::optional<bool> listedSignedIn_;
};

// Under the title bar in the editor: the notice of the sync status with its action.
class DriveBanner : public QFrame {
    Q_OBJECT
  public:
    DriveBanner(DrivePort& drive, QWidget* parent = nullptr);
    // `projectName` names the copy that "Guardar las dos" makes.
    void update(bool busy, const std::optional<std::string>& projectName);
    QString text() const;
    QPushButton* button(const QString& label) const;

  private:
    DrivePort& drive_;
    QLabel* text_;
    QLabel* note_;
    QLabel* conflict_;
    QPushButton* signIn_;
    QPushButton* retry_;
    QPushButton* keepLocal_;
    QPushButton* keepRemote_;
    QPushButton* keepBoth_;
    QTimer recheck_;
    std::optional<std::string> projectName_;
    bool busy_ = false;
};

// The title bar's chip: the badge's glyph and label, folded to the glyph 4000 ms after the
// label changed.
class DriveChip : public QToolButton {
    Q_OBJECT
  public:
    static constexpr int kFoldMs = 4000;
    explicit DriveChip(QWidget* parent = nullptr);
    void setBadge(const std::optional<DriveBadge>& badge);
    bool folded() const { return toolButtonStyle() == Qt::ToolButtonIconOnly; }
    bool foldPending() const { return fold_.isActive(); }
    // To the glyph alone, as the timer does.
    void fold();

  private:
    QTimer fold_;
    std::optional<DriveBadge> badge_;
};

}  // namespace murafel::ui
