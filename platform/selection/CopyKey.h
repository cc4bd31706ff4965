#pragma once

#include <X11/Xlib.h>

#include <optional>

namespace hb::selection {

// The key that makes a window read Ctrl+C in the keyboard layout in force. Toolkits match the shortcut
// by the letter the key types, so it is a key that types `c` in the active group; where the layout has
// none (Russian alone), a spare key is mapped to `c` for as long as this object lives, and then given
// its empty mapping back: also when the process is killed meanwhile, by a watcher of its own.
class CopyKey {
public:
    // None when the keyboard has neither such a key nor a spare one.
    static std::optional<CopyKey> find(Display* display);
    ~CopyKey();
    CopyKey(CopyKey&& other) noexcept;
    CopyKey(const CopyKey&) = delete;
    CopyKey& operator=(const CopyKey&) = delete;
    CopyKey& operator=(CopyKey&&) = delete;

    KeyCode code() const { return m_code; }

private:
    CopyKey(Display* display, KeyCode code, bool borrowed) : m_display(display), m_code(code), m_borrowed(borrowed) {}
    Display* m_display;
    KeyCode m_code;
    bool m_borrowed;
};

}  // namespace hb::selection
