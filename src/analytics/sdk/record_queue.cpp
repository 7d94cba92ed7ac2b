/*
 * Keeps records in memory in a capped queue, oldest first, and posts them to the server URLs in
 * batches. Records staged by an earlier run are loaded at most once, ahead of those queued in this
 * run, at the first load or flush. Shutdown appends everything still queued to the staging file.
 * queueLock_ guards the records and settings, flushLock_ lets only one flush run at a time, and
 * where both are held flushLock_ is taken first.
 */
#include "analytics/sdk/record_queue.h"

#include <cstdio>

#include "analytics/sdk/batch_encoding.h"
#include "analytics/sdk/staging_file.h"
#include "analytics/sdk/validation.h"

namespace analytics_sdk {

RecordQueue::RecordQueue(std::string stagingPath, std::vector<std::string> serverUrls)
    : stagingPath_(std::move(stagingPath)), serverUrls_(std::move(serverUrls)) {
  // The default post makes a fresh RecordSender for each request; SetPostFunction replaces it.
  post_ = [](const std::string& url, const std::string& body, const std::string& cookie) {
    return RecordSender().Post(url, body, cookie);
  };
}

void RecordQueue::Add(std::string record) {
  std::lock_guard<std::mutex> guard(queueLock_);
  if (verbose_) std::printf("add record:%s\n", record.c_str());
  records_.push_back(std::move(record));
  // Over capacity the front record goes: with kCapacity records already queued, adding one drops
  // the oldest, so the newest kCapacity remain.
  if (records_.size() > kCapacity) {
    if (verbose_) std::printf("record is full, delete record\n");
    records_.pop_front();
  }
}

void RecordQueue::LoadStagingLocked() {
  // After one load loadPending_ stays false, so later calls return here.
  if (!loadPending_) return;
  // Staged records only fill the room left: with kCapacity - 3 queued, at most 3 are taken, and
  // the take empties the file even when room is 0.
  const size_t room = records_.size() < kCapacity ? kCapacity - records_.size() : 0;
  std::vector<std::string> staged = TakeStagedRecords(stagingPath_, room);
  // Staged records are older than anything queued in this run, so they go in front and are sent
  // first.
  records_.insert(records_.begin(), staged.begin(), staged.end());
  loadPending_ = false;
}

void RecordQueue::LoadStagingIfPending() {
  std::lock_guard<std::mutex> guard(queueLock_);
  LoadStagingLocked();
}

bool RecordQueue::Send(const std::string& body) {
  std::string cookie;
  {
    std::lock_guard<std::mutex> guard(queueLock_);
    // The cookie is copied under the lock so that SetCookie can run during the slow posts.
    cookie = cookie_;
  }
  std::string lastBody = "no server URL";
  // URLs are tried in order and the first 200 ends the send; any other status or a transport error
  // moves on to the next, and with no URLs the error text says so.
  for (const std::string& url : serverUrls_) {
    SenderReply reply = post_(url, body, cookie);
    if (reply.status == 200) return true;
    lastBody = reply.body;
  }
  WriteError("Analytics SDK send failed: " + lastBody + "\n");
  return false;
}

// Only one flush runs at a time, so batches never overlap and post_ cannot change during a send.
bool RecordQueue::Flush() {
  std::lock_guard<std::mutex> flushGuard(flushLock_);
  std::vector<std::string> batch;
  {
    std::lock_guard<std::mutex> guard(queueLock_);
    LoadStagingLocked();
    // The batch is at most kBatchSize of the oldest records; an empty queue counts as success.
    const size_t take = std::min(kBatchSize, records_.size());
    if (take == 0) return true;
    // The batch leaves the queue before sending, so Add and Size never wait on the network.
    batch.assign(std::make_move_iterator(records_.begin()),
                 std::make_move_iterator(records_.begin() + static_cast<ptrdiff_t>(take)));
    records_.erase(records_.begin(), records_.begin() + static_cast<ptrdiff_t>(take));
  }

  std::string body;
  // A body that fails to build is treated like a failed send and goes back the same way.
  const bool sent = BuildBatchBody(batch, body) && Send(body);
  if (sent) return true;

  // Records queued meanwhile are newer; of the batch only what fits below the capacity goes
  // back, and those are its newest.
  std::lock_guard<std::mutex> guard(queueLock_);
  // With room 2 and a batch of 5, only the batch's last 2 go back, in front of the records added
  // meanwhile.
  const size_t room = records_.size() < kCapacity ? kCapacity - records_.size() : 0;
  const size_t back = std::min(room, batch.size());
  records_.insert(records_.begin(),
                  std::make_move_iterator(batch.end() - static_cast<ptrdiff_t>(back)),
                  std::make_move_iterator(batch.end()));
  return false;
}

void RecordQueue::Shutdown() {
  std::lock_guard<std::mutex> flushGuard(flushLock_);
  std::lock_guard<std::mutex> guard(queueLock_);
  LoadStagingLocked();
  // The queue is copied, not cleared, and appended to the file, while both locks keep Flush and
  // Add out.
  const std::vector<std::string> all(records_.begin(), records_.end());
  WriteStagedRecords(stagingPath_, all);
}

size_t RecordQueue::Size() const {
  std::lock_guard<std::mutex> guard(queueLock_);
  return records_.size();
}

std::vector<std::string> RecordQueue::Records() const {
  std::lock_guard<std::mutex> guard(queueLock_);
  return {records_.begin(), records_.end()};
}

void RecordQueue::SetCookie(const std::string& cookie) {
  std::lock_guard<std::mutex> guard(queueLock_);
  cookie_ = cookie;
}

void RecordQueue::SetVerbose(bool verbose) {
  std::lock_guard<std::mutex> guard(queueLock_);
  verbose_ = verbose;
}

void RecordQueue::SetPostFunction(PostFunction post) {
  std::lock_guard<std::mutex> flushGuard(flushLock_);
  post_ = std::move(post);
}

}  // namespace analytics_sdk
