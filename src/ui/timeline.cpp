/*
 * Shows the loop's playback and lets the user drive it. The time lives in clock_: toggle(),
 * seek(), step() and tick() change the clock, then show() copies it to the slider, the label and
 * the play button and emits timeChanged. refresh() runs on the controller's stateChanged, takes
 * the loop length, visibility and warning from the project and ends in show() too. While
 * refreshing_ is set, the slider's changes come from the code and are not taken as seeking.
 */
#include "ui/timeline.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "editing/editor_controller.h"
#include "render/animation.h"
#include "ui/flow_layout.h"
#include "ui/style.h"

namespace murafel::ui {

namespace {
// Also the gap between the slider's last position and the loop's end, since the end is already the
// start of the next turn.
constexpr double kStepMs = 10;
// refresh() pairs these with loops_ by index, so the buttons must be created in this order, one
// for each entry.
constexpr int kLoopSeconds[] = {1, 2, 3, 4, 6};
}  // namespace

// QString::number() writes a point in any locale, so the replacement finds it: 2000 gives "2,00
// s".
QString clockText(double timeMs) {
    return QString::number(timeMs / 1000, 'f', 2).replace('.', ',') + QStringLiteral(" s");
}

// A single animation is named, several are just counted. The duration is filled in before the two
// halves are joined, so a name that contains "%1" is left as it is.
QString loopWarningText(const std::vector<std::string>& names, double loopMs) {
    if (names.empty()) return {};
    const QString start =
        names.size() == 1
            ? QStringLiteral("«%1» no cierra el bucle: ").arg(QString::fromStdString(names.front()))
            : QStringLiteral("%1 animaciones no cierran el bucle: ").arg(names.size());
    return start +
           QStringLiteral(
               "su ciclo no cabe un número entero de veces en %1, así que el último fotograma no "
               "coincide con el primero y el GIF da un tirón al reiniciar. Se ajusta en la "
               "sección «Animación» del inspector.")
               .arg(clockText(loopMs));
}

// The clock starts with a loop of 2000 ms, the same length refresh() falls back on without a
// project. The closing refresh() touches the clock and the widgets, so all of them must exist by
// then.
Timeline::Timeline(EditorController& controller, std::function<double()> nowMs, QWidget* parent)
    : QWidget(parent), controller_(controller), clock_(2000, std::move(nowMs)) {
    setObjectName(QStringLiteral("timeline"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The transport takes the line's width; on a narrow boards area the loop length goes to a
    // line of its own instead of squeezing the slider.
    auto* rows = new QWidget(this);
    rows->setObjectName(QStringLiteral("timelineRows"));
    auto* flow = new FlowLayout(rows, rem(0.75), rem(0.25));
    auto* transport = new QWidget(rows);
    transport->setObjectName(QStringLiteral("transport"));
    transport->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(transport);
    row->setContentsMargins(0, 0, 0, 0);
    play_ = new QPushButton(this);
    back_ = new QPushButton(QStringLiteral("‹"), this);
    forward_ = new QPushButton(QStringLiteral("›"), this);
    back_->setToolTip(QStringLiteral("Un paso atrás"));
    forward_->setToolTip(QStringLiteral("Un paso adelante"));
    nameForAccessibility(back_, QStringLiteral("Un paso atrás"));
    nameForAccessibility(forward_, QStringLiteral("Un paso adelante"));
    for (QPushButton* b : {play_, back_, forward_}) {
        setKind(b, "ghost");
        // As the formats bar's: a click leaves the keys where they were.
        b->setFocusPolicy(Qt::TabFocus);
        row->addWidget(b);
    }
    // "Reproducir" and "Pausar" take turns: the slider beside them keeps its place.
    roomForTexts(play_, {QStringLiteral("Reproducir"), QStringLiteral("Pausar")});
    // Its values are whole milliseconds: arrow keys move by 10, page keys by 100.
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setSingleStep(int(kStepMs));
    slider_->setPageStep(100);
    nameForAccessibility(slider_, QStringLiteral("Instante del bucle"));
    slider_->setToolTip(QStringLiteral("Instante del bucle"));
    slider_->setMinimumWidth(rem(8));
    row->addWidget(slider_, 1);
    time_ = new QLabel(this);
    time_->setObjectName(QStringLiteral("clock"));
    time_->setMinimumWidth(rem(3.5));
    row->addWidget(time_);
    flow->addWidget(transport);
    auto* loop = new QWidget(rows);
    loop->setObjectName(QStringLiteral("loopLength"));
    auto* loopRow = new QHBoxLayout(loop);
    loopRow->setContentsMargins(0, 0, 0, 0);
    loopRow->addWidget(mutedText(QStringLiteral("Bucle"), this));
    for (int seconds : kLoopSeconds) {
        auto* b = new QPushButton(QStringLiteral("%1 s").arg(seconds), this);
        nameForAccessibility(b, QStringLiteral("Bucle de %1 s").arg(seconds));
        setKind(b, "chip");
        b->setCheckable(true);
        b->setFocusPolicy(Qt::TabFocus);
        // The click has already flipped the button, so pressing the current length would leave it
        // unmarked; refresh() marks the project's length again even if the controller reports no
        // change.
        connect(b, &QPushButton::clicked, this, [this, seconds] {
            if (!refreshing_) controller_.setLoopDuration(seconds * 1000.0);
            refresh();
        });
        loops_.push_back(b);
        loopRow->addWidget(b);
    }
    flow->addWidget(loop);
    column->addWidget(rows);
    warning_ = new QLabel(this);
    warning_->setWordWrap(true);
    setTone(warning_, "warning");
    column->addWidget(warning_);

    connect(play_, &QPushButton::clicked, this, &Timeline::toggle);
    connect(back_, &QPushButton::clicked, this, [this] { step(-1); });
    connect(forward_, &QPushButton::clicked, this, [this] { step(1); });
    // show() also triggers this signal through setRange() and setValue(). Without the guard, a
    // clock at 1995 in a loop of 2000 would be sought back to 1990, the slider's last position.
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        if (!refreshing_) seek(value);
    });
    // The display's refresh drives the time while playing.
    frames_.setTimerType(Qt::PreciseTimer);
    connect(&frames_, &QTimer::timeout, this, &Timeline::tick);
    connect(&controller_, &EditorController::stateChanged, this, &Timeline::refresh);
    refresh();
}

void Timeline::toggle() {
    clock_.toggle();
    show(true);
}

// Passing true makes show() compare the clock's playing state with the last one it knew; if
// seeking did not change it, the timer is left alone.
void Timeline::seek(double timeMs) {
    clock_.seek(timeMs);
    show(true);
}

void Timeline::step(int steps) {
    clock_.step(steps);
    show(true);
}

// Called by the timer, which is neither started nor stopped from here, hence false.
void Timeline::tick() {
    clock_.tick();
    show(false);
}

// Hides QWidget::show() within this class, so visibility goes through setVisible().
void Timeline::show(bool maybeToggled) {
    const double t = clock_.timeMs();
    const double loop = clock_.loopMs();
    refreshing_ = true;
    // The range comes before the value, because the slider clamps to the range it has: going from
    // 1 s to 3 s, a time of 2500 would be cut to 990. A loop of 2000 gives 0 to 1990, and a loop
    // shorter than a step gives 0 to 0.
    slider_->setRange(0, std::max(0, int(std::lround(loop - kStepMs))));
    slider_->setValue(int(std::lround(std::min(t, loop - kStepMs))));
    refreshing_ = false;
    // The label and timeChanged take the clock's own time, neither rounded to a slider position
    // nor held below the loop's end.
    time_->setText(clockText(t));
    const bool playing = clock_.playing();
    play_->setText(playing ? QStringLiteral("Pausar") : QStringLiteral("Reproducir"));
    nameForAccessibility(play_, play_->text());
    // wasPlaying_ is the state the timer was last set for, so repeated calls neither restart it
    // nor emit playingChanged twice.
    if (maybeToggled && playing != wasPlaying_) {
        wasPlaying_ = playing;
        if (playing) {
            const QScreen* s = screen();
            const double hz = s && s->refreshRate() > 1 ? s->refreshRate() : 60;
            // The interval is cut to whole milliseconds: 60 Hz gives 16, 144 Hz gives 6. Above
            // 1000 Hz it would be 0, hence the minimum of 1; a missing screen or a rate of 1 or
            // less counts as 60 Hz.
            frames_.start(std::max(1, int(1000 / hz)));
        } else {
            frames_.stop();
        }
        // Sent once the timer and wasPlaying_ are up to date, so a slot that calls back into the
        // timeline finds them in agreement.
        emit playingChanged(playing);
    }
    emit timeChanged(t);
}

void Timeline::refresh() {
    const ProjectPtr project = controller_.state().project;
    const ArtboardPtr artboard = controller_.activeArtboard();
    const double loop = project ? project->loopDurationMs : 2000;
    // Many state changes leave the loop length alone, and those do not touch the clock.
    if (loop != clock_.loopMs()) clock_.setLoop(loop);
    setVisible(project && projectIsAnimated(*project));
    refreshing_ = true;
    // A length outside the list, such as 2500 ms, leaves all the buttons unmarked.
    for (std::size_t i = 0; i < loops_.size(); ++i)
        loops_[i]->setChecked(kLoopSeconds[i] * 1000.0 == loop);
    refreshing_ = false;
    // The active artboard alone is checked. Without a project or an artboard the list stays empty
    // and the warning is hidden.
    std::vector<std::string> names;
    if (project && artboard)
        for (const auto& misfit : loopMisfits(*project, *artboard)) names.push_back(misfit.nombre);
    warning_->setText(loopWarningText(names, loop));
    warning_->setVisible(!names.empty());
    // Brings the slider's range in line with a loop length that may have just changed.
    show(true);
}

}  // namespace murafel::ui
