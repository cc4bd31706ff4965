// Recent-files search over a fake home of 200,000 items, side by side with fd and find asked the same
// question over the same folder (the same types: files, folders and links but no logs; hidden items and
// everything inside hidden folders left out; not crossing into other file systems; the same time
// window), in alternating rounds, every answer checked against the others; the longest stall of the
// main thread while a search runs and its results reach the browser's table, and the memory the search
// holds per result beyond the result list.
// Usage: bench_recent_query [FOLDER, default /tmp/harbrill-bench-home] [ROUNDS, default 7]
// The fake home is built in FOLDER (eight top folders, two of them hidden; twelve kinds of file) and
// kept while it is younger than six days, so that everything in it was added within the last week.
#include "BenchRounds.h"
#include "app/identity/HarbrillIdentity.h"
#include "mainwindow/recent/MetadataQueryUtils.h"
#include "mainwindow/recent/RecentViewController.h"
#include "platform/base/Locations.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProgressBar>
#include <QSet>
#include <QTimer>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int totalItems = 200000;

void buildHome(const QString& root)
{
    const QFileInfo marker(root + "/.complete");
    if (marker.exists() && marker.birthTime().isValid()
        && marker.birthTime().secsTo(QDateTime::currentDateTime()) < 6 * 24 * 3600)
        return;
    QDir(root).removeRecursively();
    const QStringList tops = {"Documents", "Downloads", "Pictures", "Music", "Videos", "Projects", ".cache", ".local"};
    const QStringList extensions = {"pdf", "txt",    "png", "jpg", "mp3",  "mp4",
                                    "zip", "tar.gz", "log", "md",  "docx", "csv"};
    int items = 0;
    int folder = 0;
    while (items < totalItems) {
        const QString dir
            = QStringLiteral("%1/%2/set%3/part%4").arg(root, tops[folder % tops.size()]).arg(folder / 40).arg(folder);
        QDir().mkpath(dir);
        items += 1;
        for (int i = 0; i < 99 && items < totalItems; ++i, ++items) {
            const QByteArray path = QFile::encodeName(
                QStringLiteral("%1/file%2.%3").arg(dir).arg(i).arg(extensions[(folder + i) % extensions.size()]));
            const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::close(fd);
        }
        ++folder;
    }
    QFile complete(root + "/.complete");
    complete.open(QIODevice::WriteOnly);
}

// The paths a tool prints, one a line, as a set; the tool runs without a shell.
QSet<QString> answerOf(const std::vector<std::string>& command)
{
    QProcess tool;
    QStringList arguments;
    for (std::size_t i = 1; i < command.size(); ++i)
        arguments << QString::fromStdString(command[i]);
    tool.start(QString::fromStdString(command.front()), arguments);
    tool.waitForFinished(-1);
    bench::check(tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0, "%s failed",
                 command.front().c_str());
    QSet<QString> paths;
    for (const QByteArray& line : tool.readAllStandardOutput().split('\n')) {
        QString path = QFile::decodeName(line);
        while (path.size() > 1 && path.endsWith(u'/'))
            path.chop(1);
        if (!path.isEmpty())
            paths.insert(path);
    }
    return paths;
}

void checkSameAnswer(const char* side, const QSet<QString>& answer, const QSet<QString>& ours)
{
    if (answer == ours)
        return;
    const QSet<QString> onlyTheirs = answer - ours, onlyOurs = ours - answer;
    bench::fail("%s answers %lld paths, harbrill %lld; only %s: %s; only harbrill: %s", side,
                static_cast<long long>(answer.size()), static_cast<long long>(ours.size()), side,
                onlyTheirs.isEmpty() ? "-" : qPrintable(*onlyTheirs.begin()),
                onlyOurs.isEmpty() ? "-" : qPrintable(*onlyOurs.begin()));
}

class Sink : public recentViewProtocol {
public:
    std::vector<hb::MetadataItem> items;
    bool done = false;
    void updateRecentFiles(std::vector<hb::MetadataItem> results) override
    {
        items = std::move(results);
        done = true;
    }
};

struct SearchFigures {
    std::size_t results = 0;
    double heldBytesPerResult = 0;
    double longestStallMs = 0;
    std::vector<hb::MetadataItem> items;
};

// One search through the browser's search utility, the main loop running and ticking every millisecond.
SearchFigures search(const QString& group, hb::MetadataDate from, hb::MetadataDate to)
{
    SearchFigures figures;
    Sink sink;
    const std::size_t heapBefore = mallinfo2().uordblks;
    QElapsedTimer stall;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        figures.longestStallMs = std::max(figures.longestStallMs, stall.nsecsElapsed() / 1e6);
        stall.restart();
    });
    stall.start();
    ticker.start();
    {
        MetadataQueryUtils utils;
        utils.delegate = &sink;
        utils.startQuery(group, from, to);
        while (!sink.done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ticker.stop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    figures.results = sink.items.size();
    std::size_t listBytes = sink.items.capacity() * sizeof(hb::MetadataItem);
    for (const hb::MetadataItem& item : sink.items)
        listBytes += sizeof(char16_t) * (item.path()->capacity() + 1) + 16;
    const double held = double(mallinfo2().uordblks) - double(heapBefore) - double(listBytes);
    figures.heldBytesPerResult = figures.results ? held / double(figures.results) : 0;
    figures.items = std::move(sink.items);
    return figures;
}

// Longest stall while the browser fills its table with `rows` results, in milliseconds, and the time.
std::pair<double, double> fillTable(const QString& root, const QString& group, hb::MetadataDate from,
                                    hb::MetadataDate to)
{
    hb::Locations::setUserDatabaseHome(root);
    RecentViewController browser;
    browser.resize(420, 600);
    QElapsedTimer stall;
    double longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, stall.nsecsElapsed() / 1e6);
        stall.restart();
    });
    // Opened first, as a person opens it, and settled: what is measured is a search and its delivery.
    browser.loadViewIfNeeded();
    while (!browser.filesLoadingIndicator->isHidden())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QElapsedTimer timer;
    timer.start();
    stall.start();
    ticker.start();
    browser.typeSelected = group;
    browser.timeStart = from;
    browser.timeEnd = to;
    browser.querySearch();
    while (!browser.filesLoadingIndicator->isHidden())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    return {longest, timer.nsecsElapsed() / 1e6};
}

}  // namespace

int main(int argc, char** argv)
{
    hb::setProgramIdentity(harbrillIdentity());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/harbrill-bench-home");
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    std::printf("building the fake home in %s ...\n", qPrintable(root));
    buildHome(root);
    hb::Locations::setUserDatabaseHome(root);

    const auto now = std::chrono::system_clock::now();
    const std::string fd = QFile::exists("/usr/bin/fdfind") ? "fdfind" : "fd";
    const std::string home = root.toStdString();
    // fd and find leave hidden items out of their own accord; both list only what they were asked for.
    const std::vector<std::string> fdSameTypes = {
        fd, "--no-ignore", "--one-file-system", "--type", "f", "--type", "d", "--type", "l"};
    const auto withFd = [&](std::vector<std::string> rest) {
        std::vector<std::string> command = fdSameTypes;
        command.insert(command.end(), rest.begin(), rest.end());
        return command;
    };
    const struct {
        const char* label;
        const char* group;
        hb::MetadataDate from;
        std::vector<std::string> fd;
        std::vector<std::string> find;
        double fdLimit;
        double findLimit;
    } cases[] = {
        {"All Type, last week",
         "All Type",
         now - 24h * 7,
         withFd({"--changed-within", "1week", "--exclude", "*.log", ".", home}),
         {"find", home,    "-xdev", "-mindepth", "1",        "-name",      ".*",    "-prune", "-o",
          "(",    "-type", "f",     "-o",        "-type",    "d",          "-o",    "-type",  "l",
          ")",    "!",     "-name", "*.log",     "-newermt", "1 week ago", "-print"},
         0.8,
         0.5},
        {"PDF, last month",
         "PDF",
         now - 24h * 30,
         withFd({"--extension", "pdf", "--changed-within", "30days", ".", home}),
         {},
         1.2,
         0},
    };
    bench::runTool(withFd({".", home}));  // warm the caches for everyone
    bool met = true;
    for (const auto& test : cases) {
        // fd's answer, untimed, is the one every side's answer in every round is checked against.
        const QSet<QString> expected = answerOf(test.fd);
        bench::check(!expected.isEmpty(), "fd finds nothing in %s", home.c_str());
        SearchFigures last;
        std::vector<bench::Side> sides;
        sides.push_back(
            {"harbrill",
             {},
             [&] { return bench::measure([&] { last = search(QString::fromUtf8(test.group), test.from, now + 1h); }); },
             [&] {
                 QSet<QString> ours;
                 for (const hb::MetadataItem& item : last.items)
                     ours.insert(*item.path());
                 checkSameAnswer("fd", expected, ours);
                 last.items = {};
             }});
        // The tools' timed runs print to /dev/null; the same command runs again, untimed, to be checked.
        sides.push_back({"fd",
                         {},
                         [&] { return bench::runTool(test.fd); },
                         [&] { checkSameAnswer("fd", answerOf(test.fd), expected); }});
        if (!test.find.empty()) {
            sides.push_back({"find -newermt",
                             {},
                             [&] { return bench::runTool(test.find); },
                             [&] { checkSameAnswer("find", answerOf(test.find), expected); }});
        }
        const std::vector<bench::SideResult> results = bench::compareAll(
            std::string(test.label) + ": " + std::to_string(expected.size()) + " results", sides, rounds);
        const double fdRatio = results[0].wall.median / results[1].wall.median;
        std::printf("  harbrill / fd %.2f x (target %.1f x)\n", fdRatio, test.fdLimit);
        met = met && fdRatio <= test.fdLimit;
        if (!test.find.empty()) {
            const double findRatio = results[0].wall.median / results[2].wall.median;
            std::printf("  harbrill / find %.2f x (target %.1f x)\n", findRatio, test.findLimit);
            met = met && findRatio <= test.findLimit;
        }
        std::printf("  longest main-thread stall during the search %.1f ms (target 16)\n", last.longestStallMs);
        std::printf("  held beyond the result list: %.0f bytes per result (target 200)\n", last.heldBytesPerResult);
        met = met && last.longestStallMs <= 16 && last.heldBytesPerResult <= 200;
    }
    for (const auto& [group, from] :
         {std::pair{QStringLiteral("PDF"), now - 24h * 30}, std::pair{QStringLiteral("All Type"), now - 24h * 7}}) {
        const auto [stall, total] = fillTable(root, group, from, now + 1h);
        std::printf(
            "\nbrowser: \"%s\" search and table filled in %.0f ms, longest main-thread stall %.1f ms (target 16)\n",
            qPrintable(group), total, stall);
        met = met && stall <= 16;
    }
    std::printf("\n%s\n", met ? "all targets met" : "some targets missed");
    return 0;
}
