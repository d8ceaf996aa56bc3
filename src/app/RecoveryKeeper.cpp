/*
 * Watches a document, decides when its unsaved bytes need a copy, and passes them to a second
 * thread that writes or removes the file. The keeper compares hashes of snapshots to see whether a
 * copy is due. The writer has a single request slot, guarded by a mutex. Timed copies return
 * without waiting for the disk, while keepNow() and discard() wait until the writer is idle.
 */
#include "app/RecoveryKeeper.h"

#include <functional>
#include <string_view>

#include <QDateTime>

#include "canvas/Document.h"

// thread_ is the last member declared, so run() starts only when the mutex and flags exist.
CRecoveryWriter::CRecoveryWriter(CRecoveryStore& store) : store_(store), thread_([this] { run(); }) {}

CRecoveryWriter::~CRecoveryWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void CRecoveryWriter::keep(RecoveryCopy copy) { post(Request{std::move(copy)}); }

void CRecoveryWriter::remove() { post(Request{}); }

void CRecoveryWriter::post(Request request) {
    {
        std::lock_guard lock(mutex_);
        // Overwrites a request not yet taken: keep, keep, remove in quick succession may reach the
        // disk as the remove alone.
        next_ = std::move(request);
    }
    changed_.notify_all();
}

void CRecoveryWriter::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    // Both are checked because run() empties next_ before it touches the file; busy_ covers that
    // stretch.
    changed_.wait(lock, [this] { return !next_ && !busy_; });
}

void CRecoveryWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return next_ || stopping_; });
        if (!next_) return;  // stopping with nothing left to do
        Request request = std::move(*next_);
        next_.reset();
        busy_ = true;
        // Unlocked during the file work, so post() need not wait for the disk.
        lock.unlock();
        if (request.copy) store_.write(*request.copy);
        else store_.remove();
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

// ---------------------------------------------------------------------------

namespace {

std::size_t hashOf(const std::string& bytes) { return std::hash<std::string_view>{}(bytes); }

}  // namespace

CRecoveryKeeper::CRecoveryKeeper(CDocument& document, CRecoveryStore& store, Timing timing)
    : document_(document),
      listening_(document.listen([this](const DocumentChange& change) { documentChanged(change); })),
      writer_(store),
      timing_(timing),
      settledHash_(hashOf(document.snapshot())) {
    quiet_.setSingleShot(true);
    connect(&quiet_, &QTimer::timeout, this, &CRecoveryKeeper::takeCopy);
}

CRecoveryKeeper::~CRecoveryKeeper() { document_.stopListening(listening_); }

void CRecoveryKeeper::documentChanged(const DocumentChange& change) {
    if (change.settled) drawingSettled();
    else drawingMayHaveChanged();
}

void CRecoveryKeeper::drawingMayHaveChanged() {
    // When modified() has turned false again, a copy handed over earlier must still go, hence the
    // second test.
    if (!document_.modified() && !copiedHash_) return;  // nothing to copy, nothing to drop
    if (!firstUncopiedChange_.isValid()) firstUncopiedChange_.start();
    // With the default timing, a change every 2 s keeps restarting the 3 s timer; the first change
    // 30 s or more after the first uncopied one copies at once.
    if (firstUncopiedChange_.elapsed() >= timing_.longestMs) {
        takeCopy();
        return;
    }
    quiet_.start(timing_.quietMs);
}

void CRecoveryKeeper::drawingSettled() {
    settledHash_ = hashOf(document_.snapshot());
    quiet_.stop();
    firstUncopiedChange_.invalidate();
    dropCopy();
}

void CRecoveryKeeper::keepNow() {
    takeCopy();
    writer_.waitUntilIdle();
}

void CRecoveryKeeper::discard() {
    quiet_.stop();
    dropCopy();
    writer_.waitUntilIdle();
}

void CRecoveryKeeper::takeCopy() {
    quiet_.stop();
    firstUncopiedChange_.invalidate();
    if (!document_.modified()) return dropCopy();
    std::string bytes = document_.snapshot();
    const std::size_t hash = hashOf(bytes);
    if (bytes.empty()) return;  // no memory for a copy now: the last one stays
    if (hash == settledHash_) return dropCopy();
    // These bytes were already handed to the writer, so the file is not written again.
    if (copiedHash_ == hash) return;
    copiedHash_ = hash;
    writer_.keep(RecoveryCopy{document_.filePath(), QDateTime::currentMSecsSinceEpoch(), std::move(bytes)});
}

void CRecoveryKeeper::dropCopy() {
    if (!copiedHash_) return;
    copiedHash_.reset();
    writer_.remove();
}
