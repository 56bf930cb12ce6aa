// The updater's command-line switches: "/p <catalog>" and "/d <download base>".
#pragma once

#include <string>
#include <vector>

namespace updater {

// The argument after the first argument equal to `name` without regard to ASCII case; empty when
// the switch is absent or last. The value keeps its case: file paths and URLs are case-sensitive
// here. args[0] is the program path and is never matched.
std::string SwitchValue(const std::vector<std::string>& args, const std::string& name);

}  // namespace updater
