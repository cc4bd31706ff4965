#include "platform/selection/SelectionTransfer.h"

#include <X11/Xatom.h>

#include <cstring>

namespace hb::selection {

std::size_t bytesPerItem(int format)
{
    switch (format) {
    case 16:
        return sizeof(short);
    case 32:
        return sizeof(long);
    default:
        return 1;
    }
}

namespace {

// Reads and deletes the whole property, in slices, giving up as soon as it passes the byte budget or the
// deadline: the owner may keep appending to it while it is read. None with no failure when it is not there.
std::optional<SelectionData> takeProperty(XDisplay& x, Atom property, const Deadline& end, std::size_t maximumSize,
                                          std::optional<TransferFailure>& failure)
{
    SelectionData data;
    long offset = 0;
    const auto stop = [&](TransferFailure why) -> std::optional<SelectionData> {
        XDeleteProperty(x.display(), x.window(), property);
        failure = why;
        return std::nullopt;
    };
    for (;;) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* value = nullptr;
        // Read in slices of 1 MiB (the length is in 32-bit units).
        if (XGetWindowProperty(x.display(), x.window(), property, offset, 256 * 1024, False, AnyPropertyType, &type,
                               &format, &items, &after, &value)
            != Success) {
            return stop(TransferFailure::refused);
        }
        if (type == None) {
            if (value)
                XFree(value);
            return offset == 0 ? std::nullopt : std::optional(data);
        }
        const std::size_t size = items * bytesPerItem(format);
        if (data.bytes.size() + size + after > maximumSize) {
            XFree(value);
            return stop(TransferFailure::tooLarge);
        }
        if (offset == 0)
            data.bytes.reserve(size + after);
        data.type = type;
        data.format = format;
        data.bytes.append(reinterpret_cast<const char*>(value), size);
        XFree(value);
        offset += static_cast<long>(items * static_cast<unsigned long>(format) / 32);
        if (after == 0)
            break;
        if (end.passed())
            return stop(TransferFailure::timedOut);
    }
    XDeleteProperty(x.display(), x.window(), property);
    return data;
}

bool isNewValue(const XEvent& e, Window window, Atom property)
{
    return e.type == PropertyNotify && e.xproperty.window == window && e.xproperty.atom == property
           && e.xproperty.state == PropertyNewValue;
}

}  // namespace

std::optional<SelectionData> convertSelection(XDisplay& x, Atom selection, Atom target, Time time,
                                              const TransferLimits& limits, TransferFailure* failure)
{
    const auto fail = [&](TransferFailure why) -> std::optional<SelectionData> {
        if (failure)
            *failure = why;
        return std::nullopt;
    };
    // The owner may take its time as long as it keeps answering, never beyond the end.
    Deadline quiet(limits.silence);
    const auto nextStep = [&] { return Deadline::earlier(limits.end, quiet); };
    const Atom property = x.atom("HARBRILL_SELECTION");
    const Atom incr = x.atom("INCR");
    XDeleteProperty(x.display(), x.window(), property);
    XConvertSelection(x.display(), selection, target, property, x.window(), time);
    const auto notify = x.waitFor(
        [&](const XEvent& e) {
            return e.type == SelectionNotify && e.xselection.requestor == x.window()
                   && e.xselection.selection == selection && e.xselection.target == target;
        },
        nextStep());
    if (!notify)
        return fail(TransferFailure::timedOut);
    if (notify->xselection.property == None)
        return fail(TransferFailure::refused);

    // Our window's property events up to now belong to the first answer, not the pieces to come.
    std::optional<TransferFailure> why;
    std::optional<SelectionData> first = takeProperty(x, property, limits.end, limits.maximumSize, why);
    if (!first)
        return fail(why.value_or(TransferFailure::refused));
    if (first->type != incr)
        return first;
    // The owner names the size to come (at least): more than the budget is refused before it is sent.
    if (first->bytes.size() >= sizeof(long)
        && static_cast<unsigned long>(*reinterpret_cast<const long*>(first->bytes.data())) > limits.maximumSize)
        return fail(TransferFailure::tooLarge);

    // In pieces: deleting the property asks for the next one; an empty piece ends the transfer.
    SelectionData whole;
    bool typed = false;
    for (;;) {
        // Checked here too: an owner sending faster than it is read always has news waiting, and a
        // wait finds that before it looks at the time.
        if (limits.end.passed())
            return fail(TransferFailure::timedOut);
        quiet = Deadline(limits.silence);
        if (!x.waitFor([&](const XEvent& e) { return isNewValue(e, x.window(), property); }, nextStep()))
            return fail(TransferFailure::timedOut);
        std::optional<SelectionData> piece = takeProperty(x, property, limits.end,
                                                          limits.maximumSize - whole.bytes.size(), why);
        if (why)
            return fail(*why);
        if (!piece)
            continue;  // a deletion raced the notice; the owner writes again
        if (!typed) {
            whole.type = piece->type;
            whole.format = piece->format;
            typed = true;
        }
        if (piece->bytes.empty())
            return whole;
        whole.bytes += piece->bytes;
    }
}

}  // namespace hb::selection
