/*
 * Builds the JSON event for a fatal fault and gathers what goes into it: stack addresses, the
 * address ranges of loaded files, a timestamp and a random id. The ranges come either from the
 * dynamic linker or from the text of a process memory map, both as one range per file. fatal_event
 * then matches each frame address against those ranges to name the file it lies in.
 */
#include "src/telemetry/event.h"

#include <execinfo.h>
#include <link.h>
#include <sys/random.h>
#include <sys/utsname.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <random>

namespace mirelo::telemetry {
namespace {

std::string hex(std::uintptr_t value) {
  // Room for "0x" and two digits per byte, so to_chars can't run out of space and its error code
  // can be ignored. Digits are not padded: 255 becomes "0xff".
  std::array<char, 2 + 2 * sizeof(value)> buffer{'0', 'x'};
  auto [end, ec] = std::to_chars(buffer.data() + 2, buffer.data() + buffer.size(), value, 16);
  (void)ec;
  return {buffer.data(), end};
}

int add_image(dl_phdr_info* info, std::size_t, void* data) {
  auto* images = static_cast<std::vector<Image>*>(data);
  // Starting from an inverted range lets the first loadable segment set both ends; an object with
  // no such segment stays inverted and is skipped below.
  std::uintptr_t low = UINTPTR_MAX;
  std::uintptr_t high = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD) continue;
    // Segment addresses are relative to the load base. Segments at 0 with size 0x1000 and at
    // 0x3000 with size 0x500 give the base up to base + 0x3500, gaps included.
    low = std::min<std::uintptr_t>(low, info->dlpi_addr + header.p_vaddr);
    high = std::max<std::uintptr_t>(high, info->dlpi_addr + header.p_vaddr + header.p_memsz);
  }
  if (low >= high) return 0;
  std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
  if (name.empty() && images->empty()) {
    // The main program reports no name; /proc/self/exe holds it.
    std::error_code ec;
    name = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  }
  if (!name.empty()) images->push_back({name, low, high});
  // Zero tells dl_iterate_phdr to go on to the next object.
  return 0;
}

const Image* image_of(const std::vector<Image>& images, std::uintptr_t address) {
  for (const auto& image : images) {
    // The end is exclusive, so an address where one image stops and the next begins belongs to the
    // next.
    if (address >= image.start && address < image.end) return &image;
  }
  return nullptr;
}

}  // namespace

std::vector<Image> loaded_images() {
  std::vector<Image> images;
  dl_iterate_phdr(&add_image, &images);
  return images;
}

std::vector<Image> images_from_maps(std::string_view maps) {
  std::vector<Image> images;
  while (!maps.empty()) {
    const auto eol = maps.find('\n');
    std::string_view line = maps.substr(0, eol);
    // The rest is cut off before the line is examined, so every continue below still moves on.
    maps = eol == std::string_view::npos ? std::string_view() : maps.substr(eol + 1);
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    const char* first = line.data();
    const char* last = line.data() + line.size();
    auto r1 = std::from_chars(first, last, start, 16);
    if (r1.ec != std::errc() || r1.ptr == last || *r1.ptr != '-') continue;
    auto r2 = std::from_chars(r1.ptr + 1, last, end, 16);
    if (r2.ec != std::errc()) continue;
    const auto slash = line.find('/');
    // Mappings without a path, such as the heap or anonymous memory, are left out.
    if (slash == std::string_view::npos) continue;
    std::string file(line.substr(slash));
    auto found =
        std::find_if(images.begin(), images.end(), [&](const Image& i) { return i.code_file == file; });
    if (found == images.end()) {
      images.push_back({std::move(file), start, end});
    } else {
      // A file is usually mapped in several pieces: 1000-2000 and 3000-4000 of the same path
      // become one image from 0x1000 to 0x4000.
      found->start = std::min(found->start, start);
      found->end = std::max(found->end, end);
    }
  }
  return images;
}

std::vector<std::uintptr_t> current_frames() {
  std::array<void*, 64> raw{};
  // Addresses come innermost first and stop at 64, so a deeper stack loses its outermost callers.
  const int count = ::backtrace(raw.data(), static_cast<int>(raw.size()));
  std::vector<std::uintptr_t> frames;
  frames.reserve(count);
  for (int i = 0; i < count; ++i) {
    frames.push_back(reinterpret_cast<std::uintptr_t>(raw[static_cast<std::size_t>(i)]));
  }
  return frames;
}

double now_seconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::string new_event_id() {
  std::array<unsigned char, 16> bytes{};
  // A failed or short read replaces all 16 bytes from random_device, not just the missing ones.
  if (::getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    std::random_device device;
    for (auto& b : bytes) b = static_cast<unsigned char>(device());
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string id;
  for (unsigned char b : bytes) {
    // High half first: the byte 0xa7 gives "a7", and 16 bytes give 32 digits without dashes.
    id += kDigits[b >> 4];
    id += kDigits[b & 15];
  }
  return id;
}

Json fatal_event(const Fault& fault, const EventSettings& settings) {
  Json frames = Json::array();
  // The service wants the outermost frame first.
  for (auto it = fault.frames.rbegin(); it != fault.frames.rend(); ++it) {
    Json frame = {{"instruction_addr", hex(*it)}};
    // An address outside every image keeps its frame, only without a package.
    if (const Image* image = image_of(fault.images, *it)) frame["package"] = image->code_file;
    frames.push_back(std::move(frame));
  }
  Json images = Json::array();
  for (const auto& image : fault.images) {
    images.push_back({{"type", "elf"},
                      {"code_file", image.code_file},
                      {"image_addr", hex(image.start)},
                      {"image_size", image.end - image.start}});
  }
  utsname system{};
  Json os = {{"name", "Linux"}};
  // If uname fails, the report still goes out with the system's name alone.
  if (::uname(&system) == 0) {
    os["kernel_version"] = system.release;
    os["machine"] = system.machine;
  }
  Json exception = {{"type", fault.type},
                    {"value", fault.value},
                    {"mechanism", {{"type", fault.mechanism}, {"handled", false}}}};
  // With no frames the stacktrace key is left out instead of holding an empty list.
  if (!frames.empty()) exception["stacktrace"] = {{"frames", std::move(frames)}};
  return Json{{"event_id", new_event_id()},
              {"timestamp", fault.timestamp},
              {"platform", "native"},
              {"level", "fatal"},
              {"release", settings.release},
              {"environment", settings.environment},
              {"exception", {{"values", Json::array({std::move(exception)})}}},
              {"contexts", {{"os", std::move(os)}}},
              {"debug_meta", {{"images", std::move(images)}}}};
}

}  // namespace mirelo::telemetry
