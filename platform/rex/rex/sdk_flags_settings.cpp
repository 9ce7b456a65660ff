// SDK flags the settings read and write by name.
#include <cstdint>

#include "rex/cvar.h"

REX_DEFINE_FLAG(std::uint32_t, user_language, 1, "System",
                "The console language the game is told, in the Xbox 360's numbering (1 English, "
                "3 German, 4 French, 5 Spanish, 6 Italian)");
