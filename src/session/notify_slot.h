// NotifySlot: where the controller finds the window's receiver. The engine's download threads
// and the install thread call into it while the window may be going away on its own thread, so
// the receiver is taken for the length of each call, and removing it waits for the calls still
// inside it: after Remove the window may be destroyed at once.
#pragma once

#include <condition_variable>
#include <mutex>

class NuvNotifyHandler;

class NotifySlot {
 public:
  // Installs the receiver (not owned); null removes it. Returns once no call is still inside the
  // receiver it replaced. Never from inside a call.
  void Set(NuvNotifyHandler* handler);
  // Removes the receiver only while it is this one (a newer receiver stays), with the same wait.
  void Remove(NuvNotifyHandler* handler);

  // Runs code with the receiver, holding it for the call; nothing without one.
  template <class Code>
  void Call(Code&& code) {
    NuvNotifyHandler* handler = Enter();
    if (!handler) return;
    struct Leave {
      NotifySlot& slot;
      ~Leave() { slot.Leave(); }
    } leave{*this};
    code(*handler);
  }

 private:
  NuvNotifyHandler* Enter();
  void Leave();
  void WaitForCalls(std::unique_lock<std::mutex>& hold);

  std::mutex lock_;
  std::condition_variable idle_;
  NuvNotifyHandler* handler_ = nullptr;
  int calls_ = 0;  // calls inside a receiver right now
};
