#include "platform/selection/ClipboardSnapshot.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace hb::selection {

namespace {
// Targets that are requests or answers about the transfer itself, not data to keep.
constexpr std::array kProtocolTargets{"TARGETS", "TIMESTAMP",        "MULTIPLE",        "SAVE_TARGETS",
                                      "DELETE",  "INSERT_SELECTION", "INSERT_PROPERTY", "INCR"};

// How long an honest owner may be silent: long enough to encode a photo in a format of its own.
constexpr std::chrono::milliseconds kOwnerSilence{1000};

bool isProtocolTarget(const char* name)
{
    return std::any_of(kProtocolTargets.begin(), kProtocolTargets.end(),
                       [&](const char* p) { return std::strcmp(p, name) == 0; });
}

// The file list a GNOME file manager pastes from: asking a file manager for it on a cut counts as the
// paste in some (PCManFM gives up the clipboard, the cut done), so where the owner also tells the list
// and whether it is a cut on their own, it is rebuilt from those instead of asked for.
constexpr const char* kCopiedFiles = "x-special/gnome-copied-files";
constexpr const char* kURIList = "text/uri-list";
constexpr const char* kCutMark = "application/x-kde-cutselection";

const SelectionData* find(const std::vector<ClipboardSnapshot::Target>& targets, const char* name)
{
    const auto it = std::find_if(targets.begin(), targets.end(), [&](const auto& t) { return t.name == name; });
    return it == targets.end() ? nullptr : &it->data;
}

// "cut" or "copy", then one URI a line.
std::optional<SelectionData> copiedFilesFrom(XDisplay& x, const std::vector<ClipboardSnapshot::Target>& targets)
{
    const SelectionData* uris = find(targets, kURIList);
    const SelectionData* cut = find(targets, kCutMark);
    if (!uris || !cut || uris->format != 8)
        return std::nullopt;
    SelectionData copied{x.atom(kCopiedFiles), 8, cut->bytes.starts_with('1') ? "cut" : "copy"};
    std::size_t start = 0;
    while (start < uris->bytes.size()) {
        std::size_t end = uris->bytes.find('\n', start);
        if (end == std::string::npos)
            end = uris->bytes.size();
        std::string_view line(uris->bytes.data() + start, end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (!line.empty() && !line.starts_with('#'))
            copied.bytes.append("\n").append(line);
        start = end + 1;
    }
    return copied;
}
}  // namespace

std::optional<ClipboardSnapshot> ClipboardSnapshot::take(XDisplay& x, Time time, const Deadline& deadline,
                                                         std::size_t maximumSize)
{
    const Atom clipboard = x.atom("CLIPBOARD");
    ClipboardSnapshot snapshot;
    if (XGetSelectionOwner(x.display(), clipboard) == None)
        return snapshot;
    snapshot.hadOwner = true;

    const auto targets = convertSelection(x, clipboard, x.atom("TARGETS"), time, {deadline, kOwnerSilence, 1u << 20});
    if (!targets || targets->format != 32)
        return std::nullopt;
    const auto* atoms = reinterpret_cast<const long*>(targets->bytes.data());
    const std::size_t count = targets->bytes.size() / sizeof(long);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        char* name = XGetAtomName(x.display(), static_cast<Atom>(atoms[i]));
        names.emplace_back(name ? name : "");
        if (name)
            XFree(name);
    }
    const auto offered = [&](const char* target) {
        return std::find(names.begin(), names.end(), target) != names.end();
    };
    const bool rebuildCopiedFiles = offered(kCopiedFiles) && offered(kURIList) && offered(kCutMark);

    std::size_t total = 0;
    // False when the owner failed in a way that leaves the clipboard unsaveable.
    const auto save = [&](Atom target, const std::string& name) {
        TransferFailure failure{};
        auto data = convertSelection(x, clipboard, target, time, {deadline, kOwnerSilence, maximumSize - total},
                                     &failure);
        if (!data)  // a target the owner offers but will not give is lost either way
            return failure == TransferFailure::refused;
        total += data->bytes.size();
        snapshot.targets.push_back({name, std::move(*data)});
        return true;
    };
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& name = names[i];
        if (name.empty() || isProtocolTarget(name.c_str()) || (rebuildCopiedFiles && name == kCopiedFiles)
            || find(snapshot.targets, name.c_str()))
            continue;
        // A partial copy is not made.
        if (!save(static_cast<Atom>(atoms[i]), name))
            return std::nullopt;
    }
    if (rebuildCopiedFiles) {
        if (auto copied = copiedFilesFrom(x, snapshot.targets))
            snapshot.targets.push_back({kCopiedFiles, std::move(*copied)});
        else if (!save(x.atom(kCopiedFiles), kCopiedFiles))
            return std::nullopt;
    }
    return snapshot;
}

}  // namespace hb::selection
