#pragma once

// The ways the user reaches the portal menu and the portal overview (two
// controller combinations, the keys F5 and F6), and the callback that gives a
// figure arriving from the real portal to the right player.

namespace brightkins {

// Once, from the registration, after the application context is stored: the
// portal-menu and item-off combinations, the real-figure callback, then the
// binds bind_portal_item_off (F5) and bind_portal_menu (F6).
void RegisterPortalMenuHandlers();

}  // namespace brightkins
