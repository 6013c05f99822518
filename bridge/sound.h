#pragma once
// The C++ side of the reminder-sound preview.

#include <memory>

#include "platform/notify/sound_player.h"

namespace mirelo::bridge {

// Replaces the preview player (the tests listen to what would be played).
void replace_sound_player(std::unique_ptr<notify::SoundPlayer> player);

}  // namespace mirelo::bridge
