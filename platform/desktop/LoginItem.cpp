/*
 * Manages a per-user autostart entry that launches a helper program at login. Enabling resolves
 * the helper beside the running executable or else on the PATH, then writes a desktop key file
 * named after the identifier into the autostart folder under the config home. Disabling deletes
 * that file. isEnabled reads it back and counts it as on unless its [Desktop Entry] group sets
 * Hidden to true. Failures come back as an Error carrying the path and a description rather than
 * being thrown.
 */
#include "platform/desktop/LoginItem.h"

#include "platform/base/Locations.h"
#include "platform/base/ProgramIdentity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace hb {

namespace {

Error loginItemError(const QString& path, const QString& description)
{
    // Every failure here, including a failed removal, uses the same write-error code; only the
    // path and the text tell them apart.
    Error error{NSCocoaErrorDomain, NSFileWriteUnknownError, {}};
    error.userInfo.insert(NSFilePathErrorKey, path);
    error.userInfo.insert(NSLocalizedDescriptionKey, description);
    return error;
}

// A key-file string value.
QString stringValue(QString text)
{
    // Backslashes are doubled first: doing it after the newline step would double the backslash
    // just inserted, turning a newline into "\\n" instead of "\n".
    return text.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"))
        .replace(QLatin1Char('\t'), QLatin1String("\\t"))
        .replace(QLatin1Char('\r'), QLatin1String("\\r"));
}

// The program as one quoted argument of an Exec key, written as a key-file string value.
QString execValue(const QString& program)
{
    QString quoted;
    for (QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // A literal % is doubled so it is not read as a field code: /opt/50%/x is written as
    // "/opt/50%%/x".
    return stringValue(QLatin1Char('"') + quoted.replace(QLatin1Char('%'), QLatin1String("%%")) + QLatin1Char('"'));
}

std::optional<Error> writeEntry(const QString& identifier)
{
    // An empty result means neither location held an executable helper; the entry path is still
    // worked out so the error can name it.
    const QString program = LoginItem::helperProgram();
    const QString path = LoginItem::entryPath(identifier);
    if (program.isEmpty())
        return loginItemError(path, QStringLiteral("The login helper %1 is neither beside %2 nor on the PATH.")
                                        .arg(LoginItem::helperProgramName(), QCoreApplication::applicationFilePath()));
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return loginItemError(path, QStringLiteral("The autostart folder %1 cannot be created.").arg(folder));
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
    // write leaves any previous entry untouched.
    QSaveFile file(path);
    // TryExec: once the helper is removed with its package, the session no longer tries to start it.
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nComment=Starts %1 at login\n"
                                        "TryExec=%2\nExec=%3\nTerminal=false\nNoDisplay=true\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(programIdentity().name, stringValue(program), execValue(program));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        return loginItemError(
            path, QStringLiteral("The autostart entry %1 cannot be written: %2").arg(path, file.errorString()));
    return std::nullopt;
}

std::optional<Error> removeEntry(const QString& identifier)
{
    const QString path = LoginItem::entryPath(identifier);
    QFile file(path);
    // exists() follows links, so a dangling link counts as missing there; checking isSymLink still
    // removes it. A missing entry is success, which makes disabling twice harmless.
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
        return std::nullopt;
    if (!file.remove())
        return loginItemError(
            path, QStringLiteral("The autostart entry %1 cannot be removed: %2").arg(path, file.errorString()));
    return std::nullopt;
}

}  // namespace

QString LoginItem::entryPath(const QString& identifier)
{
    // The identifier becomes the file name: "<config home>/autostart/<identifier>.desktop".
    return Locations::configHome() + QStringLiteral("/autostart/") + identifier + QStringLiteral(".desktop");
}

QString LoginItem::helperProgramName()
{
    return programIdentity().command + QStringLiteral("-helper");
}

QString LoginItem::helperProgram()
{
    return companionProgram(helperProgramName());
}

QString LoginItem::companionProgram(const QString& name)
{
    // A file beside the running executable wins over a PATH match; either way the result is
    // absolute, and empty when neither is found.
    const QFileInfo beside(QCoreApplication::applicationDirPath() + QLatin1Char('/') + name);
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    const QString onPath = QStandardPaths::findExecutable(name);
    return onPath.isEmpty() ? QString() : QFileInfo(onPath).absoluteFilePath();
}

std::optional<Error> LoginItem::setEnabled(const QString& identifier, bool enabled)
{
    return enabled ? writeEntry(identifier) : removeEntry(identifier);
}

bool LoginItem::isEnabled(const QString& identifier)
{
    // A missing or unreadable entry counts as disabled.
    QFile file(entryPath(identifier));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // A group header switches the flag on or off, so Hidden keys in other groups are ignored.
        if (line.startsWith(QLatin1Char('[')))
            inMainGroup = line == QLatin1String("[Desktop Entry]");
        else if (inMainGroup && line.section(QLatin1Char('='), 0, 0).trimmed() == QLatin1String("Hidden"))
            return line.section(QLatin1Char('='), 1).trimmed() != QLatin1String("true");
    }
    // An entry without a Hidden key in its main group is enabled.
    return true;
}

}  // namespace hb
