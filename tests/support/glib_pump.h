// Runs GLib's main loop of this thread until done() or the limit (what a plain build needs,
// scaled for sanitizer builds by Patience): the web views' engine answers only while the loop
// turns. A 10 ms tick makes each turn look at the clock even when nothing else happens.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

#include "support/patience.h"

inline bool PumpGlib(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + Patience(limit);
  const guint tick = g_timeout_add(
      10, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && std::chrono::steady_clock::now() < deadline)
    g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return done();
}
