#pragma once

// Whether the tests run under AddressSanitizer, which reserves address space of
// its own as it goes: an address-space limit cannot bound a test's memory then.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif
