#pragma once

// The search box's port in the application: the catalogues over the program's HTTP client
// (answers arrive on the interface thread), the covers of the hits through the same client, the
// template list, and the controller's import from search.

#include <QObject>
#include <QPointer>
#include <list>
#include <map>

#include "ui/ports.h"

namespace murafel {

class AppHost;
class EditorController;

class AppSearch : public ui::SearchPort {
  public:
    // The HTTP client and the catalogues are made on the first search, not at start-up.
    AppSearch(EditorController& controller, AppHost& host);
    ~AppSearch() override;

    std::vector<ui::TemplateChoice> templates() const override;
    std::unique_ptr<Request> search(const std::string& query,
                                    std::function<void(ui::SearchAnswer)> done) override;
    void fetchCover(const std::string& url,
                    std::function<void(std::optional<std::vector<unsigned char>>)> done) override;
    void importHit(const ui::SearchHit& hit, const std::string& templateId,
                   const ArtboardFormat* format) override;

  private:
    EditorController& controller_;
    AppHost& host_;
    // Covers already fetched, so typing the same query again draws them at once; the oldest go
    // first past the limit.
    static constexpr std::size_t kCoverCacheSize = 96;
    std::map<std::string, std::vector<unsigned char>> covers_;
    std::list<std::string> coverOrder_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace murafel
