/*
 * Builds a column of checkable buttons, one per template card, each holding a painted miniature,
 * wrapped texts and format chips. A click hands the template's id to the controller and leaves the
 * mark alone: stateChanged leads to refresh(), which works out the note, the enabled state and the
 * marks again from the project. The panel keeps no choice of its own, just the pairs of id and
 * button that the constructor fills once and refresh() and button() walk through. The sketch
 * painter is a free function that works in its own units, so whoever calls it sets the scale.
 */
#include "ui/templates_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "editing/editor_controller.h"
#include "ui/picture.h"
#include "ui/presentation/templates.h"
#include "ui/style.h"

namespace murafel::ui {

namespace {

// Logical pixels per unit of a sketch in its button: 100 units high make 60 pixels.
constexpr double kSketchScale = 0.6;

// A button that holds wrapped texts: as tall as they are at the width it gets.
class EntryButton : public QPushButton {
  public:
    using QPushButton::QPushButton;
    // The texts live in a layout put on the button after it is created, while the button's own
    // text is empty, so QPushButton's own hints would leave no room for them. Each override asks
    // the layout and falls back to QPushButton until one is set.
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int w) const override {
        return layout() ? layout()->totalHeightForWidth(w) : QPushButton::heightForWidth(w);
    }
    QSize sizeHint() const override {
        return layout() ? layout()->totalSizeHint() : QPushButton::sizeHint();
    }
    // The zero width lets a narrow column squeeze the button and wrap its texts into more lines;
    // the height still comes from the layout.
    QSize minimumSizeHint() const override {
        return layout() ? QSize(0, layout()->totalMinimumSize().height())
                        : QPushButton::minimumSizeHint();
    }
};

}  // namespace

QSize templateSketchUnits(const TemplateCard& t) { return {t.sketch.width, 100}; }

void paintTemplateSketch(QPainter& p, const TemplateCard& t) {
    const double w = templateSketchUnits(t).width();
    // Boxes are fractions of the artboard: x and width of w, y and height of 100. With w = 80, a
    // box at 0.1, 0.2 measuring 0.5 by 0.1 lands at 8, 20 and measures 40 by 10.
    const auto rect = [&](const Box& b) {
        return QRectF(b.x * w, b.y * 100, b.width * w, b.height * 100);
    };
    // The artboard, in the style of the template's background.
    const QRectF board(0, 0, w, 100);
    p.setPen(Qt::NoPen);
    // Set by the background so that the marks stand out on it: ink for plain texts and the cover's
    // outline, muted for secondary texts, block for the pill and the platforms. A new background
    // needs a case that sets all three as well as the brush.
    QColor ink, muted, block;
    const TemplateSketch& sketch = t.sketch;
    switch (sketch.background) {
        case TemplateSketch::Background::Gradient: {
            QLinearGradient g(board.topLeft(), board.bottomRight());
            g.setColorAt(0, QColor(0x6d, 0x4b, 0xf0));
            g.setColorAt(1, QColor(0x1c, 0x15, 0x3d));
            p.setBrush(g);
            ink = Qt::white;
            muted = QColor(255, 255, 255, 140);
            block = QColor(255, 255, 255, 90);
            break;
        }
        case TemplateSketch::Background::Solid:
            p.setBrush(QColor(0xee, 0xec, 0xe6));
            ink = QColor(0x17, 0x17, 0x1c);
            muted = QColor(0x17, 0x17, 0x1c, 110);
            block = QColor(0x17, 0x17, 0x1c, 60);
            break;
        case TemplateSketch::Background::BlurredCover: {
            // On a square of 100 the radius is 70 and the corners lie about 70.7 from the centre,
            // so the dark end is reached just before them; beyond the radius the last colour goes
            // on.
            QRadialGradient g(board.center(), w * 0.7);
            g.setColorAt(0, QColor(0x8a, 0x7f, 0x99));
            g.setColorAt(1, QColor(0x2c, 0x28, 0x33));
            p.setBrush(g);
            ink = Qt::white;
            muted = QColor(255, 255, 255, 140);
            block = QColor(255, 255, 255, 70);
            break;
        }
    }
    p.drawRoundedRect(board, 3, 3);
    // From here on the order is the stacking order: the cover lies on the board, then pill, texts
    // and platforms are painted over it.
    if (sketch.cover) {
        p.setBrush(QColor(0xc9, 0xc4, 0xd6));
        p.setPen(QPen(ink, 0.8));
        // The radius is a fraction of the height, as the boxes' y is: 0.05 gives 5 units in both
        // directions, whatever the width.
        const double r = sketch.cover->cornerRadius * 100;
        p.drawRoundedRect(rect(sketch.cover->box), r, r);
    }
    // The cover alone has an outline; without this reset its pen would also draw round the pill,
    // texts and platforms.
    p.setPen(Qt::NoPen);
    if (sketch.pill) {
        p.setBrush(block);
        p.drawRoundedRect(rect(*sketch.pill), 50, 50);
    }
    for (const TemplateSketch::Text& text : sketch.texts) {
        p.setBrush(text.muted ? muted : ink);
        p.drawRoundedRect(rect(text.box), 1, 1);
    }
    if (sketch.platforms) {
        p.setBrush(block);
        p.drawRoundedRect(rect(*sketch.platforms), 1, 1);
    }
}

TemplatesPanel::TemplatesPanel(EditorController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("templatesPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(rem(0.6));
    layout->addWidget(heading(QStringLiteral("Plantillas"), this, 2));
    // Empty for now: refresh() at the end of the constructor gives it its text, accessible name
    // and tone.
    note_ = paragraph(QString(), this);
    layout->addWidget(note_);
    for (const TemplateCard& t : templateCards()) {
        auto* button = new EntryButton(this);
        // A push button is fixed in height by default; Preferred lets the column give it the
        // height its wrapped texts need.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        button->setSizePolicy(policy);
        button->setCheckable(true);
        // In a dialog an auto-default button answers Enter when it has the focus, which would
        // apply a template by accident.
        button->setAutoDefault(false);
        setKind(button, "entry");
        const QString name = QString::fromStdString(t.name);
        button->setAccessibleName(name);
        button->setAccessibleDescription(QString::fromStdString(t.description));
        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(rem(0.5), rem(0.5), rem(0.5), rem(0.5));
        row->setSpacing(rem(0.6));
        // Drawn straight onto the screen, whole in its column and crisp at any pixel ratio.
        auto* sketch = new Picture(button);
        // The drawing keeps this pointer and follows it at later repaints, so the cards must stay
        // in place for as long as the button lives. The click handler below copies its id instead.
        const TemplateCard* drawn = &t;
        sketch->setDrawing(templateSketchUnits(t),
                           [drawn](QPainter& p) { paintTemplateSketch(p, *drawn); });
        // Every card gets the same 64 by 60 pixels, whatever its format's ratio, so the texts
        // start at the same place in each row.
        sketch->setFixedSize(rem(4), static_cast<int>(std::ceil(100 * kSketchScale)));
        // Presses on the picture go through to the button, which would otherwise miss part of its
        // area.
        sketch->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(sketch, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(rem(0.2));
        // The label reads this as rich text, so an ampersand or angle bracket in the name has to
        // be escaped to show as itself.
        auto* title = new QLabel(QStringLiteral("<b>%1</b>").arg(name.toHtmlEscaped()), button);
        auto* description = paragraph(QString::fromStdString(t.description), button);
        auto* background = mutedText(QString::fromStdString(t.backgroundLabel), button);
        texts->addWidget(title);
        texts->addWidget(description);
        texts->addWidget(background);
        auto* chips = new QHBoxLayout;
        chips->setSpacing(rem(0.25));
        for (const std::string& label : t.formatLabels) {
            auto* chip = new QLabel(QString::fromStdString(label), button);
            chip->setObjectName(QStringLiteral("formatChip"));
            chip->setStyleSheet(QStringLiteral(
                "QLabel#formatChip { border: 1px solid #d9d6ce; border-radius: 8px; "
                "padding: 1px 6px; font-size: 11px; color: #6b6b76; background: #ffffff; }"));
            chips->addWidget(chip);
        }
        chips->addStretch(1);
        texts->addLayout(chips);
        for (QLabel* l : {title, description, background})
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addLayout(texts, 1);
        const std::string id = t.id;
        // Qt has already flipped the checked state when clicked arrives, so refresh() first puts
        // the marks back. If the template is then applied, stateChanged moves the mark to this
        // button.
        connect(button, &QPushButton::clicked, this, [this, id] {
            refresh();  // the mark follows the project, not the press
            controller_.applyTemplate(id);
        });
        layout->addWidget(button);
        buttons_.emplace_back(QString::fromStdString(t.id), button);
    }
    layout->addStretch(1);
    // The project's current template is marked like a chosen chip, enabled or not.
    setStyleSheet(QStringLiteral(
        "QPushButton[kind=\"entry\"]:checked { background: #ece8ff; border: 2px solid #5b3df5; }"
        "QPushButton[kind=\"entry\"]:checked:disabled { background: #f1eefc; "
        "border: 2px solid #b9adfa; }"));
    connect(&controller_, &EditorController::stateChanged, this, &TemplatesPanel::refresh);
    refresh();
}

// Can be called at any time after construction, as it sets everything from the current state.
// setChecked() does not emit clicked, so marking a button here cannot apply a template.
void TemplatesPanel::refresh() {
    const ProjectPtr project = controller_.state().project;
    const bool hasRelease = project && project->release;
    const QString note = QString::fromStdString(templatesNote(hasRelease));
    // The tone is set together with the text, so it relies on templatesNote() giving different
    // texts with and without a release.
    if (note_->text() != note) {
        note_->setText(note);
        note_->setAccessibleName(note);
        setTone(note_, hasRelease ? "info" : "warning");
    }
    // While the controller is busy the buttons are disabled but keep their marks.
    const bool enabled = hasRelease && !controller_.state().busy;
    const QString current =
        project && project->templateId ? QString::fromStdString(*project->templateId) : QString();
    for (auto& [id, button] : buttons_) {
        button->setEnabled(enabled);
        button->setChecked(id == current);
    }
}

// Gives nullptr for an id that is not in the catalogue, so callers have to check. The panel owns
// the button.
QPushButton* TemplatesPanel::button(const QString& templateId) const {
    for (const auto& [id, b] : buttons_)
        if (id == templateId) return b;
    return nullptr;
}

QString TemplatesPanel::noteText() const { return note_->text(); }

}  // namespace murafel::ui
