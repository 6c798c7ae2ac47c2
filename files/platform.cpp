/*
 * Hands out the system's platform, built on first use, unless a guard has swapped in another.
 */
#include "files/platform.h"

namespace vokra {

namespace {

Platform& systemPlatform() {
  static SystemPlatform instance;
  return instance;
}

Platform* current = nullptr;

}  // namespace

Platform& platform() { return current ? *current : systemPlatform(); }

ScopedPlatform::ScopedPlatform(Platform& replacement) : previous_(current) {
  current = &replacement;
}

// Nested guards must end in reverse order, or `current` is left at the wrong platform.
ScopedPlatform::~ScopedPlatform() { current = previous_; }

}  // namespace vokra
