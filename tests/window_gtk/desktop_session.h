// The desktop a GTK window test runs on, private to the test: an X server (Xvfb) alone, as on a
// plain X session or a tiling desktop without a compositor; the same with a window manager and
// a compositing manager (openbox + xcompmgr); or a headless Wayland compositor (weston). The
// environment points GTK at it while the session lives.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/picture_compare.h"
#include "xvfb_display.h"

enum class DesktopKind { kBareX, kCompositedX, kWayland };

const char* NameOf(DesktopKind kind);

class DesktopSession {
 public:
  // A screen of width x height device pixels.
  DesktopSession(DesktopKind kind, int width, int height);
  ~DesktopSession();
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  DesktopKind Kind() const { return kind_; }
  bool IsX() const { return kind_ != DesktopKind::kWayland; }
  // Empty when the desktop is up; otherwise why not (the test skips).
  const std::string& Error() const { return error_; }

  // What the screen shows, in device pixels (the root window on X, the output on Wayland);
  // nothing when it could not be taken. `scratch` is a folder the capture may write into.
  std::optional<picture::Picture> Capture(const std::string& scratch) const;

 private:
  bool StartWindowManagers();
  bool StartWeston(int width, int height);
  void Stop(pid_t& pid);

  DesktopKind kind_;
  std::unique_ptr<XvfbDisplay> x_;
  std::string runtimeDir_;  // weston's socket folder
  pid_t openbox_ = -1;
  pid_t compositor_ = -1;
  pid_t weston_ = -1;
  std::string error_;
  std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv_;
  void SetEnv(const std::string& name, const std::optional<std::string>& value);
};

// The pixels of an XWD dump (`xwd -root`) of a 24- or 32-bit TrueColor screen.
std::optional<picture::Picture> ReadXwd(const std::string& bytes);
