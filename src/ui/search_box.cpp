/*
 * Runs a release search as the user types and lists the hits as buttons that emit chosen() with
 * the selected template. Each change of the text restarts the debounce timer, whose timeout leads
 * to runSearch(), and the port's answer comes back through showAnswer(). The counter in
 * generation_ ties an answer to its query: it rises with each new search and when the field is
 * emptied, and an answer with an older number is dropped. The busy and compact states are stored,
 * because they also apply to results that arrive later.
 */
#include "ui/search_box.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "model/unicode_text.h"
#include "ui/picture.h"
#include "ui/style.h"

namespace murafel::ui {

namespace {

// A result: the cover (44 × 44), the title in bold and the artist in italics.
QPushButton* resultButton(const SearchHit& hit, SearchPort& port, QWidget* parent) {
    auto* button = new QPushButton(parent);
    setKind(button, "entry");
    button->setToolTip(QStringLiteral("Importar desde ") + QString::fromStdString(hit.provider));
    // resultTitles() reads this name back, so its format is also the format of the titles reported
    // there.
    button->setAccessibleName(QString::fromStdString(hit.title + " — " + hit.artist));
    button->setMinimumHeight(rem(3.5));
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(rem(0.5), rem(0.25), rem(0.5), rem(0.25));
    auto* cover = new Picture(button);
    cover->setFixedSize(44, 44);
    cover->setStyleSheet(QStringLiteral("background:#ecebe6;border-radius:4px;"));
    cover->setCornerRadius(4);
    row->addWidget(cover);
    // Title and artist come from the search answer and go into markup, so both are escaped first.
    auto* text = new QLabel(QStringLiteral("<b>%1</b><br><i>%2</i>")
                                .arg(QString::fromStdString(hit.title).toHtmlEscaped(),
                                     QString::fromStdString(hit.artist).toHtmlEscaped()),
                            button);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(text, 1);
    fitToContents(button);
    if (hit.artworkUrl120) {
        // clearResults() may delete the button while its cover is still being fetched. The guard
        // is then null and the bytes are dropped; a failed fetch or an undecodable image leaves
        // the plain background.
        QPointer<Picture> guard(cover);
        port.fetchCover(*hit.artworkUrl120,
                        [guard](std::optional<std::vector<unsigned char>> bytes) {
                            if (!guard || !bytes) return;
                            QImage image;
                            if (!image.loadFromData(bytes->data(), static_cast<int>(bytes->size())))
                                return;
                            guard->setImage(image, Fit::Cover);
                        });
    }
    return button;
}

}  // namespace

SearchBox::SearchBox(SearchPort& port, bool showLabel, QWidget* parent)
    : QWidget(parent), port_(port) {
    setObjectName(QStringLiteral("searchBox"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("Buscar canción o álbum"), this);
    label->setProperty("role", "heading3");
    label->setVisible(showLabel);
    layout->addWidget(label);
    auto* row = new QHBoxLayout;
    field_ = new QLineEdit(this);
    field_->setPlaceholderText(QStringLiteral("Artista y título"));
    field_->setAccessibleName(QStringLiteral("Buscar canción o álbum"));
    field_->setInputMethodHints(Qt::ImhNoPredictiveText);
    label->setBuddy(field_);
    row->addWidget(field_, 1);
    auto* templateLabel = new QLabel(QStringLiteral("Plantilla"), this);
    template_ = new QComboBox(this);
    template_->setAccessibleName(QStringLiteral("Plantilla"));
    // The id travels as the item's data: templateId() and setTemplateId() work with it, while the
    // user sees the name.
    for (const auto& t : port_.templates())
        template_->addItem(QString::fromStdString(t.name), QString::fromStdString(t.id));
    templateLabel->setBuddy(template_);
    row->addWidget(templateLabel);
    row->addWidget(template_);
    layout->addLayout(row);
    status_ = mutedText(QString(), this);
    warning_ = mutedText(QString(), this);
    empty_ = mutedText(QStringLiteral("Sin resultados."), this);
    layout->addWidget(status_);
    layout->addWidget(warning_);
    layout->addWidget(empty_);
    // The list scrolls once it is longer than a dialog can show.
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    results_ = new QWidget(scroll_);
    resultsLayout_ = new QVBoxLayout(results_);
    resultsLayout_->setContentsMargins(0, 0, 0, 0);
    // This stretch stays the last item and pushes the results to the top; showAnswer() relies on
    // it when inserting.
    resultsLayout_->addStretch(1);
    scroll_->setWidget(results_);
    scroll_->hide();
    layout->addWidget(scroll_);
    status_->hide();
    warning_->hide();
    empty_->hide();

    // Starting a running timer begins its interval again, so keystrokes at 0, 200 and 400 ms give
    // a single search at 750 ms.
    debounce_.setSingleShot(true);
    debounce_.setInterval(kSearchDebounceMs);
    connect(&debounce_, &QTimer::timeout, this, &SearchBox::runSearch);
    connect(field_, &QLineEdit::textChanged, this, &SearchBox::textChanged);
}

std::string SearchBox::templateId() const {
    return template_->currentData().toString().toStdString();
}

// An id that is not in the list leaves the current choice as it was.
void SearchBox::setTemplateId(const std::string& id) {
    const int index = template_->findData(QString::fromStdString(id));
    if (index >= 0) template_->setCurrentIndex(index);
}

void SearchBox::setBusy(bool busy) {
    // Kept so that showAnswer() can also disable the buttons of an answer that arrives while busy.
    // The field and the template choice stay usable.
    busy_ = busy;
    for (auto* b : results_->findChildren<QPushButton*>()) b->setEnabled(!busy);
}

void SearchBox::setCompact(bool compact) {
    compact_ = compact;
    // Leaving compact mode brings the list back if it still holds results; the status, warning and
    // empty notes stay hidden until something shows them again.
    scroll_->setVisible(!compact && !resultTitles().isEmpty());
    if (compact) {
        status_->hide();
        warning_->hide();
        empty_->hide();
    }
}

void SearchBox::textChanged(const QString& text) {
    if (trimmed(text.toStdString()).empty()) {
        debounce_.stop();
        if (request_) request_->cancel();
        request_.reset();
        // An answer still on its way now carries an old number, so it cannot refill the list that
        // is cleared below, even if it arrives despite the cancel.
        ++*generation_;
        searching_ = false;
        clearResults();
        status_->hide();
        warning_->hide();
        empty_->hide();
        return;
    }
    // Emitted before the compact check, so listeners hear of the text even when no search is
    // started here.
    emit textNotEmpty();
    if (compact_) return;
    debounce_.start();
}

void SearchBox::runSearch() {
    const std::string query = trimmed(field_->text().toStdString());
    if (query.empty()) return;
    if (request_) request_->cancel();
    // If this search gets number 3 and the next one 4, a late answer that carries 3 no longer
    // matches the counter and is ignored.
    const int generation = ++*generation_;
    searching_ = true;
    status_->setText(QStringLiteral("Buscando…"));
    status_->show();
    empty_->hide();
    // The callback can outlive the box, so it holds only weak references. The counter is a member
    // and is gone before the QWidget base is torn down, so a failed lock also covers the time when
    // `self` might not be null yet.
    std::weak_ptr<int> current = generation_;
    QPointer<SearchBox> self(this);
    request_ = port_.search(query, [self, current, generation](SearchAnswer answer) {
        const auto now = current.lock();
        if (!self || !now || *now != generation) return;  // a newer query took over
        self->showAnswer(answer);
    });
}

void SearchBox::clearResults() {
    for (auto* b : results_->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        b->hide();
        // deleteLater() waits for the event loop, so the button is detached now: resultTitles(),
        // setBusy() and the layout's count must no longer include it. The delay also lets a button
        // finish handling its own click.
        b->setParent(nullptr);
        b->deleteLater();
    }
    scroll_->hide();
}

void SearchBox::showAnswer(const SearchAnswer& answer) {
    searching_ = false;
    status_->hide();
    clearResults();
    for (const SearchHit& hit : answer.hits) {
        auto* button = resultButton(hit, port_, results_);
        button->setEnabled(!busy_);
        connect(button, &QPushButton::clicked, this,
                [this, hit] { emit chosen(hit, templateId()); });
        // The last index is the stretch: with two results in place count() is 3, and the next
        // button goes in at 2.
        resultsLayout_->insertWidget(resultsLayout_->count() - 1, button);
    }
    scroll_->setVisible(!compact_ && !answer.hits.empty());
    QString warning;
    // An unexpected error takes the place of the list of providers that gave no answer, so at most
    // one of the two messages is shown.
    if (answer.unexpectedError) {
        warning = QString::fromStdString(*answer.unexpectedError);
    } else if (!answer.failedProviders.empty()) {
        QStringList names;
        for (const auto& p : answer.failedProviders) names << QString::fromStdString(p);
        warning = QStringLiteral("Sin respuesta de ") + names.join(QStringLiteral(", "));
    }
    warning_->setText(warning);
    warning_->setVisible(!warning.isEmpty());
    // Independent of the warning: a search that found nothing and had failures shows both notes.
    empty_->setVisible(answer.hits.empty());
}

QStringList SearchBox::resultTitles() const {
    QStringList out;
    for (auto* b : results_->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
        out << b->accessibleName();
    return out;
}

// isHidden() looks at the label's own flag, whereas isVisible() would also be false while a parent
// window is not shown.
QString SearchBox::statusText() const { return status_->isHidden() ? QString() : status_->text(); }
QString SearchBox::warningText() const {
    return warning_->isHidden() ? QString() : warning_->text();
}

}  // namespace murafel::ui
