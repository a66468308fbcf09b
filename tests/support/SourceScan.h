#pragma once
// Source guards: every line of src/**/*.cpp|h under Root that matches, as "unit:line: text",
// but in the units Allowed (paths relative to Root).
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace postest {

std::vector<std::string> SourceLinesMatching(const std::string& Root, const std::set<std::string>& Allowed,
                                             const std::function<bool(const std::string&)>& Match);

}  // namespace postest
