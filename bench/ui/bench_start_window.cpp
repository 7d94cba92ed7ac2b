// Time from starting a program to its main window being mapped on the X server of $DISPLAY:
// the program is started N times (each run ended once its window showed), and every time, the
// median and the spread are printed in milliseconds.
//
//   bench_start_window RUNS MIN_WIDTH MIN_HEIGHT -- PROGRAM [ARGS...]
//
// A mapped top-level window of at least MIN_WIDTH x MIN_HEIGHT counts (helper windows a toolkit
// maps are smaller or override-redirect).
#include <X11/Xlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

bool BigEnoughTopLevel(Display* dpy, Window w, int minWidth, int minHeight) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, w, &a)) return false;
  return !a.override_redirect && a.width >= minWidth && a.height >= minHeight;
}

void EndProgram(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// One start: milliseconds to the map, or a negative number when no window came in 30 s.
double OneRun(char** argv, int minWidth, int minHeight) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return -1;
  XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
  XSync(dpy, False);
  const Clock::time_point start = Clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) {
    XCloseDisplay(dpy);
    return -2;
  }
  double ms = -1;
  const int fd = ConnectionNumber(dpy);
  while (Clock::now() - start < std::chrono::seconds(30) && ms < 0) {
    while (XPending(dpy)) {
      XEvent e;
      XNextEvent(dpy, &e);
      if (e.type == MapNotify && BigEnoughTopLevel(dpy, e.xmap.window, minWidth, minHeight)) {
        ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        break;
      }
    }
    if (ms >= 0) break;
    fd_set read;
    FD_ZERO(&read);
    FD_SET(fd, &read);
    timeval tick{0, 2000};
    select(fd + 1, &read, nullptr, nullptr, &tick);
  }
  EndProgram(pid);
  XCloseDisplay(dpy);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6 || std::strcmp(argv[4], "--") != 0) {
    std::fprintf(stderr,
                 "usage: bench_start_window RUNS MIN_WIDTH MIN_HEIGHT -- PROGRAM [ARGS...]\n");
    return 64;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  const int minWidth = std::atoi(argv[2]), minHeight = std::atoi(argv[3]);
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const double ms = OneRun(argv + 5, minWidth, minHeight);
    if (ms < 0) {
      std::fprintf(stderr, "run %d: no window within 30 s\n", i + 1);
      return 1;
    }
    std::printf("run %d: %.1f ms\n", i + 1, ms);
    times.push_back(ms);
  }
  std::sort(times.begin(), times.end());
  std::printf("start to mapped window: median %.1f ms (min %.1f, max %.1f) of %d runs\n",
              times[times.size() / 2], times.front(), times.back(), runs);
  return 0;
}
