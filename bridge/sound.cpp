// The reminder-sound preview.

#include <mutex>

#include "mrl_notif.h"
#include "platform/notify/layout.h"
#include "sound.h"
#include "util.h"

namespace mirelo::bridge {
namespace {

// Plays a reminder sound on request through one player that is made at the first preview and kept
// for later ones. The exported call turns its text into a name, where an empty one asks for the
// alert, and reports false when a name has no file. The slot holding the player is touched only
// under one mutex, which a replacement takes too.
std::mutex& player_mutex() {
  static std::mutex m;
  return m;
}

std::unique_ptr<notify::SoundPlayer>& player_slot() {
  static std::unique_ptr<notify::SoundPlayer> slot;
  return slot;
}

// The caller must hold player_mutex, because the slot is tested and filled here without a lock. A
// slot emptied by replace_sound_player is filled again at the next preview.
notify::SoundPlayer& player() {
  auto& slot = player_slot();
  if (!slot) slot = notify::make_canberra_player();
  return *slot;
}

bool preview(const std::string& name) {
  // Held while queueing, so previews reach the player in the order they were asked for.
  std::lock_guard lock(player_mutex());
  if (name.empty()) {
    player().play_alert();
    return true;
  }
  auto file = notify::sound_file(notify::current_layout().resources, name);
  if (!file) return false;
  player().play_preview(*file);
  return true;
}

}  // namespace

void replace_sound_player(std::unique_ptr<notify::SoundPlayer> replacement) {
  std::lock_guard lock(player_mutex());
  player_slot() = std::move(replacement);
}

}  // namespace mirelo::bridge

extern "C" bool mrl_sound_preview(const char* name) noexcept {
  return mirelo::bridge::guarded(false,
                                 [name] { return mirelo::bridge::preview(mirelo::bridge::readText(name)); });
}
