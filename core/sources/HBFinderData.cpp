/*
 * Gets the file manager's current selection by running the finderSelection handler of a bundled
 * script kept in the Application Scripts folder, and installs that script there through an open
 * panel. getSelectedFinderURLsWithDelegate builds a fresh task through automationScriptTask, which
 * first hands the bundled contents and retiredScriptDigests to replaceRetiredScript. The task's
 * callback turns the printed lines into URLs and a remark, then hops to the main queue to tell the
 * delegate. urlsFromLines rejects the whole answer on any line not starting with a slash, and
 * remarkOn explains a failure or lists the entries left out, escaped by escapedName. The
 * ScriptInstalled default joins both halves: a missing task clears it and a successful install
 * sets it.
 */
#include "core/sources/HBFinderData.h"

#include "core/store/HBConstants.h"
#include "core/ui/HBUIDelegate.h"
#include "platform/base/Bundle.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/base/UserDefaults.h"
#include "platform/files/AccessRegistry.h"
#include "platform/files/FileManager.h"

#include <QStringDecoder>

namespace {

// Only absolute paths honour the script's contract; anything else makes the whole answer a failure.
std::optional<QList<hb::URL>> urlsFromLines(const QStringList& lines)
{
    QList<hb::URL> urls;
    urls.reserve(lines.size());
    for (const QString& line : lines) {
        // One relative line fails the whole list: lines "/a" and "b" give nullopt, not just "/a".
        if (!line.startsWith(u'/'))
            return std::nullopt;
        urls << hb::URL::fileURLWithPath(line);
    }
    return urls;
}

const QString dragInstead = QStringLiteral("drag the files here instead");

// A file name as a person can read it: text that is not UTF-8, and control characters, as \xHH.
QString escapedName(const QByteArray& path)
{
    // Only the last component; with no slash lastIndexOf gives -1, so +1 takes the whole name.
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    QString shown;
    for (qsizetype i = 0; i < name.size();) {
        qsizetype length = 0;
        // Tries byte runs of 1 up to 4, the longest UTF-8 sequence, stopping at the first that
        // decodes on its own to exactly one printable code point.
        for (qsizetype n = 1; n <= 4 && i + n <= name.size() && length == 0; ++n) {
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString character = decoder(name.mid(i, n));
            // Code points below 0x20 and 0x7f are rejected so control characters never reach the
            // text.
            if (!decoder.hasError() && !character.isEmpty() && character.toUcs4().size() == 1
                && character.toUcs4().first() >= 0x20 && character.toUcs4().first() != 0x7f) {
                shown += character;
                length = n;
            }
        }
        if (length == 0) {
            // A byte that starts no such character is shown as two upper-case hex digits, a lone
            // 0xff becoming \xFF, and decoding resumes at the next byte.
            shown += QStringLiteral("\\x")
                     + QString::number(static_cast<uchar>(name[i]), 16).rightJustified(2, u'0').toUpper();
            length = 1;
        }
        i += length;
    }
    return shown;
}

// What the person is told about the script's answer: why there is none, or what was left out of it.
QString remarkOn(const std::optional<hb::Error>& error, bool answerIsPaths, const QList<QByteArray>& leftOut)
{
    if (error) {
        // The script's own message, when it gave one, wins over the generic texts.
        const QString said = error->userInfo.value(hb::UserScriptTaskMessageKey).toString();
        if (!said.isEmpty())
            return said;
        if (error->code == hb::UserScriptTaskTimedOut)
            return QStringLiteral("The file manager did not tell its selection in time: try again, or ") + dragInstead;
        return QStringLiteral("The selection could not be read (%1): ").arg(error->localizedDescription())
               + dragInstead;
    }
    // With no error, answerIsPaths is false when the lines were missing or any line was not
    // absolute.
    if (!answerIsPaths)
        return QStringLiteral("The selection script answered something other than paths: ") + dragInstead;
    if (leftOut.isEmpty())
        return {};
    QStringList names;
    for (const QByteArray& entry : leftOut)
        names << escapedName(entry);
    // One entry gets the singular wording; two entries a and b give "2 items left out, their names
    // are not UTF-8: a, b".
    return leftOut.size() == 1 ? QStringLiteral("1 item left out, its name is not UTF-8: %1").arg(names.first())
                               : QStringLiteral("%1 items left out, their names are not UTF-8: %2")
                                     .arg(leftOut.size())
                                     .arg(names.join(QStringLiteral(", ")));
}

// Scripts the program shipped before and that must not run again: the first one answered with the
// clipboard's files, not the selection, so a file copied hours earlier could be moved by mistake.
const QList<QByteArray> retiredScriptDigests{
    QByteArrayLiteral("1ae7722ccc98e94441cdde3f6e45600d0c7e4c2eb7c7001134572f5baae91397"),
};

}  // namespace

bool HBFinderData::installScript() const
{
    return hb::UserDefaults::standard().boolForKey(scriptInstalledDefaultsKey);
}

std::unique_ptr<hb::UserScriptTask> HBFinderData::automationScriptTask() const
{
    hb::Error error;
    const auto folder = hb::UserScriptTask::applicationScriptsDirectory(true, &error);
    if (!folder) {
        HBDebug() << Q_FUNC_INFO << "no Application Scripts folder error =" << error.localizedDescription();
        return nullptr;
    }
    const hb::URL script = folder->appendingPathComponent(scriptFileName);
    // Where the bundle has the script, the installed copy goes through replaceRetiredScript before
    // the task is built, so the check precedes any run.
    if (const auto contents = hb::Bundle::resourceData(scriptFileName))
        hb::UserScriptTask::replaceRetiredScript(script, retiredScriptDigests, *contents);
    auto task = hb::UserScriptTask::create(script, &error);
    if (!task)
        HBDebug() << Q_FUNC_INFO << "no AppleScript task error =" << error.localizedDescription();
    return task;
}

hb::AppleEventDescriptor HBFinderData::finderSelectionEventDescriptor() const
{
    return {bundleIdentifier, QStringLiteral("ascr"), QStringLiteral("psbr"), handlerName};
}

void HBFinderData::getSelectedFinderURLsWithDelegate(std::shared_ptr<FinderTalk> delegate) const
{
    const auto task = automationScriptTask();
    if (!task) {
        // A task that cannot be built clears the default, and the delegate is never called.
        hb::UserDefaults::standard().setBool(scriptInstalledDefaultsKey, false);
        return;
    }
    task->execute(
        finderSelectionEventDescriptor(),
        [delegate = std::move(delegate)](const std::optional<QStringList>& lines, const std::optional<hb::Error>& error,
                                         const QList<QByteArray>& leftOut) {
            // An error or missing lines give no URLs without looking at the lines.
            const std::optional<QList<hb::URL>> urls = error || !lines ? std::nullopt : urlsFromLines(*lines);
            const QString remark = remarkOn(error, urls.has_value(), leftOut);
            // The delegate is held by shared_ptr in both closures, keeping it alive until told;
            // urls and remark are copied into the main-queue closure.
            hb::MainQueue::async([delegate, urls, remark] { delegate->finderURLs(urls, remark); });
        });
}

bool HBFinderData::installAutomationScript(HBUIDelegate& uiDelegate) const
{
    hb::Error error;
    const auto folder = hb::UserScriptTask::applicationScriptsDirectory(true, &error);
    if (!folder) {
        HBDebug() << Q_FUNC_INFO << "no Application Scripts folder error =" << error.localizedDescription();
        return false;
    }
    HBOpenPanelRequest panel;
    panel.showsHiddenFiles = true;
    panel.directoryURL = *folder;
    panel.canChooseDirectories = true;
    panel.canChooseFiles = false;
    panel.prompt = QStringLiteral("Paste Script");
    panel.message = QStringLiteral("Please select the %1 folder").arg(folder->path());
    const std::optional<QList<hb::URL>> urls = uiDelegate.runOpenPanel(panel);
    // Only the exact Application Scripts folder is accepted; a cancelled panel, an empty choice or
    // any other folder returns false before anything is written.
    if (!urls || urls->isEmpty() || urls->first() != *folder)
        return false;

    const hb::URL chosen = urls->first();
    const auto contents = hb::Bundle::resourceData(scriptFileName);
    if (!contents)
        return false;
    // Access is opened only around the writes and stopped on success and failure alike.
    hb::startAccessingSecurityScopedResource(chosen);
    const hb::URL destination = chosen.appendingPathComponent(scriptFileName);
    bool installed = hb::UserScriptTask::writeScriptFile(*contents, destination, &error);
    // A file already at the destination makes the first write fail; it is then removed and written
    // again, and installed is true only when both steps succeed.
    if (!installed && error.domain == hb::NSCocoaErrorDomain && error.code == hb::NSFileWriteFileExistsError)
        installed = hb::FileManager::defaultManager().removeItem(destination, &error)
                    && hb::UserScriptTask::writeScriptFile(*contents, destination, &error);
    hb::stopAccessingSecurityScopedResource(chosen);
    if (!installed) {
        HBDebug() << Q_FUNC_INFO << "installing the script failed:" << error.localizedDescription();
        return false;
    }
    // Set only after the write succeeded, so installScript reports true just for an installed
    // script.
    hb::UserDefaults::standard().setBool(scriptInstalledDefaultsKey, true);
    hb::UserDefaults::standard().synchronize();
    return true;
}
