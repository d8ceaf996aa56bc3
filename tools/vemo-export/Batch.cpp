#include "Batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <QStringList>

#include "FileNames.h"
#include "files/FileAccess.h"

namespace {

struct Job {
    QByteArray input;
    QByteArray output;
    QString refused;  // why it is not converted at all, when it is not
};

QByteArray outputFor(const QByteArray& input, const QByteArray& outDir, const QByteArray& extension) {
    const QByteArray name = baseNameOf(input) + '.' + extension;
    return outDir.endsWith('/') ? outDir + name : outDir + '/' + name;
}

std::optional<FileIdentity> identityOf(const QByteArray& path) {
    struct stat info {};
    if (stat(path.constData(), &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

// The inputs by the file each is and by its absolute path, so that an output
// is recognised as one of them by any spelling or through any link, and
// before the file exists.
class Inputs {
public:
    explicit Inputs(const std::vector<QByteArray>& names) {
        for (const QByteArray& name : names) {
            if (const std::optional<FileIdentity> file = identityOf(name)) byFile_.emplace(*file, name);
            byPath_.emplace(cleanAbsolutePath(name), name);
        }
    }

    // The input that writing the file name would overwrite, or null.
    const QByteArray* overwrittenBy(const QByteArray& name) const {
        if (const std::optional<FileIdentity> file = identityOf(name))
            if (const auto found = byFile_.find(*file); found != byFile_.end()) return &found->second;
        const auto found = byPath_.find(cleanAbsolutePath(name));
        return found != byPath_.end() ? &found->second : nullptr;
    }

private:
    std::map<FileIdentity, QByteArray> byFile_;
    std::map<QByteArray, QByteArray> byPath_;
};

QString quotedList(const std::vector<QByteArray>& names) {
    QStringList quoted;
    for (const QByteArray& name : names) quoted << QStringLiteral("“%1”").arg(shownName(name));
    return quoted.join(QStringLiteral("、"));
}

// Outputs are named for their inputs. Writing one over an input would lose
// that drawing, and two inputs of one name would write one file: such inputs
// are refused, every one of them, before anything is written.
std::vector<Job> plan(const BatchRequest& r) {
    const QByteArray extension = r.options.picture ? extensionOf(*r.options.picture).toLatin1() : QByteArray("map");
    const Inputs inputs(r.inputs);
    std::vector<Job> jobs;
    std::map<QByteArray, std::vector<QByteArray>> inputsByOutput;
    for (const QByteArray& input : r.inputs) {
        Job job{input, outputFor(input, r.outDir, extension), {}};
        inputsByOutput[cleanAbsolutePath(job.output)].push_back(input);
        if (const QByteArray* overwritten = inputs.overwrittenBy(job.output))
            job.refused = QStringLiteral("没有转换“%1”：输出文件“%2”就是输入文件“%3”，写出会覆盖它")
                              .arg(shownName(input), shownName(job.output), shownName(*overwritten));
        jobs.push_back(job);
    }
    for (Job& job : jobs) {
        std::vector<QByteArray> others = inputsByOutput[cleanAbsolutePath(job.output)];
        if (!job.refused.isEmpty() || others.size() < 2) continue;
        others.erase(std::find(others.begin(), others.end(), job.input));
        job.refused = QStringLiteral("没有转换“%1”：它和%2都要写成“%3”")
                          .arg(shownName(job.input), quotedList(others), shownName(job.output));
    }
    return jobs;
}

// What the workers tell the user, one line at a time: errors and notices on
// stderr, under a progress bar redrawn there when stderr is a terminal.
class Report {
public:
    explicit Report(std::size_t total) : total_(total), bar_(isatty(STDERR_FILENO) == 1) { draw(); }

    void done(const Job& job, const Converted& result) {
        std::lock_guard<std::mutex> lock(mutex_);
        const QString input = shownName(job.input);
        if (!result.notice.isEmpty()) line(input, result.notice);
        if (result.code != kOk) {
            line(input, result.error);
            ++failed_;
        }
        ++finished_;
        draw();
    }

    int finish() {
        if (bar_) std::fputs("\n", stderr);
        const QByteArray summary = QStringLiteral("共 %1 个文件：%2 个已转换，%3 个失败")
                                       .arg(total_)
                                       .arg(total_ - failed_)
                                       .arg(failed_)
                                       .toUtf8();
        std::printf("%s\n", summary.constData());
        return failed_ == 0 ? kOk : kBadInput;
    }

private:
    // Each line names the input, once.
    void line(const QString& input, const QString& text) {
        if (bar_) std::fputs("\r\033[K", stderr);
        const QString named = text.contains(input) ? text : input + QStringLiteral("：") + text;
        std::fprintf(stderr, "vemo-export：%s\n", named.toUtf8().constData());
    }

    void draw() {
        if (!bar_) return;
        constexpr std::size_t kWidth = 40;
        const std::size_t filled = total_ == 0 ? kWidth : finished_ * kWidth / total_;
        std::fprintf(stderr, "\r[%s%s] %zu/%zu", std::string(filled, '#').c_str(),
                     std::string(kWidth - filled, '.').c_str(), finished_, total_);
        std::fflush(stderr);
    }

    std::mutex mutex_;
    const std::size_t total_;
    const bool bar_;
    std::size_t finished_ = 0, failed_ = 0;
};

}  // namespace

int runBatch(const BatchRequest& request) {
    const std::vector<Job> jobs = plan(request);
    Report report(jobs.size());
    std::vector<const Job*> accepted;
    for (const Job& job : jobs) {
        if (job.refused.isEmpty()) accepted.push_back(&job);
        else report.done(job, Converted{kNoOutput, job.refused, QString()});
    }
    // A folder that cannot be made fails every file, for the one cause.
    QString noFolder;
    if (int error = accepted.empty() ? 0 : makeFolders(request.outDir); error != 0)
        noFolder = QStringLiteral("无法建立输出文件夹“%1”：%2")
                       .arg(shownName(request.outDir), QString::fromStdString(describeFileError(error)));
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next++) < accepted.size();) {
            const Job& job = *accepted[i];
            const Converted result = noFolder.isEmpty() ? convertDrawing(job.input, job.output, request.options)
                                                        : Converted{kNoOutput, noFolder, QString()};
            report.done(job, result);
        }
    };
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const std::size_t workers =
        std::min<std::size_t>(accepted.size(), std::size_t(request.jobs > 0 ? request.jobs : cores));
    std::vector<std::thread> threads;
    for (std::size_t w = 1; w < workers; ++w) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    return report.finish();
}
