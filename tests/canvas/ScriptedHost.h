#pragma once
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "canvas/EditorHost.h"

// An EditorHost with scripted answers that records what the canvas asked for.
// Queue the answers a test expects the canvas to ask for; an unexpected question
// gets the "cancel" answer.
class ScriptedHost : public EditorHost {
public:
    struct Message {
        QString caption;
        QString text;
        MessageIcon icon;
    };

    int repaints = 0;
    QString statusText;
    QSize windowSize{800, 600};
    std::vector<Message> messages;
    std::vector<Message> questions;
    std::vector<Point> contextMenus;
    std::vector<FileDialogKind> fileDialogs;
    // Print jobs with whether they were previews.
    std::vector<std::pair<PrintJob, bool>> printJobs;

    std::deque<bool> yesNoAnswers;
    std::deque<Answer> yesNoCancelAnswers;
    std::deque<std::optional<int>> colorAnswers;
    std::deque<std::optional<QString>> fileAnswers;
    std::deque<std::optional<SettingsValues>> settingsAnswers;      // nullopt = Cancel
    std::deque<std::optional<PropertiesValues>> propertiesAnswers;  // nullopt = Cancel
    std::vector<SettingsValues> settingsShown;
    std::vector<PropertiesValues> propertiesShown;
    // Like the real dialogs, the scripted ones refuse what the dialog rules
    // refuse and stay open for the next queued answer.
    std::vector<QString> dialogRefusals;
    int colorDepth = 32;
    // What was offered to the system clipboard, and the figures it holds now:
    // what the last offer put there, or what a test puts there for another window.
    std::vector<ClipboardOffer> clipboardOffers;
    std::string clipboardFigures;
    // When set, background work waits in pendingWork until runPendingWork().
    bool deferBackgroundWork = false;
    std::vector<std::pair<std::function<void()>, std::function<void()>>> pendingWork;

    void requestRepaint() override { ++repaints; }
    void setStatusText(const QString& text) override { statusText = text; }
    QSize canvasWindowSize() const override { return windowSize; }
    void showMessage(const QString& caption, const QString& text, MessageIcon icon) override {
        messages.push_back({caption, text, icon});
    }
    bool askYesNo(const QString& caption, const QString& text, MessageIcon icon) override {
        questions.push_back({caption, text, icon});
        return pop(yesNoAnswers, false);
    }
    Answer askYesNoCancel(const QString& caption, const QString& text, MessageIcon icon) override {
        questions.push_back({caption, text, icon});
        return pop(yesNoCancelAnswers, Answer::cancel);
    }
    std::optional<int> chooseColor() override { return pop(colorAnswers, std::optional<int>{}); }
    std::optional<QString> chooseFile(FileDialogKind kind) override {
        fileDialogs.push_back(kind);
        return pop(fileAnswers, std::optional<QString>{});
    }
    bool runSettingsDialog(SettingsValues& values) override {
        settingsShown.push_back(values);
        for (;;) {
            auto answer = pop(settingsAnswers, std::optional<SettingsValues>{});
            if (!answer) return false;
            if (QString problem = settingsProblem(*answer); !problem.isEmpty()) {
                dialogRefusals.push_back(problem);
                continue;
            }
            values = *answer;
            return true;
        }
    }
    bool runPropertiesDialog(PropertiesValues& values) override {
        propertiesShown.push_back(values);
        for (;;) {
            auto answer = pop(propertiesAnswers, std::optional<PropertiesValues>{});
            if (!answer) return false;
            if (QString problem = propertiesProblem(*answer); !problem.isEmpty()) {
                dialogRefusals.push_back(problem);
                continue;
            }
            values = *answer;
            return true;
        }
    }
    void offerToClipboard(const ClipboardOffer& offer) override {
        clipboardOffers.push_back(offer);
        clipboardFigures = offer.figures;
    }
    std::string figuresOnClipboard() override { return clipboardFigures; }
    void showContextMenu(Point screenPosition) override { contextMenus.push_back(screenPosition); }
    void print(const PrintJob& job, bool preview) override { printJobs.emplace_back(job, preview); }
    void runInBackground(std::function<void()> work, std::function<void()> done) override {
        if (deferBackgroundWork) {
            pendingWork.emplace_back(std::move(work), std::move(done));
            return;
        }
        work();
        if (done) done();
    }
    // Runs the pending work alone, its done calls left pending: the moment
    // when a worker has finished and its result has not yet arrived.
    void runPendingWorkOnly() {
        for (auto& job : pendingWork) {
            if (job.first) job.first();
            job.first = nullptr;
        }
    }
    // The progress line and the way to stop its work, while one is shown.
    std::vector<QString> progressTexts;
    std::function<void()> progressCancel;
    std::vector<std::function<bool()>> ticks;
    void repeatWhile(std::function<bool()> tick) override { ticks.push_back(std::move(tick)); }
    void showProgress(const QString& text, std::function<void()> cancel) override {
        statusText = text;
        progressTexts.push_back(text);
        progressCancel = std::move(cancel);
    }
    void endProgress() override { progressCancel = nullptr; }
    // One round of the timer: each tick still wanted runs once.
    void tick() {
        std::erase_if(ticks, [](auto& t) { return !t(); });
    }
    void runPendingWork() {
        auto jobs = std::move(pendingWork);
        pendingWork.clear();
        for (auto& [work, done] : jobs) {
            if (work) work();
            if (done) done();
        }
    }
    int displayColorDepth() override { return colorDepth; }

private:
    template <class T>
    static T pop(std::deque<T>& queue, T otherwise) {
        if (!queue.empty()) {
            std::swap(otherwise, queue.front());
            queue.pop_front();
        }
        return otherwise;
    }
};
