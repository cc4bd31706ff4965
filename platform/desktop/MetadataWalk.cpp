/*
 * Walks a folder tree on several threads and collects the items a predicate accepts. gather checks
 * the root, then Walk hands folders from a shared stack to its workers. Each worker lists a
 * folder, runs the predicate on an Entry built from the listing record and its statx data, and
 * pushes subfolders on the same device back onto the stack. Each worker fills its own result
 * vector and sorts it when an order is given; merged then combines the sorted parts with a heap.
 * Entry works out attributes only when the predicate asks for them, so a content type is looked up
 * only for items that reach such a clause.
 */
#include "platform/desktop/MetadataWalk.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace hb {

namespace {

MetadataDate dateOf(const struct statx_timestamp& stamp)
{
    // Seconds and nanoseconds are added before the conversion: tv_sec 10 and tv_nsec 500 give
    // 10,000,000,500 ns since the epoch, which is then cast to the clock's own tick.
    return MetadataDate(std::chrono::duration_cast<MetadataDate::duration>(std::chrono::seconds(stamp.tv_sec)
                                                                           + std::chrono::nanoseconds(stamp.tv_nsec)));
}

MetadataDate dateAdded(const struct statx& info)
{
    // The birth time is used only when statx reported it in the mask; otherwise the status-change
    // time stands in.
    return (info.stx_mask & STATX_BTIME) ? dateOf(info.stx_btime) : dateOf(info.stx_ctime);
}

// The name as the program's paths hold it, or none when it would not come back as the same bytes.
std::optional<QString> decodedName(const char* raw, std::size_t length)
{
    const QByteArray bytes = QByteArray::fromRawData(raw, static_cast<qsizetype>(length));
    // A pure ASCII name reads the same in any file name encoding, so it skips the decode and the
    // round-trip check.
    const bool ascii = std::all_of(raw, raw + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return QString::fromLatin1(bytes);
    QString name = QFile::decodeName(bytes);
    // A name that does not encode back to the same bytes would lead to some other file, so it is
    // left out.
    if (QFile::encodeName(name) != bytes)
        return std::nullopt;
    return name;
}

// One listed item, its attributes worked out as the predicate reaches them.
class Entry : public MetadataAttributeSource {
public:
    // The entry keeps references to the listing's name, folder and statx record, plus the raw name
    // pointer, so it must not outlive the current readdir record.
    Entry(int dirfd, const char* rawName, const QString& name, const QString& folder, const struct statx& info)
        : m_dirfd(dirfd), m_rawName(rawName), m_name(name), m_folder(folder), m_info(info)
    {
    }

    bool isFolder() const { return S_ISDIR(m_info.stx_mode); }
    // Built in one piece: joined a part at a time, every part would allocate anew.
    QString path() const
    {
        // A folder that already ends in a slash, such as the root, gets no second one: "/" and "a"
        // make "/a", while "/home" and "a" make "/home/a".
        const bool joined = m_folder.endsWith(u'/');
        QString path;
        path.reserve(m_folder.size() + (joined ? 0 : 1) + m_name.size());
        path.append(m_folder);
        if (!joined)
            path.append(u'/');
        path.append(m_name);
        return path;
    }

    const MetadataContentType& type() const
    {
        // The type is looked up at most once per entry and then cached, because both the predicate
        // and item() may ask for it.
        if (!m_type) {
            m_type = isFolder() ? &MetadataContentTypes::folder()
                                : &MetadataContentTypes::forFile(m_dirfd, m_rawName, m_name, S_ISREG(m_info.stx_mode));
        }
        return *m_type;
    }

    MetadataItem item() const { return MetadataItem(path(), dateAdded(m_info), &type()); }

    MetadataValue valueForAttribute(MetadataAttribute attribute) const override
    {
        switch (attribute) {
        case MetadataAttribute::dateAdded:
            return dateAdded(m_info);
        case MetadataAttribute::path:
            return path();
        case MetadataAttribute::invisible:
            // list skips names that start with a dot, so entries made there always answer false.
            return m_name.startsWith(u'.');
        case MetadataAttribute::contentTypeTree:
            return type().contentTypeTree;
        case MetadataAttribute::contentType:
            return type().contentType;
        case MetadataAttribute::kind:
            return type().kind;
        case MetadataAttribute::supportFileType:
        // These attributes have no value here and come back as monostate, the absent value.
        case MetadataAttribute::unknown:
            break;
        }
        return {};
    }

    const QStringList* lendList(MetadataAttribute attribute) const override
    {
        // Only the content type tree is lent, straight from the shared type; every other attribute
        // is read through valueForAttribute.
        return attribute == MetadataAttribute::contentTypeTree ? &type().contentTypeTree : nullptr;
    }

private:
    int m_dirfd;
    const char* m_rawName;
    const QString& m_name;
    const QString& m_folder;
    const struct statx& m_info;
    mutable const MetadataContentType* m_type = nullptr;
};

class Walk {
public:
    Walk(const MetadataPredicate& predicate, const std::atomic<bool>& cancelled, dev_t device)
        : m_predicate(predicate), m_cancelled(cancelled), m_device(device)
    {
    }

    void push(QString folder)
    {
        std::lock_guard lock(m_mutex);
        m_folders.push_back(std::move(folder));
    }

    // Takes folders until none is left and no other worker can add more.
    void work(std::vector<MetadataItem>& found)
    {
        std::vector<QString> subfolders;
        for (;;) {
            QString folder;
            {
                std::unique_lock lock(m_mutex);
                // An empty stack alone does not end the work, because a busy worker may still push
                // subfolders. The worker therefore waits until the stack refills, every worker is
                // idle, or the walk is cancelled.
                m_changed.wait(lock, [&] { return !m_folders.empty() || m_busy == 0 || m_cancelled; });
                if (m_folders.empty() || m_cancelled) {
                    // Wakes the other workers so they see the same end condition and leave too.
                    m_changed.notify_all();
                    return;
                }
                // Folders are taken from the back, so the walk goes deepest-first and the stack
                // stays small.
                folder = std::move(m_folders.back());
                m_folders.pop_back();
                // The worker counts as busy before the lock is released, so the others keep
                // waiting for this folder's subfolders.
                ++m_busy;
            }
            list(folder, found, subfolders);
            {
                std::lock_guard lock(m_mutex);
                for (QString& subfolder : subfolders)
                    m_folders.push_back(std::move(subfolder));
                --m_busy;
            }
            subfolders.clear();
            // Called outside the lock; it wakes workers waiting either for new folders or for the
            // busy count to reach zero.
            m_changed.notify_all();
        }
    }

private:
    void list(const QString& folder, std::vector<MetadataItem>& found, std::vector<QString>& subfolders)
    {
        // O_NOFOLLOW and O_DIRECTORY refuse a link or a non-folder found in the folder's place. A
        // folder that cannot be opened is passed over.
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return;
        DIR* dir = ::fdopendir(fd);
        // On success the stream owns fd and closedir closes it; fd is closed by hand only when
        // fdopendir fails.
        if (!dir) {
            ::close(fd);
            return;
        }
        while (const dirent* record = ::readdir(dir)) {
            if (m_cancelled.load(std::memory_order_relaxed))
                break;
            // This skips ".", ".." and every hidden item. Hidden folders are never pushed, so
            // their contents are skipped too.
            if (record->d_name[0] == '.')
                continue;
            const std::optional<QString> name = decodedName(record->d_name, std::strlen(record->d_name));
            if (!name)
                continue;
            struct statx info {};
            // The attributes are read relative to the open folder without following links, from
            // cached attributes where the file system allows.
            if (::statx(fd, record->d_name, AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC,
                        STATX_TYPE | STATX_MODE | STATX_CTIME | STATX_BTIME, &info)
                != 0)
                continue;
            // Pipes, sockets and devices are not documents.
            if (!S_ISREG(info.stx_mode) && !S_ISDIR(info.stx_mode) && !S_ISLNK(info.stx_mode))
                continue;
            const Entry entry(fd, record->d_name, *name, folder, info);
            // The predicate reads the entry lazily, and the item with its path and type is built
            // only when the entry is accepted.
            if (m_predicate.evaluateWithObject(entry))
                found.push_back(entry.item());
            // Folders on another device are listed as items but not entered. A link never counts
            // as a folder here, because statx did not follow it.
            if (entry.isFolder() && makedev(info.stx_dev_major, info.stx_dev_minor) == m_device)
                subfolders.push_back(entry.path());
        }
        ::closedir(dir);
    }

    const MetadataPredicate& m_predicate;
    const std::atomic<bool>& m_cancelled;
    const dev_t m_device;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<QString> m_folders;
    int m_busy = 0;
};

// Sorted parts merged into one list, each item moved once.
std::vector<MetadataItem> merged(std::vector<std::vector<MetadataItem>>& parts, const MetadataWalk::Order& order)
{
    // The items are counted first so the output allocates only once.
    std::size_t total = 0;
    for (const std::vector<MetadataItem>& part : parts)
        total += part.size();
    struct Cursor {
        std::vector<MetadataItem>* part;
        std::size_t next;
    };
    std::vector<Cursor> heads;
    for (std::vector<MetadataItem>& part : parts) {
        if (!part.empty())
            heads.push_back({&part, 0});
    }
    // A heap whose top is the head that goes first.
    const auto after = [&](const Cursor& a, const Cursor& b) { return order((*b.part)[b.next], (*a.part)[a.next]); };
    // The standard heap keeps its greatest element on top, so the comparison is reversed. With
    // parts [1, 4] and [2, 3], the heads 1 and 2 put 1 on top, and then 2, 3 and 4 follow.
    std::make_heap(heads.begin(), heads.end(), after);
    std::vector<MetadataItem> items;
    items.reserve(total);
    while (!heads.empty()) {
        std::pop_heap(heads.begin(), heads.end(), after);
        Cursor& head = heads.back();
        // The item is moved, not copied, and the cursor advances. An exhausted part leaves the
        // heap; otherwise its new head is sifted back in.
        items.push_back(std::move((*head.part)[head.next++]));
        if (head.next == head.part->size())
            heads.pop_back();
        else
            std::push_heap(heads.begin(), heads.end(), after);
    }
    return items;
}

}  // namespace

namespace MetadataWalk {

std::vector<MetadataItem> gather(const QString& root, const MetadataPredicate& predicate,
                                 const std::atomic<bool>& cancelled, int threads, const Order& order)
{
    struct statx info {};
    // A missing root, or one that is not a folder, gives no items.
    if (::statx(AT_FDCWD, QFile::encodeName(root).constData(), AT_STATX_DONT_SYNC, STATX_TYPE, &info) != 0
        || !S_ISDIR(info.stx_mode))
        return {};
    // A zero from hardware_concurrency becomes one thread, and a machine with more than eight
    // cores still gets eight.
    if (threads <= 0)
        threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));

    // The root's device bounds the walk to the root's file system.
    Walk walk(predicate, cancelled, makedev(info.stx_dev_major, info.stx_dev_minor));
    walk.push(root);
    std::vector<std::vector<MetadataItem>> found(static_cast<std::size_t>(threads));
    // Each thread sorts its own part, so that only the merge is left to one thread.
    const auto work = [&](std::vector<MetadataItem>& part) {
        walk.work(part);
        if (order)
            std::sort(part.begin(), part.end(), order);
    };
    std::vector<std::thread> workers;
    // Worker i fills found[i]. The calling thread takes part 0 itself, so only threads - 1 threads
    // are started.
    for (int i = 1; i < threads; ++i)
        workers.emplace_back([&work, &found, i] { work(found[static_cast<std::size_t>(i)]); });
    work(found[0]);
    for (std::thread& worker : workers)
        worker.join();

    if (order)
        return merged(found, order);
    // Without an order the parts are concatenated in thread order, and which items each thread
    // found can differ from run to run.
    std::vector<MetadataItem> items = std::move(found[0]);
    for (std::size_t i = 1; i < found.size(); ++i)
        std::move(found[i].begin(), found[i].end(), std::back_inserter(items));
    return items;
}

}  // namespace MetadataWalk

}  // namespace hb
