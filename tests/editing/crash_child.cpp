// Keeps editing one project until it is killed. After every step it reports on stdout the
// highest seq that is in the store's history, which the parent checks after the kill.

#include <cstdio>
#include <random>
#include <string>

#include "editing/open_project.h"

using namespace murafel;

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const Workspace workspace(argv[1]);
    const std::string id = argv[2];
    OpenProjectOptions options{workspace.storeFor(id), "0.1.3", {}};
    auto open = OpenProject::reopen(UnsavedLocation{}, options);
    if (!open) {
        Project project = newProject({});
        project.id = id;
        open = OpenProject::start(std::move(project), options);
    }
    std::mt19937 random(std::random_device{}());
    for (long step = 0;; ++step) {
        const auto& elements = open->project()->elements;
        const int choice = static_cast<int>(random() % 40);
        if (choice < 16 || elements.empty()) {
            open->edit(ops::ElementAdd{share(makeTextElement("paso " + std::to_string(step))),
                                       static_cast<long long>(elements.size())});
        } else if (choice < 30) {
            const ElementPtr& target = elements[random() % elements.size()];
            Element moved = *target;
            moved.box.x += 0.001;
            // A merge key makes some steps wait in memory before they are final.
            open->edit(ops::ElementUpdate{target->id, target, share(moved)},
                       {.mergeKey = mergeKey("move", {target->id})});
        } else if (choice < 35) {
            open->undo();
        } else if (choice < 39) {
            open->redo();
        } else {
            open->flush();
        }
        const auto& entries = open->history().entries();
        const long long finalSeq = open->flushedCount() ? entries[open->flushedCount() - 1].seq : 0;
        std::printf("%lld\n", finalSeq);
        std::fflush(stdout);
    }
}
