// One task's download: size query, a sized temporary file cut into ranges, one RangeConnection
// per range, work stealing, re-fetches, resume record, checks and the final rename; up to ten
// attempts on its own thread, every step reported to its IObserver.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/address_uses.h"
#include "engine/downloader_interfaces.h"
#include "engine/host_resolution.h"
#include "engine/low_speed_watch.h"
#include "engine/package_file.h"
#include "engine/range_connection.h"
#include "engine/running_digest.h"

namespace ns_NUK {

inline constexpr int kConnectionCount = 24;
inline constexpr int kMaxConnections = 48;
inline constexpr int kBufferSize = 0x500000;
inline constexpr int64_t kMinBuffer = 1024 * 1024;
inline constexpr int kAttempts = 10;
inline constexpr int kForcedResolveAttempt = 5;
// Bytes written to the file between two saves of the resume record, at the latest (it is also
// saved once a second while bytes reach the file).
inline constexpr int64_t kSaveEvery = 1024 * 1024;
// The end game leaves a range alone when the part it would take is smaller than this.
inline constexpr int64_t kEndGameMinPart = 64 * 1024;
// Take-overs per attempt, per initial connection: a bound for a server whose every new
// connection turns slow.
inline constexpr int kEndGameTakeoversPerConnection = 8;
// Finished connections processed per polling cycle while a split can still be made.
inline constexpr size_t kFinishedPerCycle = 3;
// Re-fetches of one range that bring less than the low-speed floor's worth of one stretch before
// the range is given up for the attempt.
inline constexpr int kMaxFruitlessRefetches = 3;

// The name a package is saved under: the URL's path after its last "/" (query and fragment are
// not part of it).
std::string FileNameOfUrl(const std::string& url);

class CMultiDownloader : public IFileWriter, private IResolveTarget, private IConnectionEndSink {
 public:
  CMultiDownloader() = default;
  ~CMultiDownloader() override;

  void SetObserver(IObserver* observer) { observer_ = observer; }
  void SetServerMd5(const std::string& md5);
  // The SHA-256 the package must have besides its MD5 (64 hexadecimal digits); empty: none.
  void SetServerSha256(const std::string& sha256);
  void SetExeVersion(const std::string& version) { exeVersion_ = version; }
  bool Start(int taskId, const std::string& url, const std::string& folder);
  void CancelAll();
  bool ResumeAll();
  void SetNotificationsOn(bool on) { notificationsOn_.store(on); }

  int64_t Write(int64_t offset, int64_t length, const void* data) override;

  void GetProgress(int64_t* total, int64_t* downloaded, int64_t* attempts, int* elapsedSeconds);
  void GetStrings(std::u16string* url, std::u16string* folder, std::u16string* fileName);

 private:
  enum AttemptEnd { kNextAttempt, kStopAttempts };

  // IResolveTarget
  int CurrentResult() const override { return result_.load(); }
  void SetTotal(int64_t total) override { total_.store(total); }
  void SendNotification(int type, intptr_t payload, int extra1, int extra2) override {
    Send(type, payload, extra1, extra2);
  }
  AddressUses& Addresses() override { return addresses_; }
  // IConnectionEndSink
  void OnConnectionEnded() override;

  void Run();
  // The process's resolver, or none when the URL goes through a proxy.
  IHostResolver* Resolver();
  AttemptEnd RunAttempt();
  // A start killed between its last byte and the rename left a complete temporary file, its
  // record already cut: when its digest matches it is given its name instead of fetched again.
  bool TakeFinishedTempFile();
  bool PrepareAttempt();
  bool StartConnection(int64_t start, int64_t end, int64_t bufferSize, const std::string& ip);
  // One polling cycle; false when nothing is left to wait for.
  bool PollCycle();
  // The polling period, cut short by a cancel, or by a connection's end once the attempt can end
  // now.
  void WaitForNextCycle(int pollMs);
  // Every connection has ended, and none still to be processed would start another (only
  // completions, with nothing left to split, and cancels).
  bool AttemptCanEndNow();
  // splitOnCompletion false: a completion the cycle's three leave waiting, whose connection the
  // end game puts to work instead of the completion rule.
  void ProcessFinished(RangeConnection* c, bool splitOnCompletion = true);
  // The running connection a split would take work from, or null.
  RangeConnection* SplitCandidate();
  bool Split(const std::string& ip);
  // Starts a connection for [newStart, the victim's end] and lowers the victim's end before it;
  // the new connection, or null.
  RangeConnection* SplitAt(RangeConnection* victim, int64_t newStart, const std::string& ip);
  // While connections sit idle that the completion rule does not put to work (nothing left above
  // its threshold, or completions beyond the cycle's three), the running ranges that would end
  // last at their own pace are shared with new connections in proportion to the speeds, so that
  // no slow connection decides when the download ends.
  void EndGame();
  // Starts the re-fetches whose busy wait has passed.
  void StartDueRefetches();
  bool Refetch(RangeConnection* c, int64_t from, int64_t to);
  int FlowAdjustment(int n);
  void ProgressPass(bool allowSave);
  // False when the record could not be written (logged once per download).
  bool SaveResumeRecord();
  int64_t SavedNow();
  bool CutResumeRecord();
  // The first byte from which the temporary file is not known to hold its final bytes.
  int64_t SettledPrefix();
  void JoinConnections();
  void DeleteConnections();
  void SizeByMemory();
  int64_t SizeQuery();
  bool CreateTempFile(const std::string& path, int64_t size);
  bool CheckFileSize(const std::string& path, bool report);
  // A file already at the target: its MD5 (and SHA-256, when one is named), quietly.
  bool CheckFileDigests(const std::string& path);
  bool MatchMd5(const std::string& digest, bool report);
  bool MatchSha256(const std::string& digest);
  // The finished temporary file against every digest the task names; a pass notifies type 12.
  bool CheckFinishedDigests(const std::string& temp);
  // The digest of the finished temporary file: the running one when it is usable, else a pass
  // over the file.
  static std::string FinishedDigest(std::unique_ptr<RunningDigest>& running,
                                    const std::string& temp, DigestKind kind);
  void StartRunningDigests(const std::string& temp, int64_t total);
  void SettleDigests(int64_t upTo);
  int64_t DownloadedNow(int64_t* attemptBytes);
  // False when nothing was delivered (notifications off or no observer).
  bool Send(int type, intptr_t payload = 0, int extra1 = 0, int extra2 = 0);
  void SendProgress(int64_t downloaded, int speed);
  std::string TempPath() const { return targetPath_ + ".~P2S"; }
  static int64_t Now();  // wall clock, seconds: the attempt's start and end as logged
  // Seconds of the current attempt by the monotonic clock, at least 1: speeds and elapsed times
  // stay right when the wall clock is set back or forward during a download.
  int64_t AttemptSeconds() const;
  static uint32_t TrafficEstimate();
  // Sleeps up to ms, cut short by a cancel.
  void WaitUnlessCancelled(int64_t ms);
  static int64_t SteadyNowMs();

  IObserver* observer_ = nullptr;
  int taskId_ = 0;
  std::string fileName_;
  std::string url_;
  std::string expectedMd5_;
  std::string expectedSha256_;
  std::string exeVersion_;
  std::atomic<int> attempt_{0};
  std::atomic<int> result_{0};
  std::atomic<bool> notificationsOn_{true};
  // Set by CancelAll and never cleared: no connection, re-fetch or attempt starts after it.
  std::atomic<bool> cancelled_{false};
  std::mutex cancelLock_;  // with cancelWake_, ends the pause between attempts early
  std::condition_variable cancelWake_;
  std::mutex endLock_;  // with endWake_, guards connectionEnds_ and endsSeen_
  std::condition_variable endWake_;
  uint64_t connectionEnds_ = 0;  // transfer threads that ended, for the poll wait
  uint64_t endsSeen_ = 0;        // connectionEnds_ when the last polling cycle began
  std::string folder_;
  std::string targetPath_;  // UTF-8; shown as UTF-16 through GetStrings
  std::atomic<int64_t> total_{0};
  std::atomic<int64_t> cached_{0};
  std::atomic<int64_t> attemptStart_{0};
  std::atomic<int64_t> attemptSteadyStartMs_{0};
  int64_t attemptEnd_ = 0;
  int64_t lastReported_ = 0;
  int64_t savedMark_ = 0;   // bytes written to the file at the last save of the record
  int64_t lastSaveMs_ = 0;  // steady time of that save
  bool recordFailureLogged_ = false;
  AddressUses addresses_;
  std::vector<RangeConnection*> connections_;
  std::thread thread_;
  std::mutex listLock_;          // the connection-list lock: the list during walks and appends
  mutable std::mutex infoLock_;  // the texts GetStrings copies
  bool rangeMode_ = true;
  int connectionCount_ = kConnectionCount;
  int bufferSize_ = kBufferSize;
  PackageFile file_;
  // Hash the temporary file while the attempt runs, when there is a digest to check against.
  // Replaced only while no transfer thread runs; transfer threads report their writes to them.
  std::unique_ptr<RunningDigest> digest_;
  std::unique_ptr<RunningDigest> sha256Digest_;
  uint32_t trafficBaseline_ = 0;
  uint64_t bytesBaseline_ = 0;
  std::map<int64_t, int64_t> needed_;  // the ranges this attempt must bring in
  std::map<int64_t, int> fruitless_;   // re-fetch start -> failures without a byte
  int refusedStatus_ = 0;  // the size query's last non-2xx HTTP status; 0 when none came
  int lastFailure_ = 0;                // 2 connect-type, 3 other, 4 send; never reset by re-fetches
  // Whether the attempt as a whole moved less than the low-speed floor over the last stretch.
  std::optional<LowSpeedWatch> attemptWatch_;
  bool attemptStalled_ = false;
  int completedInAttempt_ = 0;
  int64_t bestSpeed_ = 0;  // bytes per second of the fastest connection measured this attempt
  int endGameTakeovers_ = 0;
  struct DeferredRefetch {
    int64_t dueMs;  // steady clock
    RangeConnection* connection;
  };
  std::vector<DeferredRefetch> deferred_;  // failed on a busy server, fetched again when due
  int64_t busyRetryAfterSec_ = -1;         // the attempt met a busy server (its Retry-After, or 0)
  int busyAttempts_ = 0;                   // attempts in a row that met one
};

}  // namespace ns_NUK
