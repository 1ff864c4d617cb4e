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
#include "storage/display_format.h"
#include "ui/picture.h"
#include "ui/shared_pieces.h"
#include "ui/style.h"
#include "ui/when_done.h"

namespace murafel::ui {

namespace {

// The preview's box, whole and centred in it: the dialog's picture of what it exports.
constexpr int kPreviewBox = 180;

QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The path's last two segments joined by "/".
QString lastTwo(const std::string& path) {
    const QStringList parts =
        QString::fromStdString(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.mid(std::max<qsizetype>(0, parts.size() - 2)).join(QLatin1Char('/'));
}

}  // namespace

ExportCancelled::ExportCancelled() : MurafelError("Exportación cancelada", "ExportCancelled") {
    userTitle = "Exportación cancelada";
    userDetail = "No se ha escrito ningún archivo.";
    userAction = "none";
}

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
    for (const ExportPreset& p : exportPresets())
        preset_->addItem(q(p.label) + QStringLiteral(" — ") + q(p.hint), q(p.id));
    preset_->setCurrentIndex(preset_->findData(q(kDefaultExportPresetId)));
    preset_->setAccessibleName(QStringLiteral("Formato y medida"));
    form->addRow(QStringLiteral("Formato y medida"), preset_);
    format_ = new QComboBox(this);
    // Stills and the GIF by their short names; the newer animated formats by their labels.
    for (const ExportFormat& f : exportFormats()) {
        const bool shortName = f.id == "png" || f.id == "jpeg" || f.id == "webp" || f.id == "gif";
        format_->addItem(shortName ? q(f.id).toUpper() : q(f.label), q(f.id));
    }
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
    compression_->addItem(QStringLiteral("Con pérdida"), false);
    compression_->addItem(QStringLiteral("Sin pérdida"), true);
    compression_->setAccessibleName(QStringLiteral("Compresión"));
    compressionLabel_ = new QLabel(QStringLiteral("Compresión"), this);
    form->addRow(compressionLabel_, compression_);
    fps_ = new QComboBox(this);
    fps_->setAccessibleName(QStringLiteral("Fotogramas"));
    fpsLabel_ = new QLabel(QStringLiteral("Fotogramas"), this);
    form->addRow(fpsLabel_, fps_);
    duration_ = new QComboBox(this);
    for (int seconds : kVideoDurations)
        duration_->addItem(QStringLiteral("%1 s").arg(seconds), seconds);
    duration_->setCurrentIndex(
        duration_->findData(static_cast<int>(kDefaultVideoDurationMs / 1000)));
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

    connect(preset_, &QComboBox::currentIndexChanged, this, [this] {
        refresh();
        refreshPreview();
    });
    connect(format_, &QComboBox::currentIndexChanged, this, [this] {
        offerFrameRates();
        refresh();
    });
    connect(fps_, &QComboBox::currentIndexChanged, this, &ExportDialog::refresh);
    connect(duration_, &QComboBox::currentIndexChanged, this, &ExportDialog::refresh);
    connect(compression_, &QComboBox::currentIndexChanged, this, &ExportDialog::refresh);
    connect(longSide_, &QLineEdit::textEdited, this, [this](const QString& text) {
        QString digits;
        for (QChar c : text)
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
        if (digits != text) longSide_->setText(digits);
        refresh();
    });
    connect(quality_, &QSlider::valueChanged, this, [this](int value) {
        qualityOverride_ = value / 100.0;
        refresh();
    });
    connect(export_, &QPushButton::clicked, this, &ExportDialog::run);
    connect(cancel_, &QPushButton::clicked, this, &ExportDialog::cancel);
    connect(&controller_, &EditorController::stateChanged, this, &ExportDialog::refresh);
    offerFrameRates();
    refresh();
    refreshPreview();
}

void ExportDialog::offerFrameRates() {
    const ExportFormat* format = findExportFormat(format_->currentData().toString().toStdString());
    const std::vector<int> rates = format ? exportFrameRates(*format) : std::vector<int>{};
    const int chosen = fps_->currentData().toInt();
    const QSignalBlocker block(fps_);
    fps_->clear();
    for (int n : rates) fps_->addItem(QStringLiteral("%1 fps").arg(n), n);
    const int keep = fps_->findData(chosen);
    const int fallback = format ? fps_->findData(static_cast<int>(defaultExportFps(*format))) : -1;
    fps_->setCurrentIndex(keep >= 0 ? keep : std::max(0, fallback));
}

std::optional<ExportRequest> ExportDialog::request() const {
    const ExportPreset* preset = findExportPreset(preset_->currentData().toString().toStdString());
    const ExportFormat* format = findExportFormat(format_->currentData().toString().toStdString());
    if (!preset || !format) return std::nullopt;
    ExportRequest r;
    r.ratio = preset->ratio;
    r.orientation = preset->orientation;
    r.format = std::string(format->id);
    bool ok = false;
    const long long typed = longSide_->text().toLongLong(&ok);
    r.longestSide =
        ok && typed > 0 ? static_cast<double>(typed) : static_cast<double>(preset->longestSide);
    if (const auto& project = controller_.state().project)
        r.loopDurationMs = project->loopDurationMs;
    if (format->defaultQuality) r.quality = qualityOverride_.value_or(*format->defaultQuality);
    if (format->supportsAnimation) r.fps = fps_->currentData().toDouble();
    if (isVideoFormat(*format)) r.durationMs = duration_->currentData().toDouble() * 1000;
    if (format->id == "webp-anim") r.lossless = compression_->currentData().toBool();
    return r;
}

void ExportDialog::refresh() {
    const ExportPreset* preset = findExportPreset(preset_->currentData().toString().toStdString());
    const ExportFormat* format = findExportFormat(format_->currentData().toString().toStdString());
    if (preset) longSide_->setPlaceholderText(QString::number(preset->longestSide));
    const bool webpAnim = format && format->id == "webp-anim";
    const bool lossless = webpAnim && compression_->currentData().toBool();
    // Whole rows come and go, with the room between them.
    form_->setRowVisible(compression_, webpAnim);
    const bool hasQuality = format && format->defaultQuality && !lossless;
    form_->setRowVisible(qualityLabel_, hasQuality);
    if (hasQuality) {
        const double value = qualityOverride_.value_or(*format->defaultQuality);
        {
            const QSignalBlocker block(quality_);
            quality_->setValue(static_cast<int>(std::lround(value * 100)));
        }
        qualityValue_->setText(QStringLiteral("%1 %").arg(std::lround(value * 100)));
    }
    const bool animated = format && format->supportsAnimation;
    form_->setRowVisible(fpsLabel_, animated);
    const bool video = format && isVideoFormat(*format);
    form_->setRowVisible(duration_, video);
    videoHint_->setVisible(video);

    while (QLayoutItem* item = warnings_->takeAt(0)) {
        if (QWidget* banner = item->widget()) {
            banner->hide();
            banner->deleteLater();
        }
        delete item;
    }
    std::optional<ExportPlan> plan;
    std::vector<ExportWarning> warnings;
    try {
        if (auto r = request()) {
            plan = planExport(*r);
            warnings = exportWarnings(*plan);
        }
    } catch (const std::exception&) {
        plan.reset();
    }
    QString summary;
    if (plan) {
        summary = QStringLiteral("%1 × %2").arg(plan->width).arg(plan->height);
        if (plan->frameCount > 1)
            summary +=
                QStringLiteral(" · %1 fotogramas a %2 fps").arg(plan->frameCount).arg(plan->fps);
        summary += QStringLiteral(" · ") + q(formatByteSize(static_cast<double>(plan->rawBytes))) +
                   QStringLiteral(" sin comprimir");
    }
    summary_->setText(summary);
    QString loops;
    if (plan && video) {
        const auto seconds = [](double ms) { return QString::fromStdString(formatSeconds(ms)); };
        loops = (plan->loops == 1 ? QStringLiteral("1 vuelta del bucle de %2 s: %3 s")
                                  : QStringLiteral("%1 vueltas del bucle de %2 s: %3 s"))
                    .arg(plan->loops)
                    .arg(seconds(plan->loopMs), seconds(plan->durationMs));
    }
    loops_->setText(loops);
    loops_->setVisible(!loops.isEmpty());
    for (const ExportWarning& w : warnings) {
        auto* banner = new Banner(warnings_->parentWidget());
        banner->show(w.severity == ExportSeverity::Bloqueo ? QStringLiteral("danger")
                                                           : QStringLiteral("warning"),
                     QString(), q(w.message));
        warnings_->addWidget(banner);
    }
    export_->setEnabled(!controller_.state().busy && plan && exportAllowed(warnings) && !running_);
    cancel_->setVisible(running_);
}

QLabel* ExportDialog::preview() const { return preview_; }

void ExportDialog::refreshPreview() {
    const auto& project = controller_.state().project;
    const ExportPreset* preset = findExportPreset(preset_->currentData().toString().toStdString());
    if (!preset) return;
    caption_->setText(q(preset->label));
    preview_->clearPicture();
    footer_->clear();
    if (!project) return;
    try {
        const ExportPreview pv =
            exportPreview(*project, preset->ratio, preset->orientation, std::string(preset->label));
        footer_->setText(QStringLiteral("Se exporta ") +
                         (pv.temporary ? QStringLiteral("readaptando el formato principal")
                                       : QStringLiteral("el formato que ya compusiste")) +
                         QStringLiteral("."));
        QImage image;
        if (image.loadFromData(pv.png.data(), static_cast<int>(pv.png.size()), "PNG"))
            preview_->setImage(image, Fit::Contain);
    } catch (const std::exception&) {
        // An empty frame: the export itself will say what is wrong.
    }
}

void ExportDialog::run() {
    const auto r = request();
    const ExportPreset* preset = findExportPreset(preset_->currentData().toString().toStdString());
    if (!r || !preset || running_) return;
    result_->hide();
    error_->hide();
    running_ = true;
    cancelRequested_ = false;
    refresh();
    const ExportFormat format = *findExportFormat(r->format);
    const auto onProgress = [this, format](const ExportProgress& p) {
        if (cancelRequested_) throw ExportCancelled();
        const QString text = QString::fromStdString(exportProgressText(p, format));
        progress_->setText(text);
        emit progressed(text);
    };
    whenDone(this, controller_.exportArtboard(*r, std::string(preset->label), onProgress),
             [this](std::optional<ExportResult> exported) { finish(exported); });
}

void ExportDialog::finish(const std::optional<ExportResult>& exported) {
    running_ = false;
    progress_->clear();
    if (exported) {
        const QString size = q(formatByteSize(static_cast<double>(exported->bytes)));
        const QString shortPath = lastTwo(exported->path);
        result_->show(QStringLiteral("ok"), QStringLiteral("Guardado · ") + size,
                      QStringLiteral("\n") + shortPath, QString::fromStdString(exported->path));
        if (notices_)
            notices_->notify(QStringLiteral("Exportado"), QStringLiteral("ok"),
                             size + QStringLiteral(" · ") + shortPath);
    } else if (controller_.state().error && !cancelRequested_) {
        error_->show(QStringLiteral("danger"), QString(),
                     QString::fromStdString(controller_.state().errorText.value_or(
                         controller_.state().error->detail)));
    }
    refresh();
    emit finishedExport();
    if (closeWhenDone_) Dialog::reject();
}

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
QString ExportDialog::loopsText() const { return loops_->isHidden() ? QString() : loops_->text(); }
QString ExportDialog::progressText() const { return progress_->text(); }
QString ExportDialog::footerText() const { return footer_->text(); }
QString ExportDialog::resultText() const {
    return result_->isHidden() ? QString() : result_->text();
}
QString ExportDialog::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

}  // namespace murafel::ui
