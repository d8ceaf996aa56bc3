#include "Batch.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <QDir>
#include <QFileInfo>

namespace {

struct Job {
    QString input;
    QString output;
    QString refused;  // why it is not converted at all, when it is not
};

// Outputs are named for their inputs; two inputs of one name would write one
// file, so the later ones are refused.
std::vector<Job> plan(const BatchRequest& r) {
    const QString extension = r.options.picture ? extensionOf(*r.options.picture) : QStringLiteral("map");
    std::vector<Job> jobs;
    std::set<QString> taken;
    for (const QString& input : r.inputs) {
        Job job{input, QDir(r.outDir).filePath(QFileInfo(input).completeBaseName() + QLatin1Char('.') + extension), {}};
        if (!taken.insert(QFileInfo(job.output).absoluteFilePath()).second)
            job.refused = QStringLiteral("输出文件“%1”与前面的文件重名，没有转换").arg(job.output);
        jobs.push_back(job);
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
        if (!result.notice.isEmpty()) line(job.input, result.notice);
        if (result.code != kOk) {
            line(job.input, result.error);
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
    // A folder that cannot be made fails every file as it is written.
    QDir().mkpath(request.outDir);
    Report report(jobs.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next++) < jobs.size();) {
            const Job& job = jobs[i];
            const Converted result = job.refused.isEmpty()
                                         ? convertDrawing(job.input, job.output, request.options)
                                         : Converted{kNoOutput, job.refused, QString()};
            report.done(job, result);
        }
    };
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const std::size_t workers = std::min<std::size_t>(jobs.size(), std::size_t(request.jobs > 0 ? request.jobs : cores));
    std::vector<std::thread> threads;
    for (std::size_t w = 1; w < workers; ++w) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    return report.finish();
}
