/*
 * Builds the sheets for shortcuts, credits, the first-run steps, the choice of where to save and
 * the song search, each on top of Dialog. A constructor fills `body()` from top to bottom, so the
 * order of its statements is the order on screen. Widgets are created with the dialog as parent
 * and move to the scrolled content once their row or grid joins the body. Buttons close a sheet
 * through `accept()`, while Escape, the backdrop and "Cerrar" in the heading go through
 * `reject()`. The first-run sheet rewrites the same labels for each step, and the save sheet
 * reports the choice by signal after closing.
 */
#include "ui/dialogs.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "document/keymap.h"
#include "ui/drive_widgets.h"
#include "ui/icons.h"
#include "ui/search_box.h"
#include "ui/style.h"

namespace murafel::ui {

namespace {

// The size is passed because a string_view need not end in a null character; the bytes are read as
// UTF-8.
QString q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Appends below whatever the grid already holds, so it can be called again after a heading to
// continue the same two columns.
void addRows(QGridLayout* grid, const std::vector<ShortcutRow>& rows, QWidget* parent) {
    for (const ShortcutRow& row : rows) {
        // Read once for both cells: adding the keys raises the count, and a second reading would
        // put the text one row lower. A new grid already counts one row, so the first entry goes
        // to row 1 and row 0 stays empty.
        const int r = grid->rowCount();
        auto* keys = new QLabel(q(row.keys), parent);
        keys->setStyleSheet(QStringLiteral("font-weight:700;"));
        keys->setAccessibleName(q(row.keys));
        grid->addWidget(keys, r, 0);
        grid->addWidget(paragraph(q(row.text), parent), r, 1);
    }
}

}  // namespace

ShortcutsDialog::ShortcutsDialog(QWidget* parent) : Dialog(parent, QStringLiteral("Atajos"), 30) {
    setObjectName(QStringLiteral("shortcuts"));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(rem(1));
    // Spare width goes to the explanations; the keys keep the width they need.
    grid->setColumnStretch(1, 1);
    addRows(grid, shortcutRows(), this);
    // Spans both columns. `rowCount()` puts it just under the last shortcut, and the modifier rows
    // then follow it.
    grid->addWidget(heading(q(kDragHeading), this, 3), grid->rowCount(), 0, 1, 2);
    addRows(grid, dragModifierRows(), this);
    body()->addLayout(grid);
    auto* done = new QPushButton(q(kShortcutsDone), this);
    done->setAccessibleName(done->text());
    setKind(done, "primary");
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(done);
    body()->addLayout(row);
}

// Index 1 is right under the version heading, which the constructor adds first; anything put above
// that heading would shift this place. A second call lands above the control of the first.
void AboutDialog::addUpdateControl(QWidget* control) { body()->insertWidget(1, control); }

AboutDialog::AboutDialog(QWidget* parent, const QString& version)
    : Dialog(parent, QStringLiteral("Acerca de Murafel"), 34) {
    setObjectName(QStringLiteral("about"));
    body()->addWidget(heading(QStringLiteral("Versión ") + version, this, 3));
    body()->addWidget(
        paragraph(QStringLiteral("Murafel no tiene servidores propios ni recoge datos de uso. Tus "
                                 "proyectos se guardan en "
                                 "este dispositivo, y solo salen de él si conectas tu cuenta de "
                                 "Google: entonces se suben "
                                 "a tu Drive, a una carpeta que solo esta aplicación puede ver."),
                  this));
    body()->addWidget(heading(QStringLiteral("Lo que lleva dentro"), this, 3));
    struct Credit {
        const char* name;
        const char* line;
        const char* licence;
        const char* url;
    };
    // What this build really carries: the painting is done by Qt's own engine, and the desktop
    // shell and the interface are Qt as well.
    static const Credit credits[] = {
        {"Inter", "La tipografía de toda la interfaz y de las plantillas.",
         "SIL Open Font License 1.1", "https://rsms.me/inter/"},
        {"Qt · QPainter", "El motor que dibuja el lienzo y lo que exportas.", "LGPL-3.0",
         "https://www.qt.io/"},
        {"Qt Widgets", "La biblioteca sobre la que está construida la interfaz.", "LGPL-3.0",
         "https://doc.qt.io/qt-6/qtwidgets-index.html"},
        {"Qt para escritorio", "El chasis de la versión de escritorio.", "LGPL-3.0",
         "https://doc.qt.io/qt-6/"},
        {"Emotes", "Emotes de Twemoji, de X/Twitter y sus colaboradores, con licencia CC-BY 4.0.",
         "CC-BY 4.0", "https://creativecommons.org/licenses/by/4.0/"},
    };
    for (const Credit& c : credits) {
        auto* row = new QHBoxLayout;
        // The label shows markup, so name and line are escaped before they go in. Both are
        // replaced in a single `arg` call, so a "%2" inside the name would stay as text.
        auto* text = new QLabel(QStringLiteral("<b>%1</b><br>%2")
                                    .arg(QString::fromUtf8(c.name).toHtmlEscaped(),
                                         QString::fromUtf8(c.line).toHtmlEscaped()),
                                this);
        text->setWordWrap(true);
        text->setAccessibleName(QString::fromUtf8(c.name));
        row->addWidget(text, 1);
        auto* licence = new QPushButton(QString::fromUtf8(c.licence), this);
        licence->setAccessibleName(licence->text());
        licence->setToolTip(QString::fromUtf8(c.url));
        const QUrl url(QString::fromUtf8(c.url));
        // The address is captured by value, since the loop's own variable is gone by the time of a
        // click.
        connect(licence, &QPushButton::clicked, this, [url] { QDesktopServices::openUrl(url); });
        row->addWidget(licence, 0, Qt::AlignVCenter);
        body()->addLayout(row);
    }
    body()->addWidget(mutedText(
        QStringLiteral(
            "Spotify, Apple Music, YouTube Music, Deezer, Tidal, SoundCloud, Bandcamp y Amazon "
            "Music "
            "son marcas de sus propietarios. Murafel no está asociada con ninguna de ellas: sus "
            "logotipos se usan tal y como cada una los publica, solo para señalar dónde escuchar "
            "la "
            "música."),
        this));
}

// Heading, text, dots and the skip button start empty: `showStep` is the one place that writes
// them, for the first step as for the later ones.
FirstRunDialog::FirstRunDialog(QWidget* parent)
    : Dialog(parent, QStringLiteral("Antes de empezar"), 26) {
    setObjectName(QStringLiteral("firstRun"));
    heading_ = heading(QString(), this, 3);
    text_ = paragraph(QString(), this);
    dots_ = new QLabel(this);
    dots_->setAlignment(Qt::AlignCenter);
    body()->addWidget(heading_);
    body()->addWidget(text_);
    body()->addWidget(dots_);
    auto* row = new QHBoxLayout;
    skip_ = new QPushButton(this);
    next_ = new QPushButton(QStringLiteral("Siguiente"), this);
    next_->setAccessibleName(next_->text());
    setKind(next_, "primary");
    row->addWidget(skip_);
    row->addStretch(1);
    row->addWidget(next_);
    body()->addLayout(row);
    connect(skip_, &QPushButton::clicked, this, &QDialog::accept);
    connect(next_, &QPushButton::clicked, this, [this] { showStep(step_ + 1); });
    // Must come last, because it writes to the labels and both buttons.
    showStep(0);
}

// Shows one step by replacing texts in place. Steps differ in length; inside a parent, the layout
// request this causes makes Dialog fit the sheet's height again.
void FirstRunDialog::showStep(int step) {
    // More entries than `kSteps` do not compile; fewer leave null pointers, which would show as
    // empty texts.
    static const char* const steps[kSteps][2] = {
        {"No hay botón de guardar",
         "Cada cambio se escribe en cuanto lo haces. «Guardar» marca un punto al que volver, como "
         "un marcador; no es lo que salva tu trabajo."},
        {"Un proyecto, varios formatos",
         "Compón una vez y añade el 9:16 o el banner cuando los necesites. La composición se "
         "readapta sola, y si mueves algo dentro de un formato ese ajuste se queda solo ahí."},
        {"Lo que ves es lo que sale",
         "El lienzo lo pinta el mismo motor que exporta, en el ordenador y en el móvil. Nada de lo "
         "que se dibuja encima —selección, tiradores, guías— acaba dentro del archivo."},
    };
    // Out-of-range steps stop at the ends: -1 shows the first and `kSteps` the last, so the table
    // is never read outside its bounds.
    step_ = std::clamp(step, 0, kSteps - 1);
    heading_->setText(QString::fromUtf8(steps[step_][0]));
    heading_->setAccessibleName(heading_->text());
    text_->setText(QString::fromUtf8(steps[step_][1]));
    QString dots;
    for (int i = 0; i < kSteps; ++i)
        dots += i == step_ ? QStringLiteral("● ") : QStringLiteral("○ ");
    // The loop leaves a space after the last dot, which would push the centred row off centre.
    // With three steps and `step_` at 1, "○ ● ○ " becomes "○ ● ○" and the accessible name reads
    // "Paso 2 de 3".
    dots_->setText(dots.trimmed());
    dots_->setAccessibleName(QStringLiteral("Paso %1 de %2").arg(step_ + 1).arg(kSteps));
    const bool last = step_ == kSteps - 1;
    skip_->setText(last ? QStringLiteral("Cerrar") : QStringLiteral("Saltar"));
    skip_->setAccessibleName(skip_->text());
    // On the last step only the other button remains, now reading "Cerrar"; it accepts the dialog
    // on every step.
    next_->setVisible(!last);
}

// The three flags are read once, here, so an open sheet does not follow later changes. `busy`
// turns off both options, a missing configuration only Drive, and `signedIn` changes nothing but
// the text.
WhereToSaveDialog::WhereToSaveDialog(QWidget* parent, bool driveConfigured, bool signedIn,
                                     bool busy)
    : Dialog(parent, QStringLiteral("¿Dónde guardo este proyecto?"), 30) {
    setObjectName(QStringLiteral("whereToSave"));
    body()->addWidget(paragraph(QStringLiteral("Los cambios ya se están guardando en este equipo "
                                               "mientras trabajas. Esto es dónde va a "
                                               "vivir el proyecto para poder volver a él."),
                                this));
    // Adds one large button to the body and returns it for wiring. `title` is plain and escaped
    // here; `richText` goes in as markup, so the caller escapes it.
    const auto option = [this](Glyph glyph, const QString& title, const QString& richText) {
        auto* button = new QPushButton(this);
        setKind(button, "entry");
        button->setAccessibleName(title);
        // The button has no text or icon of its own, and its size hint does not count the labels
        // laid out inside it.
        button->setMinimumHeight(rem(4));
        auto* row = new QHBoxLayout(button);
        auto* pic = new QLabel(button);
        pic->setPixmap(icon(glyph).pixmap(24, 24));
        row->addWidget(pic, 0, Qt::AlignTop);
        auto* text = new QLabel(
            QStringLiteral("<b>%1</b><br>%2").arg(title.toHtmlEscaped(), richText), button);
        text->setWordWrap(true);
        // The labels cover the button, so they let the pointer through to it.
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        pic->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(text, 1);
        fitToContents(button);
        body()->addWidget(button);
        return button;
    };
    QString driveText = QStringLiteral("Se sube solo con cada cambio y lo abres en el móvil.");
    if (!signedIn) driveText += QStringLiteral(" Se abrirá el navegador para iniciar sesión.");
    auto* drive =
        option(Glyph::Cloud, QStringLiteral("En mi Google Drive"), driveText.toHtmlEscaped());
    drive->setEnabled(!busy && driveConfigured);
    auto* device =
        option(Glyph::Folder, QStringLiteral("En este equipo"),
               withCode(QStringLiteral("Un archivo"), QStringLiteral(".murafel"),
                        QStringLiteral(" en la carpeta que elijas. Si pierdes el equipo, "
                                       "pierdes el proyecto.")));
    device->setEnabled(!busy);
    // Says why the Drive option is disabled. The visible note is rich text, so the accessible name
    // takes a separate plain version.
    if (!driveConfigured) {
        const QString lead =
            QStringLiteral("Drive está apagado porque falta configurar el cliente de Google");
        auto* note = new QLabel(googleClientMissingNote(lead), this);
        note->setTextFormat(Qt::RichText);
        note->setAccessibleName(googleClientMissingPlain(lead));
        note->setWordWrap(true);
        note->setProperty("role", "muted");
        body()->addWidget(note);
    }
    // Closing first hides the sheet and gives the focus back before the owner's handler runs, so a
    // dialog opened from there does not start beneath this one. The device option keeps the same
    // order.
    connect(drive, &QPushButton::clicked, this, [this] {
        accept();
        emit driveChosen();
    });
    connect(device, &QPushButton::clicked, this, [this] {
        accept();
        emit deviceChosen();
    });
}

// One sheet for two uses: `import` changes the title, the object name and the opening paragraph,
// while the search box is built the same way.
SearchDialog::SearchDialog(QWidget* parent, SearchPort& port, bool import)
    : Dialog(parent,
             import ? QStringLiteral("Importar una portada")
                    : QStringLiteral("Buscar canción o álbum"),
             34) {
    setObjectName(import ? QStringLiteral("importCover") : QStringLiteral("searchDialog"));
    if (import)
        body()->addWidget(paragraph(
            QStringLiteral(
                "Se traen la portada, el título y el artista, y se colocan con la plantilla que "
                "elijas. Lo que ya tengas en el lienzo se esconde, no se borra."),
            this));
    box_ = new SearchBox(port, false, this);
    body()->addWidget(box_);
    // The lambda ignores whatever the signal carries: here a choice only closes the sheet.
    connect(box_, &SearchBox::chosen, this, [this] { accept(); });
}

}  // namespace murafel::ui
