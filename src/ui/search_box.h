#pragma once

// The release search box: a field, the template choice and the results. A search goes out 350 ms
// after the last keystroke; a newer query cancels the older request and an answer that belongs
// to a cancelled query is ignored.

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "ui/ports.h"

class QLineEdit;
class QComboBox;
class QLabel;
class QVBoxLayout;
class QScrollArea;

namespace murafel::ui {

inline constexpr int kSearchDebounceMs = 350;

class SearchBox : public QWidget {
    Q_OBJECT

  public:
    // `showLabel` is false inside a dialog, where the dialog's title says it.
    SearchBox(SearchPort& port, bool showLabel, QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    std::string templateId() const;
    void setTemplateId(const std::string& id);
    void setBusy(bool busy);
    // Only the field, the template choice and the label: the results show elsewhere.
    void setCompact(bool compact);
    QStringList resultTitles() const;
    QString statusText() const;
    QString warningText() const;

  signals:
    void chosen(const SearchHit& hit, const std::string& templateId);
    void textNotEmpty();

  private:
    void textChanged(const QString& text);
    void runSearch();
    void showAnswer(const SearchAnswer& answer);
    void clearResults();

    SearchPort& port_;
    QLineEdit* field_;
    QComboBox* template_;
    QLabel* status_;
    QLabel* warning_;
    QLabel* empty_;
    QScrollArea* scroll_;
    QWidget* results_;
    QVBoxLayout* resultsLayout_;
    QTimer debounce_;
    std::unique_ptr<SearchPort::Request> request_;
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
    bool busy_ = false;
    bool searching_ = false;
    bool compact_ = false;
};

}  // namespace murafel::ui
