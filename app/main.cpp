/*
 * The program entry point. It sets the program identity, then handles --service, --help and
 * --version before any widget application exists. Otherwise it picks the platform plugin, creates
 * the QApplication with GTK accessibility turned off only for that moment, and rejects any
 * argument Qt left over. A single-instance lock then decides the path: a later start asks the
 * running one to raise its window and exits. The first start registers the About and Feedback
 * scenes and runs the application with an AppDelegate. Raise requests from later starts then reach
 * AppDelegate::statusClicked.
 */
#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "app/ServiceCommand.h"
#include "app/about/AboutScenes.h"
#include "app/feedback/FeedbackScenes.h"
#include "app/identity/HarbrillIdentity.h"
#include "platform/desktop/SingleInstance.h"
#include "platform/interface/Application.h"
#include "platform/interface/GtkAccessibilityOff.h"
#include "platform/interface/PlatformPlugin.h"
#include "platform/interface/SchemePalette.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {
int printed(FILE* stream, const QString& text, int exitCode)
{
    // A newline is added, and the exit code is passed back so callers can print and return in one
    // statement.
    std::fputs(qPrintable(text + u'\n'), stream);
    return exitCode;
}

int runServiceCommand(int argc, char** argv)
{
    // Only a core application is needed here: no window is created for a service command.
    QCoreApplication app(argc, argv);
    // The bytes as given: a name that is no text must be recognised, not turned into another name.
    QByteArrayList arguments;
    // Index 2 skips the program name and "--service".
    for (int i = 2; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    const std::variant<ServiceCommand, QString> parsed = ServiceCommand::parse(arguments);
    // Parse problems exit with 2, send failures with their own code on stderr, and success prints
    // its message on stdout.
    if (const QString* problem = std::get_if<QString>(&parsed))
        return printed(stderr, QStringLiteral("harbrill: ") + *problem, 2);
    const ServiceCommand::Outcome outcome = std::get<ServiceCommand>(parsed).send();
    if (outcome.exitCode != 0)
        return printed(stderr, QStringLiteral("harbrill: ") + outcome.message, outcome.exitCode);
    return printed(stdout, outcome.message, 0);
}
}  // namespace

int main(int argc, char** argv)
{
    hb::setProgramIdentity(harbrillIdentity());
    // --service is matched with any number of arguments after it, while --help and --version must
    // stand alone. "--help x" therefore reaches the unknown-argument check below.
    if (argc >= 2 && std::strcmp(argv[1], "--service") == 0)
        return runServiceCommand(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0)
        return printed(stdout, CommandLine::usage(), 0);
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        // The resources are registered before CommandLine::version() is called.
        Q_INIT_RESOURCE(resources);
        return printed(stdout, CommandLine::version(), 0);
    }

    hb::PlatformPlugin::chooseForThisSession();
    std::optional<hb::GtkAccessibilityOff> gtkAccessibilityOff(std::in_place);
    QApplication app(argc, argv);
    // The GtkAccessibilityOff object lives only while the QApplication is being constructed.
    gtkAccessibilityOff.reset();
    QApplication::setApplicationName(hb::programIdentity().name);
    QApplication::setDesktopFileName(hb::programIdentity().applicationId);
    // Qt's own options (-platform, -display, ...) are taken by the application object.
    if (QCoreApplication::arguments().size() > 1)
        return printed(stderr,
                       QStringLiteral("harbrill: unknown argument %1\n").arg(QCoreApplication::arguments().at(1))
                           + CommandLine::usage(),
                       2);

    hb::SingleInstance instance;
    const std::variant<hb::SingleInstance::Role, hb::Error> role = instance.acquire();
    if (const hb::Error* error = std::get_if<hb::Error>(&role))
        return printed(stderr, QStringLiteral("harbrill: ") + error->localizedDescription(), 1);
    // A later start exits 0 once the running instance agrees to raise. If it does not answer, the
    // exit code is 1.
    if (std::get<hb::SingleInstance::Role>(role) == hb::SingleInstance::Role::Secondary) {
        if (hb::SingleInstance::requestRaise())
            return 0;
        return printed(stderr, QStringLiteral("harbrill: another Harbrill holds the lock but does not answer."), 1);
    }

    Q_INIT_RESOURCE(resources);
    registerAboutScenes();
    registerFeedbackScenes();
    const hb::SchemePalette schemePalette;
    AppDelegate delegate;
    // Each raise request from a later start runs the same code as a click on the tray item.
    QObject::connect(&instance, &hb::SingleInstance::raiseRequested, &delegate, &AppDelegate::statusClicked);
    hb::Application::shared().setDelegate(&delegate);
    const int exitCode = hb::Application::shared().run();
    // The delegate is cleared before it goes out of scope at the end of main.
    hb::Application::shared().setDelegate(nullptr);
    return exitCode;
}
