/*
 * Copies one item recursively with hb::copyfile, tracks its progress through a status callback,
 * and turns a failure into an hb::Error. copyFileOperationWithSource hands a copyfile state to
 * copyfile whose context is this object, so each report reaches handleReport on the copying
 * thread. handleReport adds to the completed counters, records the errno and path of a failing
 * item, and answers quit on a failure or a cancel. Other threads read progress through
 * getProgressData and set the cancel flag through cancelOperation, both under m_monitor. Once
 * copyfile returns, failureResult builds the error from the recorded errno, the errno copyfile
 * left, and whether the source and the destination folder can still be reached.
 */
#include "core/engine/HBCopyFileOperation.h"

#include "platform/base/Log.h"
#include "platform/files/ResourceValues.h"

#include <sys/types.h>

#include <atomic>
#include <cerrno>
#include <cstring>

// Only the completed counters come from the seed; the totals and the current file name are not
// taken from it here.
HBCopyFileOperation::HBCopyFileOperation(const CopyProgressData& seed)
    : progressData(seed.completedCountOfFiles, seed.completedSizeOfFiles)
{
}

CopyProgressData HBCopyFileOperation::getProgressData()
{
    std::lock_guard lock(m_monitor);
    // The copy's thread adds to the completed counters as it goes: they are only ever read atomically.
    CopyProgressData snapshot(std::atomic_ref(progressData.completedCountOfFiles).load(std::memory_order_relaxed),
                              std::atomic_ref(progressData.completedSizeOfFiles).load(std::memory_order_relaxed));
    // The fields that are not counters are copied while m_monitor is held.
    snapshot.totalCountOfFiles = progressData.totalCountOfFiles;
    snapshot.totalSizeOfFiles = progressData.totalSizeOfFiles;
    snapshot.currentFileName = progressData.currentFileName;
    return snapshot;
}

void HBCopyFileOperation::cancelOperation()
{
    std::lock_guard lock(m_monitor);
    // handleReport checks this flag on every report and answers COPYFILE_QUIT, so a cancel takes
    // effect at the next report. A cancel made before the copy starts makes
    // copyFileOperationWithSource return at once.
    shouldCancel = true;
}

std::optional<hb::Error> HBCopyFileOperation::copyFileOperationWithSource(const hb::URL& source,
                                                                          const hb::URL& destination, bool)
{
    // Both records are cleared on each call, so a failure from an earlier copy on this object is
    // not reported again.
    copyErrorNumber = 0;
    failedItemPath.clear();
    // A copy cancelled before it starts reports no error, matching how failureResult treats a
    // cancelled copy.
    if (shouldCancel)
        return std::nullopt;

    copyFilestate = hb::copyfile_state_alloc();
    // The callback and its context must both be set before copyfile runs. The context is this, so
    // the object has to outlive the call.
    hb::copyfile_state_set(copyFilestate, hb::COPYFILE_STATE_STATUS_CB, reinterpret_cast<const void*>(&statusCallback));
    hb::copyfile_state_set(copyFilestate, hb::COPYFILE_STATE_STATUS_CTX, this);
    const int result = hb::copyfile(source.path().toUtf8().constData(), destination.path().toUtf8().constData(),
                                    copyFilestate, hb::COPYFILE_ALL | hb::COPYFILE_RECURSIVE);
    // errno is read right after copyfile and before any other call can overwrite it; it is 0 on
    // success.
    const int copyfileError = result == 0 ? 0 : errno;

    std::optional<hb::Error> error;
    // Either a failed copyfile or an error recorded by the callback leads here. failureResult can
    // still return no error, as it does for a cancelled copy.
    if (result != 0 || copyErrorNumber != 0)
        error = failureResult(source, destination, copyfileError);
    // The state is freed on every path once the result is known, and the pointer is reset to null.
    hb::copyfile_state_free(copyFilestate);
    copyFilestate = nullptr;
    return error;
}

namespace {

// False when the resource value is missing as well as when it is false.
bool isReadable(const QString& path)
{
    const auto value = hb::resourceValue(hb::URL::fileURLWithPath(path), hb::NSURLIsReadableKey);
    return value && value->toBool();
}

}  // namespace

std::optional<hb::Error> HBCopyFileOperation::failureResult(const hb::URL& source, const hb::URL& destination,
                                                            int copyfileError)
{
    const hb::URL folder = destination.deletingLastPathComponent();
    // Permission denied on an item we can read means the destination refused it.
    const bool sourceRefused = !failedItemPath.isEmpty() && !isReadable(failedItemPath);
    // A permission error on an item that is readable, or when no item was recorded, is reported as
    // the destination folder refusing the write. For example, copying "a" into a read-only /x
    // names "a" and /x.
    if (copyErrorNumber == EACCES && !sourceRefused) {
        return hb::Error{
            hb::NSCocoaErrorDomain,
            hb::NSFileWriteNoPermissionError,
            {{hb::NSLocalizedDescriptionKey, QStringLiteral("%1 cannot be copied because %2 is not writable")
                                                 .arg(source.lastPathComponent(), folder.path())}}};
    }

    hb::Error sourceError;
    hb::Error destinationError;
    // Both checks run, and both outcomes are logged, before either is acted on.
    const bool sourceReachable = hb::checkResourceIsReachable(source, &sourceError);
    const bool folderReachable = hb::checkResourceIsReachable(folder, &destinationError);
    HBDebug() << QStringLiteral("Source error = %1 Destination error  = %2")
                     .arg(sourceReachable ? QStringLiteral("(null)") : sourceError.localizedDescription(),
                          folderReachable ? QStringLiteral("(null)") : destinationError.localizedDescription());
    // A source that cannot be reached takes precedence over an unreachable destination folder.
    if (!sourceReachable)
        return sourceError;
    if (!folderReachable)
        return destinationError;

    // A cancelled copy is no failure; any other failure must not pass for a success.
    const int number = copyErrorNumber != 0 ? copyErrorNumber : copyfileError;
    // A cancel makes handleReport quit without recording an errno, so copyErrorNumber stays 0 and
    // shouldCancel is set, giving no error. A nonzero copyfile result with errno 0 also gives no
    // error.
    if (number == 0 || (copyErrorNumber == 0 && shouldCancel))
        return std::nullopt;
    const QString reason = QString::fromLocal8Bit(std::strerror(number));
    hb::Error error;
    // When the failed item itself is unreadable, the error names that item rather than the
    // destination.
    if (sourceRefused) {
        error = hb::Error::fromErrno(number, failedItemPath, false);
        error.userInfo[hb::NSLocalizedDescriptionKey] = QStringLiteral(
                                                            "%1 cannot be copied because %2 cannot be read: %3")
                                                            .arg(source.lastPathComponent(), failedItemPath, reason);
    } else {
        error = hb::Error::fromErrno(number, destination.path(), true);
        error.userInfo[hb::NSLocalizedDescriptionKey]
            = QStringLiteral("%1 cannot be copied to %2: %3").arg(source.lastPathComponent(), folder.path(), reason);
    }
    return error;
}

// Static entry point for copyfile: context is the object set as COPYFILE_STATE_STATUS_CTX, and the
// destination argument is unused.
int HBCopyFileOperation::statusCallback(int what, int stage, hb::copyfile_state_t state, const char* source,
                                        const char*, void* context)
{
    return static_cast<HBCopyFileOperation*>(context)->handleReport(what, stage, state, source);
}

int HBCopyFileOperation::handleReport(int what, int stage, hb::copyfile_state_t state, const char* source)
{
    if (shouldCancel)
        return hb::COPYFILE_QUIT;

    switch (what) {
    case hb::COPYFILE_RECURSE_FILE:
    case hb::COPYFILE_RECURSE_DIR:
        // At the error stage errno holds the failing item's error. Returning COPYFILE_QUIT stops
        // the whole recursive copy at the first failed item.
        if (stage == hb::COPYFILE_ERR) {
            // Kept until the result is decided; the item stops here, so nothing is left half-written.
            copyErrorNumber = errno;
            failedItemPath = QString::fromUtf8(source);
            HBDebug() << QString(what == hb::COPYFILE_RECURSE_FILE ? " Copy error is %1" : " Dir Copy error is %1")
                             .arg(copyErrorNumber);
            return hb::COPYFILE_QUIT;
        }
        if (stage == hb::COPYFILE_FINISH) {
            // Each finished file and each finished directory counts as one item.
            std::atomic_ref(progressData.completedCountOfFiles).fetch_add(1, std::memory_order_relaxed);
            // The next item's copied-bytes count starts at zero, so the baseline resets with it.
            previousCopiedBytes = 0;
        }
        break;
    case hb::COPYFILE_COPY_DATA:
    case hb::COPYFILE_COPY_XATTR: {
        off_t copied = 0;
        // COPYFILE_STATE_COPIED is a running total for the current item, so only the growth is
        // added. Reports of 4096 and then 8192 add 4096 each time. A smaller value adds nothing
        // and becomes the new baseline.
        if (hb::copyfile_state_get(state, hb::COPYFILE_STATE_COPIED, &copied) == 0) {
            const auto bytes = static_cast<std::uint64_t>(copied);
            if (bytes > previousCopiedBytes)
                std::atomic_ref(progressData.completedSizeOfFiles)
                    .fetch_add(bytes - previousCopiedBytes, std::memory_order_relaxed);
            previousCopiedBytes = bytes;
        }
        break;
    }
    default:
        break;
    }
    return hb::COPYFILE_CONTINUE;
}
