#pragma once
// Running programs from the tests: vemo-export and the tools that read its files.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include <gtest/gtest.h>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

struct ToolRun {
    int code = -1;
    QString out, err;
};

// Runs program with args in folder; a program that cannot start gives code -1.
inline ToolRun runTool(const QString& program, const QStringList& args, const QString& folder) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(program, args);
    if (!p.waitForStarted()) return ToolRun{-1, QString(), p.errorString()};
    EXPECT_TRUE(p.waitForFinished(120000)) << program.toStdString();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

inline ToolRun runExporter(const QStringList& args, const QString& folder) {
    return runTool(QStringLiteral(VEMO_EXPORT_PROGRAM), args, folder);
}

inline void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An environment whose home, XDG folders and temporary folder all lie in
// root, with no runtime folder set: what a bare session or a sandbox gives.
inline QProcessEnvironment privateEnvironment(const QString& root) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    const QStringList folders = {"HOME",          "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                 "XDG_DATA_HOME", "XDG_STATE_HOME",  "TMPDIR"};
    for (const QString& name : folders) {
        const QString folder = QDir(root).filePath(name.toLower());
        QDir().mkpath(folder);
        env.insert(name, folder);
    }
    return env;
}

// Runs the exporter in folder with arguments as raw bytes, which QProcess
// would spell in UTF-8, under env. The streams go through files, read when
// it has ended; a program that cannot start gives code -1.
inline ToolRun runExporterBytes(const std::vector<QByteArray>& args, const QString& folder,
                                const QProcessEnvironment& env) {
    QTemporaryDir streams;
    const QByteArray out = QFile::encodeName(streams.filePath("out")), err = QFile::encodeName(streams.filePath("err"));
    const QByteArray where = QFile::encodeName(folder), program = VEMO_EXPORT_PROGRAM;
    std::vector<QByteArray> settings;
    for (const QString& entry : env.toStringList()) settings.push_back(entry.toLocal8Bit());
    std::vector<char*> argv{const_cast<char*>(program.constData())}, envp;
    for (const QByteArray& a : args) argv.push_back(const_cast<char*>(a.constData()));
    for (const QByteArray& e : settings) envp.push_back(const_cast<char*>(e.constData()));
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    // Only calls a child of a threaded process may make between fork and exec.
    const pid_t child = fork();
    if (child == 0) {
        const int outFd = open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errFd = open(err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (outFd < 0 || errFd < 0 || chdir(where.constData()) != 0) _exit(127);
        dup2(outFd, STDOUT_FILENO);
        dup2(errFd, STDERR_FILENO);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return ToolRun{-1, QString(), QStringLiteral("fork")};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, QString::fromUtf8(readFile(streams.filePath("out"))),
            QString::fromUtf8(readFile(streams.filePath("err")))};
}
