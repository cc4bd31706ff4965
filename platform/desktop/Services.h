#pragma once

#include "platform/base/Error.h"
#include "platform/desktop/Pasteboard.h"
#include "platform/desktop/ServicesFrame.h"

#include <QString>

#include <any>
#include <optional>

namespace hb {

// The object that answers service messages of the running instance.
class ServicesProvider {
public:
    virtual ~ServicesProvider() = default;
    // Runs the handler of `messageName` on the pasteboard; false when there is no such handler. The
    // handler tells in `answer` what it did, or why it did not do all that was asked.
    virtual bool performService(const QString& messageName, Pasteboard& pasteboard, const QString& userData,
                                ServiceAnswer& answer)
        = 0;
    // The part of a request that needs no GUI thread (reading and checking many items), run first on a
    // worker thread, so that a large request never holds up the window; what it gives reaches
    // performPreparedService. By default it all happens in performService.
    virtual std::any prepareService(const QString& messageName, const Pasteboard& pasteboard);
    // performService with what prepareService gave for this request.
    virtual bool performPreparedService(const QString& messageName, Pasteboard& pasteboard, const QString& userData,
                                        const std::any& prepared, ServiceAnswer& answer);
};

// Services: the running instance serves "<command> --service NAME PATH..." on a local socket that only
// the same user can reach.
namespace Services {
// runtimeDirectory()/<command>/services.sock
QString socketPath();
// Installs the provider and starts listening on socketPath() (GUI thread); null stops. An error when
// the socket cannot be set up or another instance already serves it. The provider must outlive its
// installation.
std::optional<Error> setServicesProvider(ServicesProvider* provider);
// Hands a pasteboard to the running instance and waits for its answer, also while the instance is too
// busy to take it at once; after `timeoutMs` it gives up with a text that says what to do.
ServiceAnswer send(const QString& messageName, const Pasteboard& pasteboard, int timeoutMs = 10000);
// Writes the desktop entry and the file-manager actions that run `executable --service NAME %F`
// (the running program's own file when empty), under the XDG data folder; each names the program, so
// the desktop hides it once the program is gone. Entries the installed package offers for this same
// program are not written, and a copy an earlier start wrote is removed.
std::optional<Error> updateDynamicServices(const QString& executable = {});
}  // namespace Services

}  // namespace hb
