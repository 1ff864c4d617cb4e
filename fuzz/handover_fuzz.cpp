// Feeds arbitrary messages to the single-instance hand-over reader, as a second process (or
// anything else that reaches the socket) sends them. A message is dropped or read as a path,
// never a crash, a hang or a sanitizer report, and a path it reads travels unchanged through
// the message the second process would write.

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "shell/single_instance.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray message(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto path = murafel::parseHandOver(message);
    if (!path) return 0;
    if (!path->empty() && (path->front() != '/' || path->find('\n') != std::string::npos))
        std::abort();
    if (murafel::parseHandOver(murafel::handOverMessage(*path)) != path) std::abort();
    return 0;
}
