#pragma once

#include <QFile>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <unistd.h>

// Holds a process at a chosen step of a walk through folders, as a kill or a quit would find it: the
// openings of the watched folders (by any process) are let through until `passing` have been, and the
// next one is held until release(). Root only (fanotify permission events); isWatching() tells.
class FolderOpenGate {
public:
    FolderOpenGate(const QStringList& folders, int passing) : m_passing(passing)
    {
        m_fanotify = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
        m_wake = ::eventfd(0, EFD_CLOEXEC);
        for (const QString& folder : folders) {
            if (m_fanotify >= 0
                && ::fanotify_mark(m_fanotify, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_ONDIR, AT_FDCWD,
                                   QFile::encodeName(folder).constData())
                       != 0) {
                ::close(m_fanotify);
                m_fanotify = -1;
            }
        }
        if (m_fanotify >= 0 && m_wake >= 0)
            m_thread = std::thread([this] { answer(); });
    }
    ~FolderOpenGate()
    {
        release();
        if (m_thread.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
            m_thread.join();
        }
        if (m_fanotify >= 0)
            ::close(m_fanotify);  // whatever is still pending is let through
        if (m_wake >= 0)
            ::close(m_wake);
    }
    FolderOpenGate(const FolderOpenGate&) = delete;
    FolderOpenGate& operator=(const FolderOpenGate&) = delete;

    bool isWatching() const { return m_thread.joinable(); }
    bool waitUntilHolding(int timeoutMs = 20000)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_held >= 0; });
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    void allow(int fd)
    {
        const fanotify_response response{fd, FAN_ALLOW};
        [[maybe_unused]] const ssize_t written = ::write(m_fanotify, &response, sizeof response);
        ::close(fd);
    }
    void answer()
    {
        for (;;) {
            pollfd fds[2] = {{m_fanotify, POLLIN, 0}, {m_wake, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN))
                return;
            alignas(fanotify_event_metadata) char buffer[4096];
            const ssize_t length = ::read(m_fanotify, buffer, sizeof buffer);
            auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
            for (ssize_t left = length; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
                if (event->fd < 0)
                    continue;
                if (m_passing-- > 0) {
                    allow(event->fd);
                    continue;
                }
                std::unique_lock lock(m_mutex);
                m_held = event->fd;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return m_released; });
                allow(std::exchange(m_held, -2));
            }
        }
    }

    int m_passing;
    int m_fanotify = -1;
    int m_wake = -1;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_held = -1;  // the opening held, then -2 once it went through
    bool m_released = false;
    std::thread m_thread;
};
