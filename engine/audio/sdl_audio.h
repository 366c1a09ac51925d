#pragma once
// Sound through SDL2_mixer. Kept apart from audio_source.h so game code never sees SDL.
#include <filesystem>

namespace engine {

class World;

// Opens the sound device and makes this world's sound sources audible, each clip loaded once
// from GENERATED_DIR/sounds/<name>.wav. With no device it logs one line and the world stays
// silent (returns false); the game goes on either way.
bool enableSdlAudio(World& world, const std::filesystem::path& generatedDir);

}  // namespace engine
