// Keeps self-registering translation units in static builds. A static archive member is
// linked only when something refers to it, so a unit that registers classes at start-up
// defines an anchor, and a public header that every user includes refers to it.
#pragma once

// In the self-registering .cpp file.
#define DIDU_DEFINE_LINK_ANCHOR(Name) \
  extern "C" __attribute__((visibility("default"))) const int didu_link_anchor_##Name = 0

// In a public header.
#define DIDU_USE_LINK_ANCHOR(Name)              \
  extern "C" const int didu_link_anchor_##Name; \
  [[gnu::used]] static const int* const didu_link_use_##Name = &didu_link_anchor_##Name
