#pragma once

// The HTTP client of the program, over QNetworkAccessManager. Lives on the thread that makes it
// (the interface's) and calls back there. Before anything is sent, and again for every
// redirect, the address must pass the allow-list; answers are bounded by the request's
// maxBytes; a request that makes no progress for the stall time-out is ended.

#include <QNetworkAccessManager>
#include <chrono>
#include <memory>

#include "net/http.h"
#include "net/url_allow_list.h"

namespace murafel {

struct HttpClientOptions {
    UrlAllowList allowList;
    // No byte in either direction for this long ends the request with HttpFailure::Stalled.
    std::chrono::milliseconds stallTimeout{30000};
    // A catalogue or cover needs one or two; a loop ends at the fourth.
    int maxRedirects = 3;
    std::string userAgent = "Murafel";
};

class QtHttpClient : public HttpClient {
  public:
    explicit QtHttpClient(HttpClientOptions options);
    ~QtHttpClient() override;

    void send(HttpRequest request, Cancellation cancel, HttpDone done) override;

    const HttpClientOptions& options() const { return options_; }

  private:
    HttpClientOptions options_;
    std::unique_ptr<QNetworkAccessManager> manager_;
};

// The client with the build's addresses, the environment's overrides and their allow-list.
std::unique_ptr<QtHttpClient> makeHttpClient(const ServiceAddresses& addresses);

}  // namespace murafel
