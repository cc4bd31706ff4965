#pragma once

#include <QDBusConnection>
#include <QString>

#include <functional>

namespace hb {

// The desktop portal knows a program that calls it by the systemd unit it runs in
// ("app-<application id>-<anything>.scope"), as a desktop's launcher starts it; a program started from a
// terminal or a build folder runs in the terminal's unit, or in none, and the portal takes it for that
// program or for nobody. Asks the user's systemd, over the session bus, for a scope of its own named
// after the application id, unless it runs in one already.
namespace ApplicationScope {
// The application id the unit of a /proc/PID/cgroup text names ("" when none does), read as the portal
// reads it.
QString applicationIdOfCgroup(const QString& cgroup);
// Calls `entered` on the GUI thread once the process runs in a unit of its application id, or once that
// cannot be had (no systemd on the bus; the portal then sees no application id).
void enter(const QDBusConnection& bus, std::function<void()> entered);
}  // namespace ApplicationScope

}  // namespace hb
