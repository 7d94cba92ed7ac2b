#include "shell/unattended_signals.h"

#include <signal.h>

#include <atomic>

namespace {

std::atomic<int> g_caught{0};  // written by the handler, read by the run's driver
struct sigaction g_oldInt;
struct sigaction g_oldTerm;

void OnStopSignal(int signo) {
  int none = 0;
  g_caught.compare_exchange_strong(none, signo);
}

}  // namespace

StopSignals::StopSignals() {
  g_caught = 0;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // One signal ends the run in order; a second one, while that takes its time, ends the
  // program at once.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGINT, &action, &g_oldInt);
  sigaction(SIGTERM, &action, &g_oldTerm);
}

StopSignals::~StopSignals() {
  sigaction(SIGINT, &g_oldInt, nullptr);
  sigaction(SIGTERM, &g_oldTerm, nullptr);
}

int StopSignals::Caught() {
  return g_caught.load();
}
