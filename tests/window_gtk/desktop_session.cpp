/*
 * Brings up a private display for GTK tests and tears it down again. The constructor starts Xvfb,
 * optionally with openbox and xcompmgr, or a headless weston with Xwayland. It points DISPLAY,
 * WAYLAND_DISPLAY and GDK_BACKEND at the new display through SetEnv, which records each earlier
 * value. Failures are not thrown; they are left in error_ for the test to read. The destructor
 * stops the background programs (clients before the server), puts the saved environment back and
 * removes weston's runtime folder, while Capture takes the screen with xwd or
 * weston-screenshooter.
 */
#include "desktop_session.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/os/process.h"
#include "support/patience.h"
#include "support/temp_dir.h"

using namespace std::chrono_literals;

namespace {

constexpr auto kPoll = 50ms;

// Returns -1 when the program could not be started (for example, it is not on PATH), which callers
// report as not installed; nullStdio sends its output nowhere.
pid_t StartInBackground(const std::vector<std::string>& argv) {
  nuv::os::SpawnOptions options;
  options.searchPath = true;
  options.nullStdio = true;
  const nuv::os::SpawnResult r = nuv::os::Spawn(argv, options);
  return r.Started() ? r.pid : -1;
}

// Whether the X server's screen 0 has a window manager (the EWMH check window) and, when asked,
// a compositing manager (the owner of the compositing selection).
bool DesktopManaged(const std::string& display, bool compositor) {
  // A fresh connection is opened on each call and closed before returning.
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return false;
  const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  // Reads one item of the EWMH check property on the root window; a running window manager sets
  // it, so exactly one item means one is present.
  const bool wm =
      XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, AnyPropertyType, &type,
                         &format, &items, &after, &data) == Success &&
      items == 1;
  if (data) XFree(data);
  // Passes at once when no compositor is asked for. Otherwise the screen-0 compositing selection
  // must have an owner, and a non-zero owner means some client holds it.
  const bool cm =
      !compositor || XGetSelectionOwner(dpy, XInternAtom(dpy, "_NET_WM_CM_S0", False)) != 0;
  XCloseDisplay(dpy);
  return wm && cm;
}

template <class Done>
bool PollUntil(Done done, std::chrono::seconds plain) {
  // Returns true as soon as done() holds, checking every kPoll. Returns false once the
  // Patience-scaled limit has passed.
  const auto deadline = std::chrono::steady_clock::now() + Patience(plain);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
  return true;
}

uint32_t BigEndian32(const std::string& b, size_t at) {
  // For example, the bytes 00 00 00 64 at `at` give 100. Each char is cast to uint8_t first, so a
  // byte above 0x7f does not sign-extend into the upper bits.
  return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
         (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}

}  // namespace

const char* NameOf(DesktopKind kind) {
  switch (kind) {
    case DesktopKind::kBareX:
      return "bare X";
    case DesktopKind::kCompositedX:
      return "X with openbox and xcompmgr";
    case DesktopKind::kWayland:
      return "headless weston";
  }
  // Reached only for a value outside the enum.
  return "";
}

DesktopSession::DesktopSession(DesktopKind kind, int width, int height) : kind_(kind) {
  if (kind == DesktopKind::kWayland) {
    StartWeston(width, height);
    return;
  }
  x_ = std::make_unique<XvfbDisplay>(width, height);
  if (x_->Name().empty()) {
    error_ = "no X server: " + x_->Error();
    return;
  }
  // Points GTK at Xvfb and away from any Wayland compositor or forced backend inherited from the
  // caller's environment.
  SetEnv("DISPLAY", x_->Name());
  SetEnv("WAYLAND_DISPLAY", std::nullopt);
  SetEnv("GDK_BACKEND", std::nullopt);
  // A failure here only sets error_; the object is still built.
  if (kind == DesktopKind::kCompositedX) StartWindowManagers();
}

DesktopSession::~DesktopSession() {
  // Clients stop before the X server they draw on. Stop marks each pid -1, so programs that never
  // started are skipped.
  Stop(compositor_);
  Stop(openbox_);
  Stop(weston_);
  x_.reset();
  // Restored newest first, so when one name was set twice, its value from before the session is
  // the last one written.
  for (auto it = savedEnv_.rbegin(); it != savedEnv_.rend(); ++it) {
    if (it->second)
      setenv(it->first.c_str(), it->second->c_str(), 1);
    else
      unsetenv(it->first.c_str());
  }
  if (!runtimeDir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(runtimeDir_, ignored);
  }
}

void DesktopSession::SetEnv(const std::string& name, const std::optional<std::string>& value) {
  const char* old = getenv(name.c_str());
  // Records nullopt when the variable was unset, so the destructor unsets it again instead of
  // leaving an empty value.
  savedEnv_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  if (value)
    setenv(name.c_str(), value->c_str(), 1);
  else
    unsetenv(name.c_str());
}

bool DesktopSession::StartWindowManagers() {
  openbox_ = StartInBackground({"openbox", "--sm-disable"});
  if (openbox_ <= 0) {
    error_ = "openbox is not installed";
    return false;
  }
  // If openbox started but xcompmgr did not, openbox keeps running until the destructor stops it.
  compositor_ = StartInBackground({"xcompmgr"});
  if (compositor_ <= 0) {
    error_ = "xcompmgr is not installed";
    return false;
  }
  // Both programs take over the screen asynchronously, so this polls until a manager and a
  // compositor are both visible on the display.
  if (!PollUntil([&] { return DesktopManaged(x_->Name(), true); }, 15s)) {
    error_ = "openbox or xcompmgr did not take the screen";
    return false;
  }
  return true;
}

bool DesktopSession::StartWeston(int width, int height) {
  // mkdtemp replaces the X's in this array in place, giving a new folder.
  char folder[] = "/tmp/nuv-weston-XXXXXX";
  if (!mkdtemp(folder)) {
    error_ = "no runtime folder for weston";
    return false;
  }
  runtimeDir_ = folder;
  const std::string socket = "wayland-nuv-test";
  SetEnv("XDG_RUNTIME_DIR", runtimeDir_);
  // The screenshooter answers only with the debug extension on. X clients reach the compositor
  // through its Xwayland, as on a Wayland desktop.
  const std::string log = runtimeDir_ + "/weston.log";
  weston_ =
      StartInBackground({"weston", "--backend=headless-backend.so", "--use-pixman", "--debug",
                         "--xwayland", "--idle-time=0", "--socket=" + socket, "--log=" + log,
                         "--width=" + std::to_string(width), "--height=" + std::to_string(height)});
  if (weston_ <= 0) {
    error_ = "weston is not installed";
    return false;
  }
  const std::string listening = "xserver listening on display ";
  std::string xDisplay;
  // Weston counts as up only when its log names the Xwayland display and the Wayland socket file
  // exists. For example, the line "xserver listening on display :1" yields ":1".
  const bool up = PollUntil(
      [&] {
        const std::string text = ReadWholeFile(log);
        const size_t at = text.find(listening);
        if (at == std::string::npos || !std::filesystem::exists(runtimeDir_ + "/" + socket))
          return false;
        xDisplay = text.substr(at + listening.size(), text.find('\n', at) - at - listening.size());
        return true;
      },
      15s);
  if (!up) {
    error_ = "weston did not open its sockets (is Xwayland installed?)";
    return false;
  }
  SetEnv("WAYLAND_DISPLAY", socket);
  SetEnv("DISPLAY", xDisplay);
  // Left unset so that GTK picks between the Wayland and X displays itself.
  SetEnv("GDK_BACKEND", std::nullopt);
  return true;
}

void DesktopSession::Stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // Sends SIGTERM first. After 10 s without an exit it sends SIGKILL and waits up to another 10 s.
  if (!nuv::os::WaitForExitWithin(pid, 10s)) {
    kill(pid, SIGKILL);
    nuv::os::WaitForExitWithin(pid, 10s);
  }
  pid = -1;
}

std::optional<picture::Picture> DesktopSession::Capture(const std::string& scratch) const {
  std::error_code ignored;
  std::filesystem::create_directories(scratch, ignored);
  if (IsX()) {
    const std::string dump = scratch + "/screen.xwd";
    if (RunTool({"xwd", "-root", "-silent", "-display", x_->Name(), "-out", dump}) != 0)
      return std::nullopt;
    // The common 32-bit layout is decoded directly; any other layout falls through to the netpbm
    // pipeline below.
    if (std::optional<picture::Picture> read = ReadXwd(ReadWholeFile(dump))) return read;
    // Another pixel layout than the usual 32-bit one: netpbm reads them all.
    const std::string png = scratch + "/screen.png";
    // The pipe converts XWD to PNM and then to PNG; the shell's status is that of pnmtopng, the
    // last command in the pipe.
    if (RunTool({"sh", "-c", "xwdtopnm < '" + dump + "' 2>/dev/null | pnmtopng > '" + png + "'"}) !=
        0)
      return std::nullopt;
    return picture::Load(png);
  }
  // weston-screenshooter writes wayland-screenshot-<time>.png into its working folder.
  for (const auto& e : std::filesystem::directory_iterator(scratch, ignored))
    if (e.path().filename().string().rfind("wayland-screenshot", 0) == 0)
      std::filesystem::remove(e.path(), ignored);
  nuv::os::SpawnOptions options;
  options.searchPath = true;
  options.nullStdio = true;
  options.workingFolder = scratch;
  const nuv::os::SpawnResult r = nuv::os::Spawn({"weston-screenshooter"}, options);
  // A screenshooter that outlives the limit gives nullopt here, which counts as the failing status
  // -1.
  if (!r.Started() || nuv::os::WaitForExitWithin(r.pid, Patience(20s)).value_or(-1) != 0)
    return std::nullopt;
  for (const auto& e : std::filesystem::directory_iterator(scratch, ignored))
    if (e.path().filename().string().rfind("wayland-screenshot", 0) == 0)
      return picture::Load(e.path().string());
  return std::nullopt;
}

std::optional<picture::Picture> ReadXwd(const std::string& bytes) {
  // The header: 25 big-endian 32-bit fields, then the window name, then the colour map.
  if (bytes.size() < 100) return std::nullopt;
  const uint32_t headerSize = BigEndian32(bytes, 0);
  const uint32_t format = BigEndian32(bytes, 8);  // 2: ZPixmap
  const int width = static_cast<int>(BigEndian32(bytes, 16));
  const int height = static_cast<int>(BigEndian32(bytes, 20));
  const uint32_t byteOrder = BigEndian32(bytes, 28);  // 0: least significant byte first
  const uint32_t bitsPerPixel = BigEndian32(bytes, 44);
  const uint32_t bytesPerLine = BigEndian32(bytes, 48);
  const uint32_t red = BigEndian32(bytes, 56), green = BigEndian32(bytes, 60),
                 blue = BigEndian32(bytes, 64);
  const uint32_t colours = BigEndian32(bytes, 76);
  // Decodes only a 32-bit ZPixmap whose red, green and blue masks are the usual ones; any other
  // layout gives nullopt.
  if (format != 2 || bitsPerPixel != 32 || red != 0xff0000 || green != 0xff00 || blue != 0xff ||
      width <= 0 || height <= 0)
    return std::nullopt;
  // Pixels start after the header (whose size includes the window name) and the colour map, which
  // takes 12 bytes per entry. For example, a 108-byte header with 256 colours puts them at 108 +
  // 3072 = 3180.
  const size_t start = static_cast<size_t>(headerSize) + static_cast<size_t>(colours) * 12;
  // Rejects a dump too short for height rows of bytesPerLine each; padding may make a row longer
  // than width times 4.
  if (bytes.size() < start + static_cast<size_t>(bytesPerLine) * height) return std::nullopt;
  picture::Picture p;
  p.width = width;
  p.height = height;
  p.pixels.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const char* row = bytes.data() + start + static_cast<size_t>(y) * bytesPerLine;
    for (int x = 0; x < width; ++x) {
      const auto* b = reinterpret_cast<const uint8_t*>(row + x * 4);
      // Assembles the four bytes in the dump's byte order. For example, with byteOrder 0 the bytes
      // 10 20 30 00 give 0x00302010.
      const uint32_t v =
          byteOrder == 0
              ? (uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0])
              : (uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
      // Drops the top byte and sets it to 0xff, so every pixel is opaque: the example above
      // becomes 0xff302010.
      p.pixels[static_cast<size_t>(y) * width + x] = 0xff000000u | (v & 0xffffff);
    }
  }
  return p;
}
