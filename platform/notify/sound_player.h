#pragma once
// The player behind the sound preview in the settings. Calls return at once; the sounds are
// started in the order they were asked for on a thread of the player's own.

#include <filesystem>
#include <memory>

namespace mirelo::notify {

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  // Stops the file preview that may still be playing, then plays `file` as the new one.
  virtual void play_preview(const std::filesystem::path& file) = 0;
  // Stops the file preview that may still be playing, then plays the sound theme's notification
  // sound, which later previews do not cut short.
  virtual void play_alert() = 0;
};

std::unique_ptr<SoundPlayer> make_canberra_player();

}  // namespace mirelo::notify
