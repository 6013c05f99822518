/*
 * Turns the manifest at the endpoint into an offer to update, or into none. check downloads the
 * text through fetch, validates the common fields, compares versions, and only then looks at the
 * entry for this platform. Text fields go through text_field, which separates absent from
 * malformed. expected_trusted_comment later ties the chosen version and file name to the package's
 * signature.
 */
#include "platform/update/manifest.h"

#include <nlohmann/json.hpp>

#include "platform/common/json_text.h"
#include "platform/update/fetch.h"
#include "platform/update/version.h"

namespace mirelo::platform::update {

namespace {

// Missing and null count alike: "" for an optional field, a failure for a required one. A value of
// another type fails even when the field is optional.
std::optional<std::string> text_field(const nlohmann::json& obj, const char* key, bool required) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return required ? std::nullopt : std::optional<std::string>("");
  if (!it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

CheckResult check(const Settings& settings) {
  const auto current = parse_version(settings.current_version);
  if (!current) return std::string("the running version cannot be read: ") + settings.current_version;
  std::string body;
  // fetch calls the reset before each hop, so `body` holds the last answer alone.
  FetchSpec spec{settings.endpoint,
                 settings.limits.manifest_bytes,
                 settings.limits.manifest_timeout_s,
                 [&] { body.clear(); },
                 [&](const char* data, std::size_t n) {
                   body.append(data, n);
                   return std::string();
                 },
                 nullptr};
  if (auto error = fetch(settings, spec); !error.empty()) return error;
  const auto json = parse_outside_json<nlohmann::json>(body);
  if (json.is_discarded() || !json.is_object()) return std::string(kManifestInvalid);
  const auto version_text = text_field(json, "version", true);
  const auto notes = text_field(json, "notes", false);
  auto platforms = json.find("platforms");
  if (!version_text || !notes || platforms == json.end() || !platforms->is_object()) {
    return std::string(kManifestInvalid);
  }
  const auto version = parse_version(*version_text);
  if (!version) return std::string(kManifestInvalid) + ": the version cannot be read";
  // Decided before the platform lookup, so a manifest that offers nothing newer is no error even
  // if it lacks this platform.
  if (compare_versions(*version, *current) <= 0) return std::optional<Update>{};
  auto entry = platforms->find(settings.platform);
  if (entry == platforms->end()) {
    return "the platform `" + settings.platform + "` was not found on the response `platforms` object";
  }
  if (!entry->is_object()) return std::string(kManifestInvalid);
  const auto url = text_field(*entry, "url", true);
  const auto signature = text_field(*entry, "signature", true);
  if (!url || !signature) return std::string(kManifestInvalid);
  return std::optional<Update>{Update{*version_text, *notes, *url, *signature}};
}

// The version goes in as the manifest spells it, so the signer must spell it likewise. Version
// "1.5.0" with the path "/dl/mirelo-1.5.0.tar.gz" gives "mirelo 1.5.0 mirelo-1.5.0.tar.gz".
std::string expected_trusted_comment(const Update& update) {
  return "mirelo " + update.version + " " + url_file_name(update.url);
}

}  // namespace mirelo::platform::update
