#include "platform/desktop/ApplicationScope.h"

#include <gtest/gtest.h>

// Which program the desktop portal takes a process for, by the unit its cgroup names.
TEST(ApplicationScopeTest, TheApplicationIdIsReadFromTheUnitALauncherNames)
{
    struct Case {
        const char* cgroup;
        const char* id;
    } const cases[] = {
        // A scope of its own, in the unified hierarchy of a login.
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-com.mirelda.Harbrill-4242.scope\n",
         "com.mirelda.Harbrill"},
        // Started by a launcher that names itself, and at login from the autostart folder.
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-com.mirelda.Harbrill-77.scope\n",
         "com.mirelda.Harbrill"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-com.mirelda.Harbrill@autostart.service\n",
         "com.mirelda.Harbrill"},
        // Systemd's own hierarchy where the unified one says nothing (an older layout).
        {"1:name=systemd:/user.slice/user@1000.service/app.slice/app-org.kde.konsole-1.scope\n0::/\n",
         "org.kde.konsole"},
        // From a terminal: the terminal's unit, or none at all.
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-org.kde.konsole-9.scope\n", "org.kde.konsole"},
        {"0::/\n", ""},
        {"0::/user.slice/user-1000.slice/session-2.scope\n", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hb::ApplicationScope::applicationIdOfCgroup(QString::fromLatin1(c.cgroup)), QLatin1String(c.id))
            << c.cgroup;
}
