#pragma once
// Whether the installed prefix may be swapped whole: the swap moves everything in it aside and
// deletes it once the new build runs, so the prefix must hold this application and nothing else.

#include <filesystem>
#include <string>
#include <vector>

namespace mirelo::platform::update {

// Empty when every entry under `root` is named by the list of installed files at `list`
// (relative to root) or is a real folder leading to one; otherwise a phrase saying why not that
// follows the subject, e.g. "holds notes.txt, which its list of installed files does not name".
std::string unlisted_entry(const std::filesystem::path& root, const std::filesystem::path& list);

struct PrefixRules {
  std::filesystem::path prefix;
  std::string program;  // the executable's name in bin/
  std::filesystem::path file_list;
  std::filesystem::path home;  // may be empty
  // Folders of the user's (data, configuration, cache): none may lie inside the prefix.
  std::vector<std::filesystem::path> keep;
};

// Empty when the prefix holds this application alone: it is none of the shared prefixes (/, /usr,
// /usr/local, /opt, the home folder, ~/.local; all compared after resolving links), no folder in
// `keep` lies inside it, bin/ holds the program, and everything in it is on the list of installed
// files. Otherwise one line saying why not.
std::string prefix_refusal(const PrefixRules& rules);

// Whether this user may replace the prefix (and the folder holding it).
bool prefix_writable(const std::filesystem::path& prefix);

}  // namespace mirelo::platform::update
