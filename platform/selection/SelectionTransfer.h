#pragma once

#include "platform/selection/Deadline.h"
#include "platform/selection/XDisplay.h"

#include <X11/Xlib.h>

#include <chrono>
#include <optional>
#include <string>

namespace hb::selection {

// One target of a selection as its owner gave it: the type and format the owner named and the bytes.
struct SelectionData {
    Atom type = None;
    int format = 8;
    std::string bytes;
};

enum class TransferFailure { refused, tooLarge, timedOut };

// How far a read from another program may go. It stops at `end` and beyond `maximumSize` bytes whatever
// the owner does, checked as the bytes come; before that, only an owner silent for `silence` is given up
// on, since an honest owner of a large answer keeps sending pieces.
struct TransferLimits {
    Deadline end;
    std::chrono::milliseconds silence;
    std::size_t maximumSize;
};

// Asks the owner of `selection` for `target` and collects the answer, also when the owner sends it in
// pieces (INCR). None, and why in `failure`, when there is no owner or it refuses the target, or the
// answer goes beyond the limits.
std::optional<SelectionData> convertSelection(XDisplay& x, Atom selection, Atom target, Time time,
                                              const TransferLimits& limits, TransferFailure* failure = nullptr);

// The bytes of a property item of `format` bits: Xlib hands 32-bit items as longs.
std::size_t bytesPerItem(int format);

}  // namespace hb::selection
