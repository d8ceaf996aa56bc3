#include "app/RecoveryKeeper.h"

#include <functional>
#include <string_view>

#include <QDateTime>

#include "canvas/ChildView.h"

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
        next_ = std::move(request);
    }
    changed_.notify_all();
}

void CRecoveryWriter::waitUntilIdle() {
    std::unique_lock lock(mutex_);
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

CRecoveryKeeper::CRecoveryKeeper(CChildView& view, CRecoveryStore& store, Timing timing)
    : view_(view), writer_(store), timing_(timing), settledHash_(hashOf(view.recoverySnapshot())) {
    quiet_.setSingleShot(true);
    connect(&quiet_, &QTimer::timeout, this, &CRecoveryKeeper::takeCopy);
}

CRecoveryKeeper::~CRecoveryKeeper() = default;

void CRecoveryKeeper::drawingMayHaveChanged() {
    if (!view_.modified && !copiedHash_) return;  // nothing to copy, nothing to drop
    if (!firstUncopiedChange_.isValid()) firstUncopiedChange_.start();
    if (firstUncopiedChange_.elapsed() >= timing_.longestMs) {
        takeCopy();
        return;
    }
    quiet_.start(timing_.quietMs);
}

void CRecoveryKeeper::drawingSettled() {
    settledHash_ = hashOf(view_.recoverySnapshot());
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
    if (!view_.modified) return dropCopy();
    std::string bytes = view_.recoverySnapshot();
    const std::size_t hash = hashOf(bytes);
    if (bytes.empty()) return;  // no memory for a copy now: the last one stays
    if (hash == settledHash_) return dropCopy();
    if (copiedHash_ == hash) return;
    copiedHash_ = hash;
    writer_.keep(RecoveryCopy{view_.filePath, QDateTime::currentMSecsSinceEpoch(), std::move(bytes)});
}

void CRecoveryKeeper::dropCopy() {
    if (!copiedHash_) return;
    copiedHash_.reset();
    writer_.remove();
}
