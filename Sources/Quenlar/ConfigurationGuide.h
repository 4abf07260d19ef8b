#pragma once

#include <map>
#include <string>

// The explanations every configuration document carries under "_guide", for people and tools that
// edit the file by hand. The program never reads them as settings.
namespace Quenlar::ConfigurationGuide {

// The 19 built-in texts, keyed as in the file. The action, motion and pattern lists are generated
// from the catalogues, so they follow the catalogue order. Built once, on first use, thread-safe.
const std::map<std::string, std::string> &fields();

} // namespace Quenlar::ConfigurationGuide
