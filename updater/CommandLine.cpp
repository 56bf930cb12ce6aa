// Reading switch values from the argument list.
#include "updater/CommandLine.h"

#include <strings.h>

namespace updater {

std::string SwitchValue(const std::vector<std::string>& args, const std::string& name) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (strcasecmp(args[i].c_str(), name.c_str()) == 0) {
            return i + 1 < args.size() ? args[i + 1] : std::string();
        }
    }
    return {};
}

}  // namespace updater
