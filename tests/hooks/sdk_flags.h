#pragma once

// The SDK flags the hooks read and set by name (window size, presenter
// letterboxing, EDRAM layout). The platform layer registers those it has; the
// rest are registered here for the tests, with the SDK's defaults.

namespace dawn::test {

void EnsureSdkFlags();

}  // namespace dawn::test
