#include "FailureWords.h"

using hb::selection::AccessibleSelection;
using hb::selection::CopiedSelection;

namespace {

std::string shownName(std::string_view program)
{
    static const std::pair<std::string_view, std::string_view> names[] = {
        {"nautilus", "Files"},
        {"dolphin", "Dolphin"},
        {"thunar", "Thunar"},
        {"Thunar", "Thunar"},
        {"nemo", "Nemo"},
        {"nemo-desktop", "Nemo's desktop"},
        {"caja", "Caja"},
        {"pcmanfm", "PCManFM"},
        {"pcmanfm-qt", "PCManFM-Qt"},
        {"xfdesktop", "The Xfce desktop"},
    };
    for (const auto& [file, shown] : names)
        if (file == program)
            return std::string(shown);
    return program.empty() ? std::string("The window you came from") : std::string(program);
}

const std::string dragInstead = "drag the files here instead";

}  // namespace

std::string failureWords(CopiedSelection::Failure failure, std::string_view programName)
{
    const std::string name = shownName(programName);
    switch (failure) {
    case CopiedSelection::Failure::notAFileManager:
        return name + " is not a file manager Harbrill can ask: select the files in one, or " + dragInstead;
    case CopiedSelection::Failure::notFocused:
        return name + " lost the keyboard focus before it was asked: press the hot key again in its window";
    case CopiedSelection::Failure::notResponding:
        return name + " is not responding, so it was not asked: try again when it does, or " + dragInstead;
    case CopiedSelection::Failure::nothingCopied:
        return name + " handed over no files: select them in its view, then press the hot key again";
    default:
        break;
    }
    return std::string("The selection could not be read (") + describe(failure) + "): try again, or " + dragInstead;
}

std::string failureWords(AccessibleSelection::Failure failure, std::string_view programName)
{
    const std::string name = shownName(programName);
    switch (failure) {
    case AccessibleSelection::Failure::noAccessibilityBus:
        return "This session has no accessibility bus to ask the file manager on: " + dragInstead;
    case AccessibleSelection::Failure::noActiveFileManager:
        return name + " is not a file manager Harbrill can ask: select the files in one, or " + dragInstead;
    case AccessibleSelection::Failure::noView:
        return name + " shows no view of files Harbrill can read: " + dragInstead;
    case AccessibleSelection::Failure::fileManagerUnsupported:
        return name + " does not tell its selection in this session: " + dragInstead;
    case AccessibleSelection::Failure::incomplete:
        return name + " shows only some of the selected items to Harbrill, so none were taken: select fewer, or "
               + dragInstead;
    case AccessibleSelection::Failure::timedOut:
        return name + " did not tell its selection in time: try again, or " + dragInstead;
    case AccessibleSelection::Failure::tooLarge:
        return name + " shows more than Harbrill reads at once: select fewer items, or " + dragInstead;
    case AccessibleSelection::Failure::noFolder:
        return name + " shows the selected items in no single folder (a search or recent files): open their folder, or "
               + dragInstead;
    default:
        break;
    }
    return name + " could not be asked for its selection (" + describe(failure) + "): " + dragInstead;
}
