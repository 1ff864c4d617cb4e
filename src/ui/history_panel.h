#pragma once

// "Registro de cambios": the project's history, newest first, with its save points, which can
// be returned to, renamed and taken off the list.

#include <QFrame>
#include <QPointer>
#include <map>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace murafel {
class EditorController;
struct HistoryEntry;
struct SavePoint;
}  // namespace murafel

namespace murafel::ui {

class Picture;

// One save point: its preview, its label (which returns to it), its date, and the buttons to
// rename it and to take it off the list.
class SavePointRow : public QFrame {
    Q_OBJECT
  public:
    SavePointRow(EditorController& controller, const std::string& id, const QString& label,
                 const QString& date, QWidget* parent);
    QPushButton* restoreButton() const { return restore_; }
    QToolButton* renameButton() const { return rename_; }
    QToolButton* removeButton() const { return remove_; }
    QLineEdit* renameInput() const { return input_; }
    Picture* preview() const { return preview_; }
    void setBusy(bool busy);
    void startRename();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void finishRename(bool keep);
    EditorController& controller_;
    std::string id_;
    QString label_;
    Picture* preview_;
    QPushButton* restore_;
    QToolButton* rename_;
    QToolButton* remove_;
    QLineEdit* input_;
    bool renaming_ = false;
};

class HistoryPanel : public QWidget {
    Q_OBJECT
  public:
    HistoryPanel(EditorController& controller, QWidget* parent = nullptr);
    // The texts of the rows, top first: a change's text, or a save point's label.
    QStringList rowTexts() const;
    SavePointRow* savePoint(const QString& label) const;
    bool showsEmptyState() const;

  public slots:
    void refresh();

  private:
    void rebuild();
    QWidget* makeRow(const HistoryEntry& entry, const SavePoint* savePoint, bool busy);
    EditorController& controller_;
    QWidget* empty_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    // The rows as shown, top first, each with what it shows: rows that still show the same are
    // kept, so a new step adds one row instead of rebuilding a long list.
    struct Row {
        std::string key;
        QString text;
        QWidget* widget;
        SavePointRow* savePoint;
    };
    std::vector<Row> rows_;
    std::string rowsProject_;
    std::string shown_;
};

}  // namespace murafel::ui
