#pragma once
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "app/RecoveryStore.h"

class CDocument;
struct DocumentChange;

// Writes and removes this editor's recovery copy on a thread of its own, so no
// write ever holds up editing. Only the newest request matters: one that has
// not started yet is replaced by the next.
class CRecoveryWriter {
public:
    explicit CRecoveryWriter(CRecoveryStore& store);
    ~CRecoveryWriter();  // finishes the request in hand
    CRecoveryWriter(const CRecoveryWriter&) = delete;
    CRecoveryWriter& operator=(const CRecoveryWriter&) = delete;

    void keep(RecoveryCopy copy);
    void remove();
    // Returns once every request made so far is done.
    void waitUntilIdle();

private:
    struct Request {
        std::optional<RecoveryCopy> copy;  // none: remove the copy
    };
    void post(Request request);
    void run();

    CRecoveryStore& store_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Request> next_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

// Decides when the editor's unsaved work is copied: a short quiet time after
// the last change, at the latest some time after the first change not yet
// copied while changes keep coming, and at once when asked (a signal). A copy
// is kept only while the drawing is modified and differs from what was last
// saved, opened or made new; the copy is dropped when that is no longer so.
// It learns of changes from the document it watches.
class CRecoveryKeeper : public QObject {
public:
    struct Timing {
        int quietMs = 3000;
        int longestMs = 30000;
    };

    CRecoveryKeeper(CDocument& document, CRecoveryStore& store, Timing timing);
    CRecoveryKeeper(CDocument& document, CRecoveryStore& store) : CRecoveryKeeper(document, store, Timing{}) {}
    ~CRecoveryKeeper() override;  // stops listening
    // Copies now and waits until the copy is on disk: the process may be gone soon.
    void keepNow();
    // The editor ends cleanly: no copy is left behind.
    void discard();

private:
    void documentChanged(const DocumentChange& change);
    void drawingMayHaveChanged();
    // Saved or replaced (DocumentChange::settled): nothing unsaved is left.
    void drawingSettled();
    void takeCopy();
    void dropCopy();

    CDocument& document_;
    int listening_;
    CRecoveryWriter writer_;
    Timing timing_;
    QTimer quiet_;
    QElapsedTimer firstUncopiedChange_;
    std::size_t settledHash_ = 0;
    std::optional<std::size_t> copiedHash_;
};
