#pragma once
// The addresses a place search tries, in order; kept apart from the opening so they are tested
// without a desktop.

#include <string>
#include <string_view>
#include <vector>

namespace mirelo::bridge {

// White space and line breaks (Unicode's, U+0085 included) removed at both ends.
std::string trim_query(std::string_view query);

// The search addresses for an already trimmed, non-empty query: "maps:q=<query>" when the
// desktop has a maps handler, then "<web_base>?q=<query>" when the base is an https address
// without a query or fragment of its own. The query is percent-encoded whole (only unreserved
// characters stay), so nothing in it can add a parameter or change what is opened.
std::vector<std::string> maps_addresses(const std::string& query, bool maps_handler,
                                        std::string_view web_base);

}  // namespace mirelo::bridge
