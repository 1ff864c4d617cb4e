/*
 * Turns the property tables into live controls and keeps them in step with the published element.
 * A section's constructor calls build, which makes one control per row and passes slots to
 * buildSlot, where the section makes its own widgets. A user's change goes through the row's write
 * function, or a handler of the section, to the ElementEditor. refresh goes the other way: it
 * reads the element into the controls listed in built_ and ends with refreshOwn for the section's
 * own widgets, so build has to come before the first refresh.
 */
#include "ui/inspector_sections.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "editing/editor_controller.h"
#include "model/colour.h"
#include "model/labels.h"
#include "render/animation.h"
#include "render/catalog.h"
#include "ui/sticker_picker.h"
#include "ui/style.h"

namespace murafel::ui {

namespace {

// The length is passed along because a string_view need not end in a null character.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), int(s.size())); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

// Chips carry an enum value as its toString text. fromValue turns the text back, and its callers
// drop the press when no enumerator comes out.
template <class E>
QString valueOf(E e) {
    return qs(toString(e));
}
template <class E>
std::optional<E> fromValue(const QString& v) {
    return enumFromString<E>(v.toStdString());
}

// Wrapping lets a long sentence grow downwards instead of forcing the section to its full width.
QLabel* note(const QString& text, QWidget* parent) {
    QLabel* label = mutedText(text, parent);
    label->setWordWrap(true);
    return label;
}

// Only touches the widget when the visibility really changes.
void reveal(QWidget* w, bool visible) {
    // isVisibleTo asks whether the widget would show if its parent did, so the comparison also
    // holds while the whole section is hidden. isVisible() would answer false for every child
    // then.
    if (w->isVisibleTo(w->parentWidget()) != visible) w->setVisible(visible);
}

}  // namespace

// ---- Built from the tables ----

InspectorSection::InspectorSection(const QString& title, ElementEditor& editor, QWidget* parent)
    : Section(title, parent), editor_(editor) {
    body()->setSpacing(rem(0.6));
}

// Both the connected lambdas and built_ keep pointing at `p` after this returns, so the property
// has to outlive the control. Pass rows of the long-lived tables, not a temporary or a vector that
// may still grow.
QWidget* InspectorSection::make(const Property& p, QWidget* parent) {
    // The property's edit of a new value, under its key.
    const auto write = [this, &p](auto v) {
        using T = decltype(v);
        // T comes from the signal's argument: double, bool or QString. The row's `access` must
        // hold the Access of that same type, or std::get throws std::bad_variant_access at the
        // first change, not when the control is built.
        std::get<Access<T>>(p.access).write(editor_, std::move(v), p.key);
    };
    switch (p.kind) {
        case ControlKind::Number: {
            auto* f = new NumberField(p.label, p.unit, parent);
            f->setStep(p.step, p.minimum);
            f->setMergeKey(p.key);
            connect(f, &NumberField::changed, this, [write](double v) { write(v); });
            return f;
        }
        case ControlKind::Slider: {
            auto* s = new Slider(p.label, p.min, p.max, p.step, p.format, parent);
            s->setMergeKey(p.key);
            connect(s, &Slider::changed, this, [write](double v) { write(v); });
            return s;
        }
        case ControlKind::Switch: {
            auto* s = new Switch(p.label, parent);
            connect(s, &Switch::toggled, this, [write](bool on) { write(on); });
            return s;
        }
        case ControlKind::Choice: {
            auto* c = new SegmentedChoice(p.label, p.options, parent);
            connect(c, &SegmentedChoice::chosen, this, [write](const QString& v) { write(v); });
            return c;
        }
        case ControlKind::Colour: {
            auto* c = new ColourField(p.label, parent);
            c->setMergeKey(p.key);
            connect(c, &ColourField::changed, this, [write](const QString& v) { write(v); });
            return c;
        }
        case ControlKind::TextArea: {
            auto* t = new TextArea(p.label, p.rows, parent);
            t->setMergeKey(p.key);
            connect(t, &TextArea::changed, this, [write](const QString& v) { write(v); });
            return t;
        }
        case ControlKind::Slot:
            break;
    }
    // Only a slot gets here, and build handles slots before calling make, so the null never enters
    // built_.
    return nullptr;
}

// Without a layout and parent the controls go straight into the section. AnimationSection passes
// its own to place a second table inside a group. Both calls append to the same built_, so one
// refresh covers both tables.
void InspectorSection::build(const std::vector<Property>& properties, QVBoxLayout* layout,
                             QWidget* parent) {
    if (!layout) layout = body();
    if (!parent) parent = this;
    QHBoxLayout* row = nullptr;  // two properties side by side
    for (const Property& p : properties) {
        if (p.kind == ControlKind::Slot) {
            buildSlot(p.label, layout, parent);
            continue;
        }
        QWidget* control = make(p, parent);
        built_.push_back({&p, control});
        // A pending row takes the next control and is closed at once, so a row holds two at most
        // and besideNext on the second has no effect. For A (besideNext), B, C, the row holds A
        // and B, and C stands below. A slot does not close a pending row, so a besideNext property
        // should be followed directly by its partner.
        if (row) {
            row->addWidget(control, 1);
            row = nullptr;
        } else if (p.besideNext) {
            row = new QHBoxLayout;
            row->setSpacing(rem(0.5));
            row->addWidget(control, 1);
            layout->addLayout(row);
        } else {
            layout->addWidget(control);
        }
    }
}

void InspectorSection::refresh(const Project& project, const Artboard& artboard,
                               const Element& element) {
    const Shown shown(project, artboard, element);
    for (const Built& b : built_) {
        const Property& p = *b.property;
        // A hidden control is not read, so a property's read function may rely on its `when` being
        // true. The value is set in the same pass that reveals the control, so no old value shows.
        if (p.when) {
            const bool visible = p.when(shown);
            reveal(b.control, visible);
            if (!visible) continue;
        }
        // The argument only selects the type: read(double()) picks Access<double>, and the 0.0
        // itself is not used. The type has to match the control's kind as it does in make.
        const auto read = [&](auto type) {
            return std::get<Access<decltype(type)>>(p.access).read(shown);
        };
        switch (p.kind) {
            case ControlKind::Number:
                static_cast<NumberField*>(b.control)->setValue(read(double()));
                break;
            case ControlKind::Slider:
                static_cast<Slider*>(b.control)->setValue(read(double()));
                break;
            case ControlKind::Switch:
                static_cast<Switch*>(b.control)->setChecked(read(bool()));
                break;
            case ControlKind::Choice:
                static_cast<SegmentedChoice*>(b.control)->setValue(read(QString()));
                break;
            case ControlKind::Colour:
                static_cast<ColourField*>(b.control)->setValue(read(QString()));
                break;
            case ControlKind::TextArea:
                static_cast<TextArea*>(b.control)->setValue(read(QString()));
                break;
            case ControlKind::Slot:
                break;
        }
    }
    // Runs after the table's controls are up to date, and even when all of them are hidden.
    refreshOwn(shown);
}

// ---- "Posición y tamaño", "Texto", "Forma", "Imagen" ----

BoxSection::BoxSection(ElementEditor& editor, QWidget* parent)
    : InspectorSection(QStringLiteral("Posición y tamaño"), editor, parent) {
    build(boxProperties());
}

TextSection::TextSection(ElementEditor& editor, QWidget* parent)
    : InspectorSection(QStringLiteral("Texto"), editor, parent) {
    build(textProperties());
    // Looked up by its label, so the text must match the one in textProperties, and only after
    // build, as the control does not exist before.
    content_ = built<TextArea>(QStringLiteral("Contenido del texto"));
}

ShapeSection::ShapeSection(ElementEditor& editor, QWidget* parent)
    : InspectorSection(QStringLiteral("Forma"), editor, parent) {
    build(shapeProperties());
}

ImageSection::ImageSection(ElementEditor& editor, QWidget* parent)
    : InspectorSection(QStringLiteral("Imagen"), editor, parent) {
    build(imageProperties());
}

// ---- "Pegatina" ----

StickerSection::StickerSection(ElementEditor& editor, QWidget* parent)
    : InspectorSection(QStringLiteral("Pegatina"), editor, parent) {
    // build is called here and not in the base constructor because buildSlot must reach this
    // class's version. While the base is being constructed, a virtual call would stay in the base.
    build(stickerProperties());
}

// refreshOwn uses the picture, the name and both notes without checking for null, so
// stickerProperties must keep the slots "header", "missing" and "emote". A name not handled here
// builds nothing.
void StickerSection::buildSlot(const QString& name, QVBoxLayout* layout, QWidget* parent) {
    if (name == QLatin1String("header")) {
        auto* top = new QHBoxLayout;
        top->setSpacing(rem(0.75));
        picture_ = new QLabel(parent);
        picture_->setObjectName(QStringLiteral("stickerPicture"));
        picture_->setFixedSize(64, 64);
        picture_->setAlignment(Qt::AlignCenter);
        // A mid grey tile: white and black tints both stand out on it.
        picture_->setStyleSheet(
            QStringLiteral("background: #8d8b94; border-radius: 8px; color: #ffffff;"));
        top->addWidget(picture_);
        name_ = new QLabel(parent);
        // The label shows the raw stockId when the catalogue has no such sticker, so plain text
        // keeps markup in that id from being interpreted.
        name_->setTextFormat(Qt::PlainText);
        name_->setFont(interfaceFont(700));
        name_->setWordWrap(true);
        top->addWidget(name_, 1);
        change_ = new QPushButton(QStringLiteral("Cambiar"), parent);
        change_->setAutoDefault(false);
        change_->setAccessibleName(QStringLiteral("Cambiar"));
        connect(change_, &QPushButton::clicked, this, &StickerSection::openPicker);
        top->addWidget(change_);
        layout->addLayout(top);
    } else if (name == QLatin1String("missing")) {
        missing_ = note(QStringLiteral("Esta pegatina no existe en esta versión de Murafel. El "
                                       "proyecto se guardó con una más nueva; en el lienzo se "
                                       "marca su hueco para que puedas moverla o quitarla."),
                        parent);
        layout->addWidget(missing_);
    } else if (name == QLatin1String("emote")) {
        emoteNote_ =
            note(QStringLiteral("Los emotes llevan sus propios colores. Ponerles uno solo los "
                                "dejaría hechos una silueta, así que el color está en las "
                                "formas."),
                 parent);
        layout->addWidget(emoteNote_);
    } else if (name == QLatin1String("finish")) {
        auto* finishLabel = new QLabel(QStringLiteral("Acabado"), parent);
        finishLabel->setProperty("role", "muted");
        layout->addWidget(finishLabel);
        auto* finishes = new QHBoxLayout;
        finishes->setSpacing(rem(0.25));
        for (const StickerFinish f :
             {StickerFinish::Plano, StickerFinish::Pegatina, StickerFinish::Sombra}) {
            auto* b = new QPushButton(qs(label(f)), parent);
            b->setCheckable(true);
            b->setAutoDefault(false);
            b->setAccessibleName(qs(label(f)));
            b->setStyleSheet(QStringLiteral("padding: 4px 6px;"));
            setKind(b, "chip");
            roomForBold(b);
            connect(b, &QPushButton::clicked, this, [this, f] {
                const FinishValues v = stickerFinishValues(f);
                // The empty key gives the edit no merge key, so each press stays a history step of
                // its own. Outline and shadow change in one update and are undone together.
                editor_.updateBody<StickerBody>({}, [&](StickerBody& s) {
                    s.outline = v.outline;
                    s.shadow = v.shadow;
                });
                // Qt flips a checkable button before it emits clicked. Pressing the finish already
                // in use would therefore leave its chip unchecked, with no edit to trigger a
                // correction, so the marks are set again from the element.
                markFinish();
            });
            finishes->addWidget(b);
            finishes_.emplace_back(f, b);
        }
        finishes->addStretch(1);
        layout->addLayout(finishes);
    }
}

void StickerSection::markFinish() {
    // The marks follow the element, also when a press changed nothing.
    const ElementPtr e = editor_.element();
    const StickerBody* s = e ? e->as<StickerBody>() : nullptr;
    const std::optional<StickerFinish> finish = s ? currentStickerFinish(*s) : std::nullopt;
    // An empty optional equals no finish, so when the outline and shadow match none of them, or
    // the element is not a sticker, every chip is unchecked.
    for (const auto& [f, b] : finishes_) b->setChecked(finish == f);
}

// Searched for by object name on each call instead of being stored, because the picker deletes
// itself after closing and a kept pointer would dangle.
StickerPicker* StickerSection::picker() const {
    QWidget* w = window();
    return w ? w->findChild<StickerPicker*>(QStringLiteral("stickerPicker")) : nullptr;
}

void StickerSection::openPicker() {
    // Visibility is checked too: a picker that has just closed can still be found until its
    // deferred deletion runs, and it must not block opening a new one.
    if (StickerPicker* open = picker(); open && open->isVisible()) return;
    auto* picker = new StickerPicker(window());
    connect(picker, &StickerPicker::picked, this, [this](const StickerDef& chosen) {
        // The element is read at the moment of picking, not when the picker opened. The choice
        // goes to whatever the inspector shows by then, and is dropped if that is nothing or not a
        // sticker.
        const ElementPtr e = editor_.element();
        if (!e) return;
        const StickerBody* s = e->as<StickerBody>();
        if (!s) return;
        const StickerDef* old = stickerById(s->stockId);
        // A name the user chose is kept; the catalogue's own name follows the sticker.
        const bool catalogueName = old && e->name == std::string(old->name);
        // A monochrome sticker always ends up with a tint, others with none. Going from a
        // monochrome one tinted "#ff0000" to another keeps "#ff0000". Going through an emote
        // clears it, so the next monochrome one starts at "#ffffff".
        const std::string tint = s->tint.value_or("#ffffff");
        // update and not updateBody, because the name lies outside the body. Sticker, tint and
        // name change in one edit, so one undo restores all three.
        editor_.update({}, [&](Element& el) {
            auto* b = std::get_if<StickerBody>(&el.body);
            if (!b) return;
            b->stockId = std::string(chosen.id);
            if (catalogueName) el.name = std::string(chosen.name);
            if (chosen.monochrome)
                b->tint = tint;
            else
                b->tint.reset();
        });
    });
    // The picker is a child of the window, so without this each one opened would stay in memory
    // until the window is destroyed.
    connect(picker, &QDialog::finished, picker, &QObject::deleteLater);
    picker->show();
    picker->searchField()->setFocus();
}

void StickerSection::refreshOwn(const Shown& shown) {
    // std::get throws for any other kind of body, so this section may only be refreshed with a
    // sticker element.
    const StickerBody& s = shown.body<StickerBody>();
    const StickerDef* def = shown.stickerDef();
    const std::optional<Colour> tint =
        def && def->monochrome
            ? std::optional(Colour::read(s.tint.value_or("#ffffff")).withoutAlpha())
            : std::nullopt;
    // The picture is drawn again only when the sticker or its tint changes, which spares the
    // rendering on refreshes caused by a move or a resize. The tint is part of the key only for
    // monochrome stickers; for others the key ends in "|".
    const QString key = qs(s.stockId) + QLatin1Char('|') + (tint ? qs(tint->text()) : QString());
    if (key != pictureKey_) {
        pictureKey_ = key;
        if (def) {
            picture_->setPixmap(stickerPreview(*def, 56, devicePixelRatioF(), tint));
        } else {
            // A QLabel shows either a picture or a text, and setting one clears the other. That is
            // also how "Sin arte" goes away when a known sticker comes back.
            picture_->setPixmap(QPixmap());
            picture_->setText(QStringLiteral("Sin arte"));
        }
        name_->setText(def ? qs(def->name) : qs(s.stockId));
    }
    reveal(missing_, def == nullptr);
    reveal(emoteNote_, def && !def->monochrome);
    markFinish();
}

// ---- "Plataformas" ----

namespace {
constexpr int kSwatchesPerRow = 8;
// This order sets both the order of the chips and that of the offered tints. A platform left out
// here would have no chip, and its palette would not be offered even if an element contained it.
constexpr Platform kPlatforms[] = {Platform::Spotify, Platform::YtMusic,     Platform::AppleMusic,
                                   Platform::YouTube, Platform::AmazonMusic, Platform::Deezer,
                                   Platform::Tidal,   Platform::SoundCloud,  Platform::Bandcamp};
}  // namespace

PlatformsSection::PlatformsSection(ElementEditor& editor, QWidget* parent)
    : InspectorSection(QStringLiteral("Plataformas"), editor, parent) {
    build(platformsProperties());
}

void PlatformsSection::buildSlot(const QString& name, QVBoxLayout* layout, QWidget* parent) {
    if (name == QLatin1String("platforms")) {
        std::vector<ChoiceOption> options;
        for (const Platform p : kPlatforms) {
            const QString platform = qs(platformName(p));
            // A platform without a logo can still be chosen: its chip is marked with " ·" and,
            // where logoNote has an explanation, carries that in place of the plain name.
            const bool logo = logoOf(p) != nullptr;
            const std::optional<std::string_view> why = logoNote(p);
            options.push_back({valueOf(p), logo ? platform : platform + QStringLiteral(" ·"),
                               !logo && why ? qs(*why) : platform});
        }
        platforms_ = new Chips(QString(), options, false, parent, 2);
        connect(platforms_, &Chips::toggled, this, [this](const QString& v) {
            const auto p = fromValue<Platform>(v);
            if (!p) return;
            editor_.updateBody<BadgesBody>({}, [&](BadgesBody& b) {
                // The stored list decides, not the chip's state: present is removed, absent is
                // added at the end. The list therefore keeps the order of pressing. From Spotify,
                // Deezer, switching Spotify off and on again gives Deezer, Spotify.
                const auto at = std::find(b.platforms.begin(), b.platforms.end(), *p);
                if (at != b.platforms.end())
                    b.platforms.erase(at);
                else
                    b.platforms.push_back(*p);
            });
        });
        layout->addWidget(platforms_);
        noLogo_ = note(QString(), parent);
        layout->addWidget(noLogo_);
    } else if (name == QLatin1String("tone")) {
        // controlGroup takes `l` by reference and sets it to the new group's layout, which is why
        // it can be used right after.
        QVBoxLayout* l = nullptr;
        tone_ = controlGroup(parent, l, 0.5);
        tone_->setAccessibleName(QStringLiteral("Tono"));
        auto* toneLabel = new QLabel(QStringLiteral("Tono"), tone_);
        toneLabel->setProperty("role", "muted");
        l->addWidget(toneLabel);
        untinted_ = new QPushButton(QStringLiteral("Sin teñir"), tone_);
        untinted_->setAccessibleName(QStringLiteral("Sin teñir"));
        untinted_->setCheckable(true);
        untinted_->setAutoDefault(false);
        setKind(untinted_, "chip");
        connect(untinted_, &QPushButton::clicked, this, [this] {
            // No iconTint means untinted. As with the finishes, markTint follows because pressing
            // the active chip unchecks it without making an edit.
            editor_.updateBody<BadgesBody>({}, [](BadgesBody& b) { b.iconTint.reset(); });
            markTint();
        });
        l->addWidget(untinted_, 0, Qt::AlignLeft);
        // The swatches wrap, eight to a row: SoundCloud alone offers eight colours.
        swatches_ = new QGridLayout;
        swatches_->setSpacing(rem(0.25));
        // Swatches fill columns 0 to 7, so column 8 stays empty and takes the spare width. Without
        // it the columns would spread apart.
        swatches_->setColumnStretch(kSwatchesPerRow, 1);
        l->addLayout(swatches_);
        auto* toneNote = note(
            QStringLiteral("Solo los logos cuya marca autoriza esos colores cambian; los demás se "
                           "quedan como están. SoundCloud los admite <b>solo sobre fondo "
                           "negro</b>: sobre cualquier otro, su logo va en negro."),
            tone_);
        toneNote->setTextFormat(Qt::RichText);
        l->addWidget(toneNote);
        layout->addWidget(tone_);
    }
}

// With an unchanged list the existing buttons stay, which keeps keyboard focus and avoids flicker
// on each refresh. Order counts: the same colours in another order are rebuilt.
void PlatformsSection::rebuildTints(const std::vector<std::string>& colours) {
    bool same = colours.size() == tints_.size();
    for (std::size_t i = 0; same && i < colours.size(); ++i) same = tints_[i].first == colours[i];
    if (same) return;
    for (auto& [c, b] : tints_) {
        // Deletion waits for the event loop, so a swatch is not destroyed while its own click is
        // still being handled. Hiding takes it off the screen in the meantime.
        b->hide();
        b->deleteLater();
    }
    tints_.clear();
    int at = 0;
    for (const std::string& colour : colours) {
        auto* b = new QToolButton(tone_);
        b->setCheckable(true);
        b->setFixedSize(rem(1.5), rem(1.5));
        const QString c = qs(colour);
        b->setToolTip(c);
        b->setAccessibleName(c);
        b->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid #e3e1db;"
                                        " border-radius: 4px; }"
                                        " QToolButton:checked { border: 2px solid #5b3df5; }")
                             .arg(withoutAlpha(colour)));
        // `colour` is captured by copy, as the loop's reference points into the caller's list,
        // which is gone by the time of a click.
        connect(b, &QToolButton::clicked, this, [this, colour] {
            editor_.updateBody<BadgesBody>({}, [&](BadgesBody& body) { body.iconTint = colour; });
            markTint();
        });
        // Row by row: the tenth colour has at = 9 and lands in row 1, column 1.
        swatches_->addWidget(b, at / kSwatchesPerRow, at % kSwatchesPerRow);
        ++at;
        tints_.emplace_back(colour, b);
    }
}

// Letter case is ignored, so a stored "#ABCDEF" marks the swatch "#abcdef". A tint that no shown
// platform offers leaves everything unchecked, "Sin teñir" included, since the element does have a
// tint.
void PlatformsSection::markTint() {
    const ElementPtr e = editor_.element();
    const BadgesBody* b = e ? e->as<BadgesBody>() : nullptr;
    const std::optional<std::string> tint = b ? b->iconTint : std::nullopt;
    untinted_->setChecked(!tint);
    for (auto& [c, button] : tints_)
        button->setChecked(tint &&
                           QString::fromStdString(c).compare(qs(*tint), Qt::CaseInsensitive) == 0);
}

void PlatformsSection::refreshOwn(const Shown& shown) {
    const BadgesBody* b = &shown.body<BadgesBody>();
    QStringList missing;
    std::vector<std::string> colours;
    for (const Platform p : kPlatforms) {
        const bool on =
            std::find(b->platforms.begin(), b->platforms.end(), p) != b->platforms.end();
        platforms_->setPressed(valueOf(p), on);
    }
    // Goes through the element's own list, so the names in the note follow the order in the
    // element and not that of the chips.
    for (const Platform p : b->platforms) {
        if (!logoOf(p)) missing << qs(platformName(p));
    }
    // The union of the shown platforms' palettes, in platform order, without repeats.
    for (const Platform p : kPlatforms) {
        if (std::find(b->platforms.begin(), b->platforms.end(), p) == b->platforms.end()) continue;
        for (const std::string_view c : tintsOffered(p)) {
            std::string colour(c);
            if (std::find(colours.begin(), colours.end(), colour) == colours.end())
                colours.push_back(colour);
        }
    }
    reveal(noLogo_, !missing.isEmpty());
    if (!missing.isEmpty())
        noLogo_->setText(
            QStringLiteral("Sin logo oficial disponible: %1. Se pinta su nombre en vez "
                           "del icono. Redibujar una marca no es una opción.")
                .arg(missing.join(QStringLiteral(", "))));
    reveal(tone_, !colours.empty());
    // With no colours to offer, the group is hidden and its old swatches stay as they are. They
    // are compared with the new list the next time there is one. A tint stored in the element is
    // not touched.
    if (!colours.empty()) {
        rebuildTints(colours);
        markTint();
    }
}

// ---- "Animación" ----

AnimationSection::AnimationSection(ElementEditor& editor, QWidget* parent)
    : InspectorSection(QStringLiteral("Animación"), editor, parent) {
    build(animationProperties());
}

void AnimationSection::buildSlot(const QString& name, QVBoxLayout* layout, QWidget* parent) {
    if (name == QLatin1String("kind")) {
        std::vector<ChoiceOption> kinds;
        for (const AnimationKind k : kAnimationKinds)
            kinds.push_back({valueOf(k), qs(chipLabel(k)), qs(label(k))});
        // Two to a row: "Degradado en movimiento" is as wide as two short names.
        kind_ = new Chips(QStringLiteral("Tipo"), kinds, true, parent, 2);
        connect(kind_, &Chips::toggled, this, [this](const QString& v, bool on) {
            // Only the chip that goes on makes an edit. An animation is removed by choosing the
            // None kind, not by switching a chip off.
            if (!on) return;
            const auto k = fromValue<AnimationKind>(v);
            if (!k) return;
            editor_.update(animationKindKey(), [k](Element& e) {
                // None is stored as no animation at all, so its cycle and easing are lost. Between
                // other kinds only `kind` changes: a cycle of 2000 ms stays 2000 ms. An element
                // without an animation starts from the defaults of Animation.
                if (*k == AnimationKind::None) {
                    e.animation.reset();
                    return;
                }
                Animation a = e.animation.value_or(Animation{});
                a.kind = *k;
                e.animation = a;
            });
        });
        layout->addWidget(kind_);
    } else if (name == QLatin1String("rest")) {
        QVBoxLayout* l = nullptr;
        rest_ = controlGroup(parent, l, 0.5);
        // Calls build again from within build; the slots of this second table, "misfit" and
        // "easingNote", come back to this function with the group's layout. refresh reads these
        // rows even while the group is hidden, so their read functions must cope with an element
        // without an animation unless `when` rules it out.
        build(animationRestProperties(), l, rest_);
        layout->addWidget(rest_);
    } else if (name == QLatin1String("misfit")) {
        misfit_ = new QLabel(parent);
        misfit_->setWordWrap(true);
        setTone(misfit_, "warning");
        layout->addWidget(misfit_);
        fit_ = new QPushButton(parent);
        fit_->setAutoDefault(false);
        connect(fit_, &QPushButton::clicked, this, [this] {
            // Copied first, because a refresh following the edit may change suggestedMs_. The edit
            // has the cycle control's merge key, so it can join a change just made there in one
            // step.
            const double ms = suggestedMs_;
            animation(animationDurationKey(), [ms](Animation& a) { a.durationMs = ms; });
        });
        layout->addWidget(fit_, 0, Qt::AlignLeft);
    } else if (name == QLatin1String("easingNote")) {
        easingNote_ = note(QString(), parent);
        layout->addWidget(easingNote_);
    }
}

// Changes an existing animation and never creates one; without one the update changes nothing and
// so makes no edit.
void AnimationSection::animation(const QString& key,
                                 const std::function<void(Animation&)>& change) {
    editor_.update(key, [&](Element& e) {
        if (e.animation) change(*e.animation);
    });
}

void AnimationSection::refreshOwn(const Shown& shown) {
    const Element& element = shown.element;
    // An element without an animation is read as a default Animation, so the pressed chip is the
    // one for that default kind.
    const Animation a = element.animation.value_or(Animation{});
    for (const AnimationKind k : kAnimationKinds) kind_->setPressed(valueOf(k), a.kind == k);
    const bool isMoving = moving(element);
    reveal(rest_, isMoving);
    // The widgets below are all inside the hidden group, so their texts can stay out of date until
    // the element moves again.
    if (!isMoving) return;
    const double loop = shown.project.loopDurationMs;
    const bool fits = fitsLoop(a, loop);
    reveal(misfit_, !fits);
    reveal(fit_, !fits);
    if (!fits) {
        // The loop as a plain number; the suggestion as the cycle slider writes it.
        misfit_->setText(
            QStringLiteral(
                "El ciclo no cabe un número entero de veces en el bucle de %1 s, así que "
                "el último fotograma no coincide con el primero y el GIF da un tirón al "
                "reiniciar.")
                .arg(QString::number(loop / 1000)));
        // The exact value is kept and only the text is rounded. For 1666.67 ms the button reads
        // "Ajustar a 1,67 s" but writes 1666.67: three cycles of that fill a 5 s loop, while three
        // of 1670 ms would take 5010 ms.
        suggestedMs_ = suggestedCycle(a.durationMs, loop);
        const QString text = QStringLiteral("Ajustar a %1 s")
                                 .arg(QString::number(suggestedMs_ / 1000, 'f', 2)
                                          .replace(QLatin1Char('.'), QLatin1Char(',')));
        fit_->setText(text);
        fit_->setAccessibleName(text);
    }
    const bool eased = eases(a.kind);
    // Any easing but these two counts as abrupt, including one added to the enum later. The note
    // needs both conditions, because the kinds that run at one speed do not use the easing.
    const bool abrupt = a.easing != Easing::EaseInOut && a.easing != Easing::Sine;
    reveal(easingNote_, eased && abrupt);
    if (eased && abrupt)
        easingNote_->setText(QStringLiteral("%1 llega al extremo con velocidad, así que se nota "
                                            "un quiebro al reiniciar. «Suave a los dos lados» y "
                                            "«Ondulada» son las que cierran sin tirón.")
                                 .arg(qs(label(a.easing))));
}

}  // namespace murafel::ui
