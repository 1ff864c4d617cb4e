#pragma once

// "Añadir una pegatina": the search field (accent- and case-insensitive), the category chips,
// the results grid and the emote credit. Picking hands the sticker to the caller.

#include <QPixmap>
#include <QString>
#include <optional>
#include <vector>

#include "model/colour.h"
#include "ui/dialog.h"

class QGridLayout;
class QLabel;
class QLineEdit;
class QToolButton;

namespace murafel {
struct StickerDef;
}

namespace murafel::ui {

class Chips;

// The sticker's shapes in their own colours, or all in `tint` when given, at `size` × `size`
// logical pixels.
QPixmap stickerPreview(const StickerDef& sticker, int size, qreal pixelRatio = 1,
                       const std::optional<Colour>& tint = std::nullopt);

class StickerPicker : public Dialog {
    Q_OBJECT
  public:
    explicit StickerPicker(QWidget* parent);
    ~StickerPicker() override;

    QLineEdit* searchField() const { return search_; }
    Chips* categories() const { return chips_; }
    // The names of the stickers shown, in order.
    QStringList shownNames() const;
    QToolButton* resultButton(const QString& name) const;
    // "Nada con ese nombre." when nothing matches, else empty.
    QString emptyText() const;

  signals:
    void picked(const murafel::StickerDef& sticker);

  private:
    void showResults();
    void pick(const StickerDef& sticker);

    QLineEdit* search_;
    Chips* chips_;
    QString category_;  // empty: "Todo"
    QWidget* grid_;
    QGridLayout* gridLayout_;
    QLabel* empty_;
    std::vector<std::pair<const StickerDef*, QToolButton*>> shown_;
};

}  // namespace murafel::ui
