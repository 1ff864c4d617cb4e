#pragma once

// "Exportar": the preset, the file format, the long side, quality (and for animated WebP whether
// it is lossless), frame rate and, for a video, its length with the loops it makes; the plan's
// summary and warnings, and the export itself with its progress frame by frame. An export runs
// while the window keeps painting (the host yields between frames, GIF encoding runs on worker
// threads) and can be cancelled between frames; a cancelled export writes nothing.

#include <QString>
#include <optional>
#include <string>

#include "model/error.h"
#include "ui/dialog.h"
#include "ui/presentation/export_form.h"

class QComboBox;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QSlider;
class QPushButton;
class QVBoxLayout;

namespace murafel {
class EditorController;
}

namespace murafel::ui {

class Banner;
class NoticeStack;
class Picture;

// Thrown from the progress report to stop an export between frames.
class ExportCancelled : public MurafelError {
  public:
    ExportCancelled();
};

class ExportDialog : public Dialog {
    Q_OBJECT

  public:
    ExportDialog(QWidget* parent, EditorController& controller, NoticeStack* notices);

    // The request the fields make, or none when no plan can be computed.
    std::optional<ExportRequest> request() const;
    QPushButton* exportButton() const { return export_; }
    QPushButton* cancelButton() const { return cancel_; }
    bool running() const { return running_; }
    // Stops a running export at the next frame.
    void cancel();
    QString summaryText() const;
    QString progressText() const;
    QString footerText() const;
    QString resultText() const;
    QString errorText() const;

    QComboBox* presetBox() const { return preset_; }
    QComboBox* formatBox() const { return format_; }
    QLineEdit* longSideField() const { return longSide_; }
    QComboBox* fpsBox() const { return fps_; }
    // The preview of the export's artboard, with the preset's label under it.
    QLabel* preview() const;
    QComboBox* durationBox() const { return duration_; }
    QComboBox* compressionBox() const { return compression_; }
    QSlider* qualitySlider() const { return quality_; }
    // "8 vueltas del bucle de 2 s: 16 s", for a video; empty otherwise.
    QString loopsText() const;

    void reject() override;

  signals:
    // Progress as shown, for whoever watches the export.
    void progressed(const QString& text);
    void finishedExport();

  private:
    void refresh();
    void refreshPreview();
    void run();
    void finish(const std::optional<ExportResult>& exported);
    // The frame rates the format offers, keeping the chosen one when it is among them.
    void offerFrameRates();

    EditorController& controller_;
    NoticeStack* notices_;
    QFormLayout* form_;
    Picture* preview_;
    QLabel* caption_;
    QComboBox* preset_;
    QComboBox* format_;
    QLineEdit* longSide_;
    QLabel* qualityLabel_;
    QSlider* quality_;
    QLabel* qualityValue_;
    QLabel* fpsLabel_;
    QComboBox* fps_;
    QHBoxLayout* qualityRow_;
    QLabel* compressionLabel_;
    QComboBox* compression_;
    QLabel* durationLabel_;
    QComboBox* duration_;
    QLabel* loops_;
    QLabel* videoHint_;
    QLabel* summary_;
    QVBoxLayout* warnings_;
    QPushButton* export_;
    QPushButton* cancel_;
    QLabel* progress_;
    Banner* result_;
    Banner* error_;
    QLabel* footer_;
    std::optional<double> qualityOverride_;
    bool running_ = false;
    bool cancelRequested_ = false;
    bool closeWhenDone_ = false;
};

}  // namespace murafel::ui
