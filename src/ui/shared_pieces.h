#pragma once

// Small pieces every screen uses: the busy bar, banners, empty states and the passing notices.

#include <QFrame>
#include <QProgressBar>
#include <QString>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace murafel::ui {

// A 4-pixel bar across the top edge with an endless sliding segment, "Trabajando".
class BusyBar : public QProgressBar {
    Q_OBJECT
  public:
    explicit BusyBar(QWidget* parent = nullptr);
    // Narrower than this it draws nothing.
    static constexpr int kMinimumPaintedWidth = 8;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// Headline in bold, a blank and the detail, coloured by tone ("ok", "info", "warning", "danger").
class Banner : public QFrame {
    Q_OBJECT
  public:
    explicit Banner(QWidget* parent = nullptr);
    void show(const QString& tone, const QString& headline, const QString& detail,
              const QString& tooltip = {});
    QString text() const;

  private:
    QLabel* label_;
};

// A title, an optional detail, for lists with nothing to show.
QFrame* emptyState(const QString& title, const std::optional<QString>& detail,
                   QWidget* parent = nullptr);

// Passing messages stacked at the bottom-left corner of the window, above everything: text in
// bold, the detail below, a close button; each goes 5000 ms after it appears.
class NoticeStack : public QWidget {
    Q_OBJECT
  public:
    explicit NoticeStack(QWidget* parent);
    static constexpr int kLifetimeMs = 5000;
    void notify(const QString& texto, const QString& tono = QStringLiteral("ok"),
                const std::optional<QString>& detalle = std::nullopt);
    // The texts showing, oldest first.
    QStringList texts() const;
    // Keeps the stack in the bottom-left corner of its parent.
    void place();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QVBoxLayout* layout_;
    int nextId_ = 1;
};

}  // namespace murafel::ui
