// Feeds arbitrary text to the history log reader, as a working copy's log is read on reopening:
// every line is an entry or a skipped line, never a crash, a hang or a sanitizer report. What
// it reads is rebuilt and replayed as reopening does, and writing the entries back must read
// back as the same entries (the log is rewritten from what was read).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "document/history.h"
#include "document/history_log.h"
#include "document/op.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace murafel;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    HistoryLines lines = readHistoryLines(text);

    const HistoryLines again = readHistoryLines(writeHistoryLines(lines.entries));
    if (again.skipped != 0 || again.entries != lines.entries) std::abort();

    try {
        (void)replayHistory(Project{}, lines.entries, 0);
    } catch (const MurafelError&) {
        // An operation that does not fit the document: reopening reports it.
    }
    // Going back to a save point inverts what was read.
    (void)returnBatch(lines.entries, 0, "volver");
    const History history = History::rebuild(std::move(lines.entries), 0);
    (void)history.currentSeq();
    return 0;
}
