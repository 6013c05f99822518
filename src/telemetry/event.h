#pragma once
// Building the crash-report event: one fatal exception with its stack trace, the operating
// system's context and the list of loaded ELF images that symbolication needs.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace mirelo::telemetry {

using Json = nlohmann::ordered_json;

struct Image {
  std::string code_file;
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
};

struct Fault {
  std::string type;                    // exception type or signal name
  std::string value;                   // the message
  std::string mechanism;               // "signalhandler", "terminate" or "thread"
  std::vector<std::uintptr_t> frames;  // innermost first, as captured
  std::vector<Image> images;
  double timestamp = 0;  // seconds since the epoch
};

struct EventSettings {
  std::string release;
  std::string environment;
};

// The images mapped into this process now.
std::vector<Image> loaded_images();
// The file-backed images of a /proc/<pid>/maps text, one per file, in the order first seen.
std::vector<Image> images_from_maps(std::string_view maps);
// The return addresses of the calling thread, innermost first.
std::vector<std::uintptr_t> current_frames();

double now_seconds();
// 32 lower-case hexadecimal digits from the system's random source.
std::string new_event_id();

Json fatal_event(const Fault& fault, const EventSettings& settings);

}  // namespace mirelo::telemetry
