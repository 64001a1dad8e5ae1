#pragma once

namespace vesk {
struct Services;
// Knowledge base, projects, files of every kind in every source, artifacts and conversations of the demo.
void seed_content(Services& s);
}  // namespace vesk
