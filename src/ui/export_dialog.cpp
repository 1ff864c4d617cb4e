/*
 * Builds the export form, turns its fields into an ExportRequest, and runs the export while
 * showing its progress and outcome. Field edits lead to refresh(), which decides which rows apply,
 * asks for the outlook of request() and sets the buttons; a preset change also redraws the
 * preview. run() hands a request built the same way to the controller, and finish() takes the
 * outcome and returns the form to its idle state. The two halves share running_, cancelRequested_
 * and closeWhenDone_: cancelling only raises a flag, and the next progress report turns it into an
 * exception.
 */
#include "ui/export_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "editing/editor_controller.h"
#include "export/export_pipeline.h"
#include "ui/picture.h"
#include "ui/presentation/export_form.h"
#include "ui/shared_pieces.h"
#include "ui/style.h"
#include "ui/when_done.h"

namespace murafel::ui {

namespace {

// The preview's box, whole and centred in it: the dialog's picture of what it exports.
constexpr int kPreviewBox = 180;

// The size goes along with the pointer because a string_view need not end in a null. The bytes are
// copied, so the QString may outlive the view.
QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

// finish() does not look for this type: it tells a cancel from a failure by cancelRequested_, so
// these texts are not put in the error banner.
ExportCancelled::ExportCancelled() : MurafelError("Exportación cancelada", "ExportCancelled") {
    userTitle = "Exportación cancelada";
    userDetail = "No se ha escrito ningún archivo.";
    userAction = "none";
}

// The signals are connected only after every widget exists: filling a combo box changes its index,
// and refresh() touches nearly all the widgets. The three calls at the end then bring the form to
// its first consistent state.
ExportDialog::ExportDialog(QWidget* parent, EditorController& controller, NoticeStack* notices)
    // Wide enough for the longest "{label} — {hint}" of the presets on one line.
    : Dialog(parent, QStringLiteral("Exportar"), 42), controller_(controller), notices_(notices) {
    setObjectName(QStringLiteral("export"));
    preview_ = new Picture(this);
    preview_->setBox(QSize(kPreviewBox, kPreviewBox));
    // The picture's whole box, whatever else the dialog holds: a short window scrolls the
    // dialog instead of squeezing it.
    preview_->setFixedHeight(kPreviewBox + rem(0.5));
    caption_ = mutedText(QString(), this);
    caption_->setAlignment(Qt::AlignCenter);
    body()->addWidget(preview_);
    body()->addWidget(caption_);

    // Labels above their fields: each field has the dialog's whole width.
    auto* form = form_ = new QFormLayout;
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    preset_ = new QComboBox(this);
    // Each item carries its id as data, and lookups go by that id, so the visible text can change
    // without affecting the request.
    for (const ExportChoice& p : exportPresetChoices()) preset_->addItem(q(p.text), q(p.id));
    preset_->setCurrentIndex(preset_->findData(q(defaultExportPresetId())));
    preset_->setAccessibleName(QStringLiteral("Formato y medida"));
    form->addRow(QStringLiteral("Formato y medida"), preset_);
    format_ = new QComboBox(this);
    for (const ExportChoice& f : exportFormatChoices()) format_->addItem(q(f.text), q(f.id));
    format_->setAccessibleName(QStringLiteral("Archivo"));
    form->addRow(QStringLiteral("Archivo"), format_);
    longSide_ = new QLineEdit(this);
    longSide_->setAccessibleName(QStringLiteral("Lado mayor en píxeles (opcional)"));
    form->addRow(QStringLiteral("Lado mayor en píxeles (opcional)"), longSide_);
    auto* qualityRow = qualityRow_ = new QHBoxLayout;
    quality_ = new QSlider(Qt::Horizontal, this);
    quality_->setRange(40, 100);  // 0.4 to 1 in steps of 0.01
    quality_->setAccessibleName(QStringLiteral("Calidad"));
    qualityValue_ = new QLabel(this);
    qualityRow->addWidget(quality_, 1);
    qualityRow->addWidget(qualityValue_);
    qualityLabel_ = new QLabel(QStringLiteral("Calidad"), this);
    form->addRow(qualityLabel_, qualityRow);
    compression_ = new QComboBox(this);
    // The data is the lossless flag that request() reads. The first item added becomes the current
    // one, so a new form starts as lossy.
    compression_->addItem(QStringLiteral("Con pérdida"), false);
    compression_->addItem(QStringLiteral("Sin pérdida"), true);
    compression_->setAccessibleName(QStringLiteral("Compresión"));
    compressionLabel_ = new QLabel(QStringLiteral("Compresión"), this);
    form->addRow(compressionLabel_, compression_);
    // Left empty here: offerFrameRates() fills it, since the rates depend on the file format.
    fps_ = new QComboBox(this);
    fps_->setAccessibleName(QStringLiteral("Fotogramas"));
    fpsLabel_ = new QLabel(QStringLiteral("Fotogramas"), this);
    form->addRow(fpsLabel_, fps_);
    duration_ = new QComboBox(this);
    for (int seconds : exportDurationChoices())
        duration_->addItem(QStringLiteral("%1 s").arg(seconds), seconds);
    duration_->setCurrentIndex(duration_->findData(defaultExportDurationSeconds()));
    duration_->setAccessibleName(QStringLiteral("Duración"));
    durationLabel_ = new QLabel(QStringLiteral("Duración"), this);
    form->addRow(durationLabel_, duration_);
    body()->addLayout(form);
    loops_ = mutedText(QString(), this);
    loops_->setWordWrap(true);
    body()->addWidget(loops_);
    videoHint_ = mutedText(QStringLiteral("Sin sonido: Instagram, TikTok y YouTube te dejan poner "
                                          "música con licencia en su propia app."),
                           this);
    videoHint_->setWordWrap(true);
    body()->addWidget(videoHint_);

    summary_ = mutedText(QString(), this);
    body()->addWidget(summary_);
    warnings_ = new QVBoxLayout;
    body()->addLayout(warnings_);
    auto* actions = new QHBoxLayout;
    export_ = new QPushButton(QStringLiteral("Elegir carpeta y exportar"), this);
    export_->setAccessibleName(export_->text());
    setKind(export_, "primary");
    cancel_ = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel_->setAccessibleName(QStringLiteral("Cancelar la exportación"));
    cancel_->hide();
    progress_ = mutedText(QString(), this);
    actions->addWidget(export_);
    actions->addWidget(cancel_);
    actions->addWidget(progress_, 1);
    body()->addLayout(actions);
    result_ = new Banner(this);
    error_ = new Banner(this);
    body()->addWidget(result_);
    body()->addWidget(error_);
    footer_ = mutedText(QString(), this);
    body()->addWidget(footer_);

    // The preview depends on the preset and the project, not on the other fields, so this is the
    // one field that redraws it.
    connect(preset_, &QComboBox::currentIndexChanged, this, [this] {
        refresh();
        refreshPreview();
    });
    // The rates come first, so that refresh() builds its request from a frame rate the new format
    // offers.
    connect(format_, &QComboBox::currentIndexChanged, this, [this] {
        offerFrameRates();
        refresh();
    });
    connect(fps_, &QComboBox::currentIndexChanged, this, &ExportDialog::refresh);
    connect(duration_, &QComboBox::currentIndexChanged, this, &ExportDialog::refresh);
    connect(compression_, &QComboBox::currentIndexChanged, this, &ExportDialog::refresh);
    // Keeps only the digits 0 to 9: "12a0" becomes "120". textEdited is not emitted by setText, so
    // the correction does not call this handler again.
    connect(longSide_, &QLineEdit::textEdited, this, [this](const QString& text) {
        QString digits;
        for (QChar c : text)
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
        if (digits != text) longSide_->setText(digits);
        refresh();
    });
    // Only a move of the slider by the user gets here, because refresh() blocks the signal when it
    // sets the value. From then on the override replaces the format's default: 85 is stored as
    // 0.85.
    connect(quality_, &QSlider::valueChanged, this, [this](int value) {
        qualityOverride_ = value / 100.0;
        refresh();
    });
    connect(export_, &QPushButton::clicked, this, &ExportDialog::run);
    connect(cancel_, &QPushButton::clicked, this, &ExportDialog::cancel);
    // Keeps the export button in step with the controller's busy flag, and the outlook with the
    // project's loop duration. The preview is not redrawn here.
    connect(&controller_, &EditorController::stateChanged, this, &ExportDialog::refresh);
    offerFrameRates();
    refresh();
    refreshPreview();
}

// Refills the rates and restores the choice by value, not by position. With 30 chosen, a format
// offering 15 and 30 keeps 30; one offering 12 and 24 falls back to its default, or to its first
// rate if the default is not in the list.
void ExportDialog::offerFrameRates() {
    const auto format = exportFormatFields(format_->currentData().toString().toStdString());
    const std::vector<int> rates = format ? format->frameRates : std::vector<int>{};
    const int chosen = fps_->currentData().toInt();
    // Clearing and refilling changes the index several times; unblocked, each change would run
    // refresh() on a half-filled list.
    const QSignalBlocker block(fps_);
    fps_->clear();
    for (int n : rates) fps_->addItem(QStringLiteral("%1 fps").arg(n), n);
    const int keep = fps_->findData(chosen);
    const int fallback = format ? fps_->findData(format->defaultFps) : -1;
    // With no rates the box is empty and index 0 selects nothing, so currentData() then reads as
    // 0.
    fps_->setCurrentIndex(keep >= 0 ? keep : std::max(0, fallback));
}

// Reads the fields as they stand, including those whose row is hidden for the current format.
std::optional<ExportRequest> ExportDialog::request() const {
    ExportFields fields;
    fields.presetId = preset_->currentData().toString().toStdString();
    fields.formatId = format_->currentData().toString().toStdString();
    bool ok = false;
    // An empty field, or a number too large for a long long, leaves ok false and the typed side
    // unset.
    const long long typed = longSide_->text().toLongLong(&ok);
    if (ok) fields.typedLongSide = typed;
    if (const auto& project = controller_.state().project)
        fields.loopDurationMs = project->loopDurationMs;
    // Stays unset until the slider is moved, so a default merely shown on the slider is not passed
    // as a choice.
    fields.quality = qualityOverride_;
    fields.fps = fps_->currentData().toDouble();
    fields.durationSeconds = duration_->currentData().toInt();
    fields.lossless = compression_->currentData().toBool();
    return exportRequest(fields);
}

// Runs on each field change and each controller state change, so nothing in it may emit a signal
// that leads back here.
void ExportDialog::refresh() {
    const auto preset = exportPresetFields(preset_->currentData().toString().toStdString());
    const auto format = exportFormatFields(format_->currentData().toString().toStdString());
    // The placeholder shows the preset's own longest side while nothing is typed.
    if (preset) longSide_->setPlaceholderText(QString::number(preset->longestSide));
    const bool webpAnim = format && format->compression;
    const bool lossless = webpAnim && compression_->currentData().toBool();
    // Whole rows come and go, with the room between them.
    form_->setRowVisible(compression_, webpAnim);
    // Quality needs a format that has a default for it, and means nothing for lossless
    // compression, so the row goes away in both cases.
    const bool hasQuality = format && format->defaultQuality && !lossless;
    form_->setRowVisible(qualityLabel_, hasQuality);
    if (hasQuality) {
        // The user's override survives a change of format; without one, the slider follows each
        // format's default.
        const double value = qualityOverride_.value_or(*format->defaultQuality);
        {
            const QSignalBlocker block(quality_);
            // Rounded, not truncated: 0.57 * 100 comes out just under 57 in floating point, and a
            // plain cast would show 56.
            quality_->setValue(static_cast<int>(std::lround(value * 100)));
        }
        qualityValue_->setText(QStringLiteral("%1 %").arg(std::lround(value * 100)));
    }
    const bool animated = format && format->animated;
    form_->setRowVisible(fpsLabel_, animated);
    const bool video = format && format->video;
    form_->setRowVisible(duration_, video);
    videoHint_->setVisible(video);

    while (QLayoutItem* item = warnings_->takeAt(0)) {
        if (QWidget* banner = item->widget()) {
            // deleteLater() waits for the event loop, so the banner is hidden at once to keep it
            // from showing beside the new ones. The layout item is a separate object that takeAt()
            // hands over, and is deleted here.
            banner->hide();
            banner->deleteLater();
        }
        delete item;
    }
    const auto r = request();
    const std::optional<ExportOutlook> outlook = r ? exportOutlook(*r) : std::nullopt;
    summary_->setText(outlook ? q(outlook->summary) : QString());
    const QString loops = outlook && video ? q(outlook->loops) : QString();
    loops_->setText(loops);
    loops_->setVisible(!loops.isEmpty());
    // The conditional yields a temporary vector, which the range-for keeps alive for the whole
    // loop; without an outlook it is empty and no banner is added.
    for (const ExportWarning& w : outlook ? outlook->warnings : std::vector<ExportWarning>{}) {
        auto* banner = new Banner(warnings_->parentWidget());
        banner->show(w.severity == ExportSeverity::Bloqueo ? QStringLiteral("danger")
                                                           : QStringLiteral("warning"),
                     QString(), q(w.message));
        warnings_->addWidget(banner);
    }
    // Without an outlook there is nothing to export, so the button stays disabled, as it does when
    // the outlook is not allowed or work is under way.
    export_->setEnabled(!controller_.state().busy && outlook && outlook->allowed && !running_);
    cancel_->setVisible(running_);
}

QLabel* ExportDialog::preview() const { return preview_; }

// Picture and footer are cleared before anything can fail, so a missing project or a failed render
// leaves them empty instead of showing the previous preset's. Without a preset everything stays as
// it was.
void ExportDialog::refreshPreview() {
    const auto& project = controller_.state().project;
    const auto preset = exportPresetFields(preset_->currentData().toString().toStdString());
    if (!preset) return;
    caption_->setText(q(preset->label));
    preview_->clearPicture();
    footer_->clear();
    if (!project) return;
    try {
        const ExportPreview pv =
            exportPreview(*project, preset->ratio, preset->orientation, std::string(preset->label));
        footer_->setText(q(exportFooter(pv.temporary)));
        QImage image;
        if (image.loadFromData(pv.png.data(), static_cast<int>(pv.png.size()), "PNG"))
            preview_->setImage(image, Fit::Contain);
    } catch (const std::exception&) {
        // An empty frame: the export itself will say what is wrong.
    }
}

// Checks everything again instead of relying on the button's state, as the fields may make no
// request and an export may already be running.
void ExportDialog::run() {
    const auto r = request();
    const auto preset = exportPresetFields(preset_->currentData().toString().toStdString());
    if (!r || !preset || running_) return;
    result_->hide();
    error_->hide();
    // Set before refresh(), which reads it to disable the export button and show the cancel one.
    // Resetting the cancel flag keeps an earlier cancel from stopping this run.
    running_ = true;
    cancelRequested_ = false;
    refresh();
    // The request is copied into the callback because the local one ends with run(). Throwing is
    // what stops the export, so a cancel takes effect at the next report, not at once.
    const auto onProgress = [this, request = *r](const ExportProgress& p) {
        if (cancelRequested_) throw ExportCancelled();
        const QString text = QString::fromStdString(exportProgressLine(p, request));
        progress_->setText(text);
        emit progressed(text);
    };
    whenDone(this, controller_.exportArtboard(*r, std::string(preset->label), onProgress),
             [this](std::optional<ExportResult> exported) { finish(exported); });
}

// A result is checked first, so an export that completes despite a late cancel is still reported
// as done. Otherwise an error is shown unless the user cancelled; a cancel shows neither banner.
void ExportDialog::finish(const std::optional<ExportResult>& exported) {
    // Cleared before refresh(), which would otherwise keep the cancel button showing and the
    // export button disabled.
    running_ = false;
    progress_->clear();
    if (exported) {
        const ExportedText text = exportedText(*exported);
        result_->show(QStringLiteral("ok"), q(text.title), QStringLiteral("\n") + q(text.where),
                      QString::fromStdString(exported->path));
        if (notices_)
            notices_->notify(QStringLiteral("Exportado"), QStringLiteral("ok"),
                             q(text.size) + QStringLiteral(" · ") + q(text.where));
    } else if (controller_.state().error && !cancelRequested_) {
        error_->show(QStringLiteral("danger"), QString(),
                     QString::fromStdString(controller_.state().errorText.value_or(
                         controller_.state().error->detail)));
    }
    refresh();
    emit finishedExport();
    // Calls the base version directly, to carry out the close that reject() put off. It comes
    // after the signal, so listeners are told before the dialog closes.
    if (closeWhenDone_) Dialog::reject();
}

// Only raises the flag: running_ stays true until finish(), so a second export cannot start while
// the first is still stopping.
void ExportDialog::cancel() {
    if (running_) cancelRequested_ = true;
}

void ExportDialog::reject() {
    // The export is running: it stops at the next frame, and the dialog closes once it has.
    if (running_) {
        cancel();
        closeWhenDone_ = true;
        return;
    }
    Dialog::reject();
}

QString ExportDialog::summaryText() const { return summary_->text(); }
// isHidden() tells whether the label itself was hidden; isVisible() would also be false whenever
// the dialog is not on screen.
QString ExportDialog::loopsText() const { return loops_->isHidden() ? QString() : loops_->text(); }
QString ExportDialog::progressText() const { return progress_->text(); }
QString ExportDialog::footerText() const { return footer_->text(); }
QString ExportDialog::resultText() const {
    return result_->isHidden() ? QString() : result_->text();
}
QString ExportDialog::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

}  // namespace murafel::ui
