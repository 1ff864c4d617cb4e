// murafel-cli: headless access to Murafel projects. Results go to stdout; an error goes to
// stderr as the system's own message, with exit code 2.

#include <exception>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "murafel/version.h"

namespace {

constexpr int kUsageOrFailure = 2;

struct Command {
    std::string_view name;
    std::string_view synopsis;
    std::function<int(const std::vector<std::string>&)> run;
};

int printVersion(const std::vector<std::string>&) {
    std::cout << "murafel " << murafel::kAppVersion << "\n";
    return 0;
}

const std::vector<Command>& commands() {
    static const std::vector<Command> table{
        {"--version", "--version", printVersion},
    };
    return table;
}

void printUsage() {
    std::cerr << "Uso: murafel-cli ORDEN [ARGUMENTOS]\n\nÓrdenes:\n";
    for (const auto& c : commands()) std::cerr << "  murafel-cli " << c.synopsis << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        printUsage();
        return kUsageOrFailure;
    }
    const std::string_view name = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    for (const auto& c : commands()) {
        if (c.name != name) continue;
        try {
            return c.run(args);
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
            return kUsageOrFailure;
        }
    }
    std::cerr << "Orden desconocida: " << name << "\n\n";
    printUsage();
    return kUsageOrFailure;
}
