#pragma once
// The page's content security policy, sent as a response header with every document the app's
// scheme serves.

#include <string>
#include <vector>

namespace mirelo::framework {

// Directives in a fixed order; `connect_sources` are appended after 'self' (crash-report ingest
// hosts, the analytics origin), empty entries skipped.
std::string content_security_policy(const std::vector<std::string>& connect_sources);

}  // namespace mirelo::framework
