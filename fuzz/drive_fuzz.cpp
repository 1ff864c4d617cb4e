// Feeds arbitrary answers to the Drive client's readers: the first two bytes pick the status,
// the rest is the body. File listings, file metadata, account details, error bodies and the
// token endpoint's answers are each a value or one of the Drive errors, never a crash, a hang
// or a sanitizer report.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "drive/drive_api.h"
#include "drive/oauth.h"

namespace {

template <class F>
void read(F&& body) {
    try {
        body();
    } catch (const murafel::MurafelError&) {
        // DriveError, AuthRequiredError, DriveOfflineError: what the service reports.
    } catch (const murafel::Json::parse_error&) {
        // A success status whose body is not JSON...
    } catch (const murafel::Json::out_of_range&) {
        // ...or holds a number past a double ("9E999999"): the parser's two errors, which the
        // service reports like any other failure.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace murafel;
    if (size < 2) return 0;
    // 100 to 611: every class of status, the ones read specially among them.
    const int status = 100 + ((data[0] << 8) | data[1]) % 512;
    const std::string_view body(reinterpret_cast<const char*>(data + 2), size - 2);
    const HttpResult result =
        HttpResponse{status, HttpBytes(body.begin(), body.end()), {}, "application/json"};

    read([&] { (void)driveapi::checked(result); });
    read([&] { (void)driveapi::driveFileFrom(driveapi::checkedJson(result)); });
    read([&] { (void)driveapi::accountInfoFrom(driveapi::checkedJson(result)); });
    read([&] {
        (void)driveapi::projectListings(driveapi::filesFrom(driveapi::checkedJson(result)));
    });
    read([&] { (void)readTokenAnswer(status, body, 1'700'000'000'000, std::nullopt); });
    read(
        [&] { (void)readTokenAnswer(status, body, 1'700'000'000'000, std::string("1//refresh")); });
    return 0;
}
