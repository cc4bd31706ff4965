#include "platform/desktop/Services.h"

#include "platform/base/Locations.h"
#include "platform/base/ProgramIdentity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace hb {

namespace {

using Service = ProgramIdentity::Service;

// A value of a desktop-entry style key file: backslashes and line breaks escaped.
QString keyFileValue(QString text)
{
    return text.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

// An argument of a desktop entry's Exec key, quoted when it holds a reserved character.
QString execArgument(QString argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    argument.replace(QLatin1Char('%'), QLatin1String("%%"));
    if (std::none_of(argument.begin(), argument.end(), [](QChar c) { return reserved.contains(c); }))
        return argument;
    QString quoted;
    for (QChar c : std::as_const(argument)) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A word for a POSIX shell.
QString shellWord(QString word)
{
    return QLatin1Char('\'') + word.replace(QLatin1Char('\''), QLatin1String("'\\''")) + QLatin1Char('\'');
}

QString desktopExec(const QString& executable, const Service& service)
{
    return keyFileValue(execArgument(executable) + QStringLiteral(" --service ") + service.message
                        + QStringLiteral(" %F"));
}

QString applicationEntry(const QString& executable)
{
    const ProgramIdentity& identity = programIdentity();
    QString actions;
    for (const Service& service : identity.services)
        actions += service.message + u';';
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.4\nName=%1\n"
                                  "Comment=Move or copy files into your favourite folders\nTryExec=%2\nExec=%3\n"
                                  "Icon=%4\nTerminal=false\n"
                                  "Categories=Utility;FileTools;\nActions=%5\n")
                       .arg(identity.name, keyFileValue(executable), keyFileValue(execArgument(executable)),
                            identity.applicationId, actions);
    for (const Service& service : identity.services)
        text += QStringLiteral("\n[Desktop Action %1]\nName=%2\nExec=%3\n")
                    .arg(service.message, service.title, desktopExec(executable, service));
    return text;
}

// Dolphin and Konqueror: one service menu per kind of selection. Each entry the program writes into the
// home folder names the program it runs, so that the desktop hides it once the program is gone.
QString kdeServiceMenu(const QString& executable, const Service& service)
{
    return QStringLiteral("[Desktop Entry]\nType=Service\nTryExec=%1\nMimeType=%2\nActions=%3;\n\n"
                          "[Desktop Action %3]\nName=%4\nExec=%5\n")
        .arg(keyFileValue(executable),
             service.foldersOnly ? QStringLiteral("inode/directory;") : QStringLiteral("all/all;"), service.message,
             service.title, desktopExec(executable, service));
}

// Nemo runs the Exec line through a shell-style parser after putting the selected paths for %F; it
// offers the action only while the program named in Dependencies exists.
QString nemoAction(const QString& executable, const Service& service)
{
    return QStringLiteral("[Nemo Action]\nActive=true\nName=%1\nComment=%1\nExec=%2\nSelection=notnone\n"
                          "Extensions=%3\nDependencies=%4;\n")
        .arg(service.title,
             keyFileValue(shellWord(executable) + QStringLiteral(" --service ") + service.message
                          + QStringLiteral(" %F")),
             service.foldersOnly ? QStringLiteral("dir;") : QStringLiteral("any;"), keyFileValue(executable));
}

// GNOME Files lists executable scripts and hands them the selection, one path a line. It lists them
// whatever they run: once the program is gone, the script says so and removes itself.
QString nautilusScript(const QString& executable, const Service& service)
{
    const QString gone = shellWord(QStringLiteral("%1 is no longer installed").arg(programIdentity().name));
    const QString removed = shellWord(QStringLiteral("This script, \"%1\", has removed itself.").arg(service.title));
    return QStringLiteral("#!/bin/sh\nset -f\nif [ ! -x %1 ]; then\n"
                          "    notify-send %3 %4 2>/dev/null || printf '%s. %s\\n' %3 %4 >&2\n"
                          "    rm -f -- \"$0\"\n    exit 1\nfi\n"
                          "IFS='\n'\nexec %1 --service %2 $NAUTILUS_SCRIPT_SELECTED_FILE_PATHS\n")
        .arg(shellWord(executable), service.message, gone, removed);
}

std::optional<Error> writeFile(const QString& path, const QString& contents, bool executable)
{
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents.toUtf8()) < 0 || !file.commit())
        return Error{NSCocoaErrorDomain,
                     NSFileWriteUnknownError,
                     {{NSLocalizedDescriptionKey, file.errorString()}, {NSFilePathErrorKey, path}}};
    const QFile::Permissions readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    const QFile::Permissions runnable = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    QFile::setPermissions(path, executable ? readable | runnable : readable);
    return std::nullopt;
}

// Whether the installed package offers this entry for this very program (the one on the PATH): the user
// then needs no copy, which would outlive the package.
bool packageOffers(const QString& relativePath, const QString& program)
{
    const QString onPath = QStandardPaths::findExecutable(programIdentity().command);
    if (onPath.isEmpty() || QFileInfo(onPath).canonicalFilePath() != QFileInfo(program).canonicalFilePath())
        return false;
    const QString folders = qEnvironmentVariable("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    for (const QString& folder : folders.split(u':', Qt::SkipEmptyParts))
        if (QFileInfo::exists(folder + u'/' + relativePath))
            return true;
    return false;
}

// Whether the file is an entry this program wrote: it hands the selection to this program.
bool isOwnCopy(const QString& path, const QString& program)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(file.readAll());
    return text.contains(QStringLiteral(" --service ")) && text.contains(program);
}

}  // namespace

std::optional<Error> Services::updateDynamicServices(const QString& executable)
{
    const QString program = executable.isEmpty() ? QCoreApplication::applicationFilePath() : executable;
    const ProgramIdentity& identity = programIdentity();
    // Paths under the XDG data folders.
    QList<std::tuple<QString, QString, bool>> files{
        {QStringLiteral("applications/") + identity.applicationId + QStringLiteral(".desktop"),
         applicationEntry(program), false}};
    // One service menu for files ("<command>.desktop"), one for folders ("<command>-folders.desktop").
    for (const bool folders : {false, true})
        for (const Service& service : identity.services)
            if (service.foldersOnly == folders)
                files.append({QStringLiteral("kio/servicemenus/") + identity.command
                                  + (folders ? QStringLiteral("-folders.desktop") : QStringLiteral(".desktop")),
                              kdeServiceMenu(program, service), true});
    for (const Service& service : identity.services) {
        files.append({QStringLiteral("nemo/actions/%1-%2.nemo_action").arg(identity.command, service.message),
                      nemoAction(program, service), false});
        files.append({QStringLiteral("nautilus/scripts/") + service.title, nautilusScript(program, service), true});
    }
    std::optional<Error> firstError;
    for (const auto& [relativePath, contents, runnable] : files) {
        const QString path = Locations::dataHome() + u'/' + relativePath;
        if (packageOffers(relativePath, program)) {
            // A copy an earlier start wrote would outlive the package.
            if (isOwnCopy(path, program))
                QFile::remove(path);
            continue;
        }
        std::optional<Error> error = writeFile(path, contents, runnable);
        if (error && !firstError)
            firstError = error;
    }
    return firstError;
}

}  // namespace hb
