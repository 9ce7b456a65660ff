#pragma once

// The records the application frame hands to the application's slots.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "rex/system/graphics_system.h"
#include "rex/system/input_system.h"

namespace rex {

// Filled from the flags game_data_root, user_data_root, update_data_root,
// cache_root and metadata_root before OnConfigurePaths; the application may
// change every one of them there.
struct PathConfig {
  std::filesystem::path game_data_root;
  std::filesystem::path user_data_root;  // default: the user folder + the application name
  std::filesystem::path update_data_root;
  std::filesystem::path cache_root;  // default: the user data root + "cache"
  std::filesystem::path metadata_root;
  std::filesystem::path settings_file;  // default: the executable's folder + name + ".toml"
};

using InputSystemFactory = std::function<std::unique_ptr<system::IInputSystem>(bool no_devices)>;

// What the runtime is built from; OnPreSetup may change any of it.
struct RuntimeConfig {
  // Empty until a GPU plugin is loaded.
  std::unique_ptr<system::IGraphicsSystem> graphics_system;
  // From the flag gpu_plugin.
  std::string gpu_plugin;
  // The frame's default builds rex::input::InputSystem with the driver chosen
  // by input_backend and the keyboard-and-mouse driver.
  InputSystemFactory input_system_factory;
};

}  // namespace rex
