// Loads the banner the way a session does, N times (default 20): a view made on the download page,
// the page loaded from a local testbed, "VTAppInvoke" called and answered, the view destroyed.
// Prints the resident memory of this process and of its web processes after the first load and
// after the last, and whether the last stays within 10 % of the first. Run under a display
// (bench/browser/run.sh starts Xvfb).
#include <dirent.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "testbed/testbed.h"
#include "ui/browser/page_bridge.h"
#include "ui/browser/web_browser_ex.h"
#include "ui/browser/webkit/webkit_engine.h"
#include "xml/utf.h"
#include "support/glib_pump.h"

namespace {

// A banner of some weight: script, styles and an inline image, as the maker's are.
std::string BannerPage() {
  std::string rows;
  for (int i = 0; i < 200; ++i)
    rows += "<div class='r'>offer line " + std::to_string(i) + " <b>Capturo</b></div>";
  return "<!doctype html><html><head><style>.r{font:14px sans-serif;padding:2px}"
         "body{background:linear-gradient(#fff,#cde)}</style></head><body>" +
         rows +
         "<canvas id=c width=600 height=338></canvas><script>"
         "var g=document.getElementById('c').getContext('2d');"
         "for(var i=0;i<500;++i){g.fillStyle='hsl('+i+',60%,60%)';g.fillRect(i%600,i%338,20,20);}"
         "var keep=[];for(var j=0;j<20000;++j)keep.push({n:j,s:'x'+j});"
         "function VTAppInvoke(a){fetch('/invoked',{method:'POST',body:a});return 1;}"
         "</script></body></html>";
}

struct Done : CWebBrowserEventHandler {
  int completes = 0;
  bool failed = false;
  // The banner's own document (the blank page before it may complete too).
  void OnNavigateError(CWebBrowserExUI&, const std::u16string& url) override {
    if (url.find(u"/banner.html") != std::u16string::npos) failed = true;
  }
  void OnDocumentComplete(CWebBrowserExUI&, const std::u16string& url) override {
    if (url.find(u"/banner.html") != std::u16string::npos) ++completes;
  }
};

long RssKb(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

// Resident memory of our descendants (the web and network processes, the sandbox's helpers), in
// kB, and how many there are.
long ChildrenRssKb(int& count) {
  std::map<int, int> parentOf;
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  while (dirent* e = readdir(proc)) {
    const int pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    char state;
    int ppid = 0;
    rest >> state >> ppid;
    if (state != 'Z') parentOf[pid] = ppid;
  }
  closedir(proc);
  long total = 0;
  count = 0;
  for (const auto& [pid, ppid] : parentOf) {
    int up = ppid;
    while (up > 1 && up != getpid() && parentOf.count(up)) up = parentOf[up];
    if (up == getpid()) {
      total += RssKb(pid);
      ++count;
    }
  }
  return total;
}

// Lets the web process collect and settle before a reading.
void Settle() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  PumpGlib([&] { return std::chrono::steady_clock::now() >= until; }, std::chrono::seconds(3));
}

void Measure(int load, int loads, long& firstSelf, long& firstWeb) {
  Settle();
  int processes = 0;
  const long self = RssKb(getpid());
  const long web = ChildrenRssKb(processes);
  std::printf("after load %2d: window process %6ld kB, web processes (%d) %6ld kB\n", load, self,
              processes, web);
  if (load == 1) {
    firstSelf = self;
    firstWeb = web;
    if (loads > 1) return;
  }
  const double selfGrowth = 100.0 * (self - firstSelf) / firstSelf;
  const double webGrowth = firstWeb ? 100.0 * (web - firstWeb) / firstWeb : 0.0;
  std::printf("growth: window process %+.1f %%, web processes %+.1f %%\n", selfGrowth, webGrowth);
  std::printf("within 10 %%: %s\n", selfGrowth <= 10.0 && webGrowth <= 10.0 ? "yes" : "no");
}

}  // namespace

int main(int argc, char** argv) {
  const int loads = argc > 1 ? std::atoi(argv[1]) : 20;
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display: run under Xvfb (bench/browser/run.sh)\n");
    return 2;
  }
  InstallWebKitEngine();
  testbed::Server server;
  server.Canned().Set("GET", "/banner.html", {200, BannerPage(), "text/html; charset=utf-8", {}});
  server.Canned().Set("POST", "/invoked", {200, "", "text/plain", {}});
  if (!server.Start()) return 2;

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 600, 338);
  gtk_widget_show(window);

  long firstSelf = 0, firstWeb = 0;
  for (int i = 1; i <= loads; ++i) {
    Done done;
    {
      CWebBrowserExUI view;
      view.SetEventHandler(&done);
      view.Navigate(u"about:blank");
      auto* widget = static_cast<GtkWidget*>(view.GetNativeChild());
      gtk_container_add(GTK_CONTAINER(window), widget);
      gtk_widget_show(widget);
      view.Navigate(Utf8ToWide(server.Url("/banner.html") + "?_t=" + std::to_string(i)));
      if (!PumpGlib([&] { return done.completes >= 1 && !done.failed; }, std::chrono::seconds(30)) ||
          done.failed) {
        std::fprintf(stderr, "load %d did not complete\n", i);
        return 1;
      }
      const size_t before = server.Requests().size();
      view.CallScript(u"VTAppInvoke", {page_bridge::kShowContentArgument});
      PumpGlib([&] { return server.Requests().size() > before; }, std::chrono::seconds(10));
      // Measured while the banner is up, as a user sees it.
      if (i == 1 || i == loads) Measure(i, loads, firstSelf, firstWeb);
      gtk_container_remove(GTK_CONTAINER(window), widget);
    }
  }
  gtk_widget_destroy(window);
  server.Stop();
  return 0;
}
