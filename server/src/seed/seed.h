#pragma once

namespace vesk {
struct Services;
// Fills an empty database with the demo organisation; does nothing when users already exist.
void seed_demo(Services& s);
}  // namespace vesk
