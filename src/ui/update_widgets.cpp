/*
 * Turns one UpdateState into widget texts and visibility in two forms: a framed banner with notes
 * and buttons, and a single line that is either a button or a text. Both classes build their child
 * widgets once in the constructor and afterwards change them in setState, which keeps a copy of
 * the state. The banner compares that copy with the next state to decide whether opened notes stay
 * open; the control reads its copy at click time to choose the signal to emit. Both text() methods
 * answer from the widgets, not from the state.
 */
#include "ui/update_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/style.h"

namespace murafel::ui {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

UpdateBanner::UpdateBanner(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("updateBanner"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(rem(0.75), rem(0.5), rem(0.75), rem(0.5));
    auto* row = new QHBoxLayout;
    line_ = new QLabel(this);
    // Rich text because setState puts the headline in bold, so whatever goes into this line has to
    // be escaped first.
    line_->setTextFormat(Qt::RichText);
    line_->setWordWrap(true);
    row->addWidget(line_, 1);
    notesToggle_ = new QToolButton(this);
    setKind(notesToggle_, "ghost");
    row->addWidget(notesToggle_);
    install_ = new QPushButton(QStringLiteral("Actualizar"), this);
    install_->setAccessibleName(install_->text());
    setKind(install_, "primary");
    row->addWidget(install_);
    restart_ = new QPushButton(QStringLiteral("Reiniciar ahora"), this);
    restart_->setAccessibleName(restart_->text());
    setKind(restart_, "primary");
    row->addWidget(restart_);
    column->addLayout(row);
    notes_ = new QLabel(this);
    notes_->setWordWrap(true);
    notes_->setTextFormat(Qt::PlainText);
    notes_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(notes_);
    // Hidden explicitly, or the notes would appear together with the banner; the toggle below
    // opens them.
    notes_->hide();

    // The label is chosen after the flip, so it names what the next click does: "Ocultar" once the
    // notes are open.
    connect(notesToggle_, &QToolButton::clicked, this, [this] {
        notes_->setVisible(!notes_->isVisible());
        const QString label =
            notes_->isVisible() ? QStringLiteral("Ocultar") : QStringLiteral("Qué cambia");
        notesToggle_->setText(label);
        notesToggle_->setAccessibleName(label);
    });
    connect(install_, &QPushButton::clicked, this, &UpdateBanner::installRequested);
    connect(restart_, &QPushButton::clicked, this, &UpdateBanner::restartRequested);
    // An explicit hide also keeps the banner out of sight when its parent is shown; setState
    // brings it up.
    hide();
}

void UpdateBanner::setState(const UpdateState& state) {
    using Kind = UpdateState::Kind;
    // Compared before state_ is overwritten. Version 2.1 announced twice counts as the same
    // update; 2.1 followed by 2.2, or by another kind, does not.
    const bool sameUpdate = state.kind == state_.kind && state.version == state_.version;
    state_ = state;
    const QString version = q(state.version);
    QString headline;
    QString rest;
    switch (state.kind) {
        case Kind::Hay:
            headline = QStringLiteral("Hay una versión nueva");
            rest = QStringLiteral(" Murafel ") + version;
            break;
        case Kind::Bajando:
            headline = QStringLiteral("Bajando ") + version;
            rest = state.porcentaje ? QString::number(*state.porcentaje) + QStringLiteral(" %")
                                    : QStringLiteral("…");
            break;
        case Kind::Lista:
            headline = QStringLiteral("Murafel ") + version + QStringLiteral(" está lista");
            rest = QStringLiteral(" Se aplica al reiniciar. Tus proyectos están guardados.");
            break;
        // state_ has already changed here, so when Hay returns later it counts as a new update and
        // its notes start closed.
        default:
            hide();
            return;
    }
    // "…" follows the version directly; the percentage after a space.
    const QString separator =
        state.kind == Kind::Bajando && state.porcentaje ? QStringLiteral(" ") : QString();
    // With version 2.1 at 40 this gives "<b>Bajando 2.1</b> 40 %", and without a percentage
    // "<b>Bajando 2.1</b>…". The three texts are filled in by one arg call, so a "%1" inside one
    // of them is not replaced again.
    line_->setText(QStringLiteral("<b>%1</b>%2%3")
                       .arg(headline.toHtmlEscaped(), separator, rest.toHtmlEscaped()));
    // Unescaped, because this is read out as it stands and is also what text() returns.
    line_->setAccessibleName(headline + separator + rest);
    setTone(this, state.kind == Kind::Lista ? "ok" : "info");

    const bool withNotes = state.kind == Kind::Hay && !state.notas.empty();
    notesToggle_->setVisible(withNotes);
    notes_->setText(q(state.notas));
    // Notes the user has opened survive only a repeat of the same update; otherwise they close and
    // the toggle's label goes back with them.
    if (!withNotes || !sameUpdate) {
        notes_->hide();
        notesToggle_->setText(QStringLiteral("Qué cambia"));
        notesToggle_->setAccessibleName(notesToggle_->text());
    }
    // At most one of these two buttons shows, and neither does while Bajando.
    install_->setVisible(state.kind == Kind::Hay);
    restart_->setVisible(state.kind == Kind::Lista);
    show();
}

// isHidden looks at the banner's own flag, so the answer is right even before the window around it
// is on screen.
QString UpdateBanner::text() const { return isHidden() ? QString() : line_->accessibleName(); }

bool UpdateBanner::notesShown() const { return !notes_->isHidden(); }

UpdateControl::UpdateControl(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("updateControl"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    text_ = mutedText(QString(), this);
    text_->setWordWrap(true);
    // The message may quote what a server sent: never read as markup.
    text_->setTextFormat(Qt::PlainText);
    row->addWidget(text_, 1);
    button_ = new QPushButton(this);
    row->addWidget(button_);
    row->addStretch(0);
    // As tall as its button in every state, so the dialog does not jump as the state changes.
    button_->setText(QStringLiteral("Buscar actualizaciones"));
    // Measured while the button carries its search label; the setState call at the end of the
    // constructor then replaces that text.
    setMinimumHeight(button_->sizeHint().height());
    // One connection serves all states because the kind is read when the click comes. Kinds that
    // show no button fall to the default and emit nothing.
    connect(button_, &QPushButton::clicked, this, [this] {
        switch (state_.kind) {
            case UpdateState::Kind::Quieto:
                emit searchRequested();
                break;
            case UpdateState::Kind::Hay:
                emit installRequested();
                break;
            case UpdateState::Kind::Lista:
                emit restartRequested();
                break;
            default:
                break;
        }
    });
    setState({});
}

// Each case fills the button's label or the text, and the string left empty hides its widget at
// the end.
void UpdateControl::setState(const UpdateState& state) {
    using Kind = UpdateState::Kind;
    state_ = state;
    const QString version = q(state.version);
    QString button;
    QString text;
    switch (state.kind) {
        case Kind::Quieto:
            button = QStringLiteral("Buscar actualizaciones");
            setKind(button_, "ghost");
            break;
        case Kind::Mirando:
            text = QStringLiteral("Buscando actualizaciones…");
            break;
        case Kind::Aldia:
            text = QStringLiteral("Estás en la última versión.");
            break;
        case Kind::Fallo:
            text = q(updateFailureText(state));
            break;
        // Version 2.1 at 40 reads "Bajando 2.1 · 40 %"; with no percentage known it reads "Bajando
        // 2.1…".
        case Kind::Bajando:
            text = QStringLiteral("Bajando ") + version +
                   (state.porcentaje ? QStringLiteral(" · ") + QString::number(*state.porcentaje) +
                                           QStringLiteral(" %")
                                     : QStringLiteral("…"));
            break;
        case Kind::Lista:
            button = QStringLiteral("Reiniciar para usar ") + version;
            setKind(button_, "primary");
            break;
        case Kind::Hay:
            button = QStringLiteral("Actualizar a ") + version;
            setKind(button_, "primary");
            break;
    }
    button_->setText(button);
    button_->setAccessibleName(button);
    button_->setVisible(!button.isEmpty());
    text_->setText(text);
    text_->setAccessibleName(text);
    text_->setVisible(!text.isEmpty());
}

QString UpdateControl::text() const {
    return button_->isHidden() ? text_->text() : button_->text();
}

}  // namespace murafel::ui
