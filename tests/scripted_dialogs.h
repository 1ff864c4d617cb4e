#pragma once

// File dialogs that answer from a script: each call takes the next answer (none when the script
// has run out, as a cancelled dialog).

#include <deque>
#include <optional>
#include <string>

#include "shell/file_dialogs.h"

namespace murafel::testing {

class ScriptedDialogs : public FileDialogs {
  public:
    std::deque<std::optional<std::string>> answers;
    std::optional<std::string> next() {
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
    using Answer = Async<std::optional<std::string>>;
    Answer pickProjectFile() override { return Answer::ready(next()); }
    Answer pickSaveLocation(const std::string&) override { return Answer::ready(next()); }
    Answer pickImageFile() override { return Answer::ready(next()); }
    Answer pickExportFolder() override { return Answer::ready(next()); }
};

}  // namespace murafel::testing
