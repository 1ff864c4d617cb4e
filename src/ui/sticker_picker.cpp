/*
 * Draws stickers as pixmaps and runs the dialog in which one is chosen. Typing in the field and
 * pressing a category chip both lead to showResults, which deletes the result buttons and builds
 * new ones for the stickers that pass both filters. The pairs in shown_ follow the order of the
 * grid, and the accessors and the Return key read them instead of searching again. A click on a
 * result, or Return for the first one, ends in pick, which accepts the dialog and emits the
 * sticker.
 */
#include "ui/sticker_picker.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "render/catalog.h"
#include "render/path_data.h"
#include "ui/controls.h"
#include "ui/style.h"

namespace murafel::ui {

namespace {
constexpr int kPreviewSide = 38;
constexpr int kColumns = 5;
}  // namespace

// The pixmap holds size times pixelRatio real pixels, while the painter works in logical ones:
// size 38 at ratio 2 gives 76 by 76 pixels, drawn with coordinates from 0 to 38.
QPixmap stickerPreview(const StickerDef& sticker, int size, qreal pixelRatio,
                       const std::optional<Colour>& tint) {
    QPixmap pixmap(QSize(size, size) * pixelRatio);
    pixmap.setDevicePixelRatio(pixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A width or height that is zero or negative becomes 36, so the division below never has a
    // zero divisor.
    const double w = sticker.viewBox.width > 0 ? sticker.viewBox.width : 36;
    const double h = sticker.viewBox.height > 0 ? sticker.viewBox.height : 36;
    // One factor for both axes keeps the proportions, and the shorter side is centred. A 72 by 36
    // view box at size 36 gives k = 0.5, a drawing of 36 by 18 and an offset of (0, 9). The
    // translation comes before the scaling so that the offset counts in logical pixels, not in
    // view box units.
    const double k = size / std::max(w, h);
    p.translate((size - w * k) / 2, (size - h * k) / 2);
    p.scale(k, k);
    p.setPen(Qt::NoPen);
    for (const StickerShape& shape : sticker.shapes) {
        // A shape without a path is skipped and the rest are still drawn, later ones over earlier
        // ones.
        const QPainterPath* path = cachedPath(shape.d, shape.evenOdd);
        if (!path) continue;
        p.setBrush(qColour(tint ? *tint : Colour::read(shape.color)));
        p.drawPath(*path);
    }
    return pixmap;
}

StickerPicker::StickerPicker(QWidget* parent)
    : Dialog(parent, QStringLiteral("Añadir una pegatina"), 30) {
    setObjectName(QStringLiteral("stickerPicker"));
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(QStringLiteral("Buscar: fuego, corona, estreno…"));
    search_->setAccessibleName(QStringLiteral("Buscar: fuego, corona, estreno…"));
    search_->setClearButtonEnabled(true);
    body()->addWidget(search_);

    // The empty key stands for no category filter; category_ starts out empty too, matching the
    // chip pressed below.
    std::vector<ChoiceOption> options{{QString(), QStringLiteral("Todo"), {}}};
    for (const StickerCategory& c : stickerCategories())
        options.push_back({QString::fromUtf8(c.key.data(), int(c.key.size())),
                           QString::fromUtf8(c.label.data(), int(c.label.size())),
                           {}});
    chips_ = new Chips(QString(), options, true, this, 3);
    chips_->setPressed(QString(), true);
    body()->addWidget(chips_);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumHeight(rem(18));
    grid_ = new QWidget(scroll);
    auto* gridOuter = new QVBoxLayout(grid_);
    gridOuter->setContentsMargins(0, 0, 0, 0);
    gridLayout_ = new QGridLayout;
    gridLayout_->setSpacing(rem(0.25));
    gridOuter->addLayout(gridLayout_);
    empty_ = mutedText(QStringLiteral("Nada con ese nombre."), grid_);
    empty_->setAlignment(Qt::AlignCenter);
    gridOuter->addWidget(empty_);
    gridOuter->addStretch(1);
    scroll->setWidget(grid_);
    body()->addWidget(scroll, 1);

    const Credit& credit = emoteCredit();
    auto* footer = new QLabel(this);
    footer->setWordWrap(true);
    footer->setProperty("role", "muted");
    footer->setTextFormat(Qt::RichText);
    footer->setOpenExternalLinks(true);
    const QString text = QString::fromUtf8(credit.text.data(), int(credit.text.size()));
    const QString url =
        QString::fromUtf8(credit.repositoryUrl.data(), int(credit.repositoryUrl.size()));
    // The label reads rich text, so both catalogue texts are escaped; the accessible name gets the
    // plain words without the link's markup.
    footer->setText(QStringLiteral("%1 <a href=\"%2\">Ver Twemoji</a>")
                        .arg(text.toHtmlEscaped(), url.toHtmlEscaped()));
    footer->setAccessibleName(text + QStringLiteral(" Ver Twemoji"));
    footer->setObjectName(QStringLiteral("emoteCredit"));
    body()->addWidget(footer);

    connect(search_, &QLineEdit::textChanged, this, &StickerPicker::showResults);
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        if (!shown_.empty()) pick(*shown_.front().first);
    });
    connect(chips_, &Chips::toggled, this, [this](const QString& value, bool on) {
        // Only a chip switched on sets the category; without this test, one switched off would set
        // its own.
        if (!on) return;
        category_ = value;
        showResults();
    });
    // Nothing has been typed or toggled yet, so the first results need a call of their own.
    showResults();
    search_->setFocus();
    // A press anywhere outside the picker closes it and does nothing else, as a press on the
    // dimmed backdrop of a dialog does; a picker that is a window of its own has no backdrop.
    setModal(false);
    new OutsidePress(
        this, [this] { reject(); }, nullptr, true);
}

StickerPicker::~StickerPicker() = default;

void StickerPicker::showResults() {
    // Deleting a button also takes it out of the grid layout. It happens at once, which works
    // because the calls come from the field, the chips and the constructor, not from a result
    // button's own click.
    for (auto& [sticker, button] : shown_) delete button;
    shown_.clear();
    // The search receives a view into these bytes, so they are kept in a named variable instead of
    // a temporary.
    const QByteArray query = search_->text().toUtf8();
    int n = 0;
    for (const StickerDef* sticker : searchStickers(std::string_view(query.data(), query.size()))) {
        if (!category_.isEmpty() &&
            category_ != QString::fromUtf8(sticker->category.data(), int(sticker->category.size())))
            continue;
        const QString name = QString::fromUtf8(sticker->name.data(), int(sticker->name.size()));
        auto* button = new QToolButton(grid_);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIcon(QIcon(stickerPreview(*sticker, kPreviewSide, devicePixelRatioF())));
        button->setIconSize(QSize(kPreviewSide, kPreviewSide));
        // Five to a row with room for both scroll bars in a short window (the dialog's own and the
        // grid's).
        const int cell = rem(4.5);
        button->setFixedWidth(cell);
        setKind(button, "ghost");
        button->setStyleSheet(QStringLiteral("QToolButton { padding: 4px 2px; }"));
        // Shortened until the button, with its frame and padding, needs no more than its cell:
        // the name whole in its tooltip.
        button->setText(name);
        // The kind and padding are set before this because they count in the size hint. Each turn
        // shortens the full name again with 2 pixels less: for a cell of 72 the room goes 64, 62,
        // 60 and so on, stopping at the first text that fits or after 2.
        for (int room = cell - 8; button->sizeHint().width() > cell && room > 0; room -= 2)
            button->setText(button->fontMetrics().elidedText(name, Qt::ElideRight, room));
        // shownNames and resultButton read the name from the tooltip, since the button's text may
        // be shortened.
        button->setToolTip(name);
        button->setAccessibleName(name);
        // The button and shown_ keep a pointer and not a copy, so the catalogue's entry has to
        // outlive them.
        const StickerDef* picked = sticker;
        connect(button, &QToolButton::clicked, this, [this, picked] { pick(*picked); });
        // n counts only the stickers that passed the filter, so the grid has no gaps: the eighth
        // one, n = 7, goes to row 1, column 2.
        gridLayout_->addWidget(button, n / kColumns, n % kColumns);
        shown_.emplace_back(sticker, button);
        ++n;
    }
    empty_->setVisible(shown_.empty());
}

void StickerPicker::pick(const StickerDef& sticker) {
    const StickerDef* chosen = &sticker;
    // Accepting comes before the signal, so whoever receives the sticker runs after the dialog has
    // been accepted.
    accept();
    emit picked(*chosen);
}

QStringList StickerPicker::shownNames() const {
    QStringList names;
    for (const auto& [sticker, button] : shown_) names << button->toolTip();
    return names;
}

// Looks only among the results now shown: a sticker filtered out gives null, and of two with the
// same name the first in the grid is returned.
QToolButton* StickerPicker::resultButton(const QString& name) const {
    for (const auto& [sticker, button] : shown_)
        if (button->toolTip() == name) return button;
    return nullptr;
}

// Goes by shown_ and not by the label's visibility, which would also be false while the dialog
// itself is not on screen.
QString StickerPicker::emptyText() const { return shown_.empty() ? empty_->text() : QString(); }

}  // namespace murafel::ui
