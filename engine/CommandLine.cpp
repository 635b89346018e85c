#include "engine/CommandLine.h"

#include "engine/UpdateCheck.h"
#include "engine/UpdateListCheck.h"
#include "platform/FileAccess.h"
#include "store/PathRules.h"
#include "store/RecordStores.h"
#include "store/RecordText.h"
#include "store/Settings.h"
#include "store/TrustedKeys.h"
#include "store/SettingsFolder.h"
#include "store/UpdateHistory.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <exception>

namespace {

// Exit codes for scripts.
constexpr int NothingToUpdate = 0;
constexpr int UpdatesFound = 1;
constexpr int Failed = 2;
constexpr int NotSignedByATrustedPublisher = 3;

void print(const QString& line) { std::printf("%s\n", qPrintable(line)); }

class Refusal : public std::exception {
public:
    explicit Refusal(QString text) : text_(std::move(text).toUtf8()) {}
    const char* what() const noexcept override { return text_.constData(); }

private:
    QByteArray text_;
};

// The found entries as the window lists them.
class PrintedList final : public FoundUpdatesList {
public:
    bool shows(const FoundUpdates& entries) const override { return entries == shown; }
    void show(const FoundUpdates& entries) override
    {
        shown = entries;
        texts.clear();
        for (const FoundUpdate& entry : entries)
            texts.append(entry.text);
    }
    int count() const override { return static_cast<int>(shown.size()); }
    void uncheckAll() override {}

    FoundUpdates shown;
    QStringList texts;
};

// The settings as the window finds them at start, without asking anything: the folder of
// "programs.conf", and the update folder ("updater.conf", else the system's default).
struct Settings {
    QString folder;
    QString updateFolder;
};

Settings loadSettings()
{
    Settings settings;
    settings.folder = settingsFolderFor(applicationPathFrom(QCoreApplication::applicationFilePath()));
    if (!loadConfig(settings.folder, settings.updateFolder)) {
        const std::optional<QString> systemDefault = systemDefaultUpdateFolder();
        if (!systemDefault)
            throw Refusal(QStringLiteral("No update folder is set: start the program once and choose one."));
        settings.updateFolder = withTrailingSeparator(*systemDefault);
    }
    return settings;
}

int check()
{
    const Settings settings = loadSettings();
    if (!platform::directoryExists(systemPath(settings.updateFolder)))
        throw Refusal(QStringLiteral("The update folder \"%1\" cannot be reached.").arg(settings.updateFolder));
    std::vector<ProgramRecord> programs;
    loadPrograms(programs, settings.folder);
    const TrustedKeys trusted = loadTrustedKeys(trustedKeyFolders(settings.folder));
    if (!trusted.required) {
        std::vector<UpdateRecord> updates;
        PrintedList found;
        findUpdates(!programs.empty(), true, programs, updates, settings.updateFolder, found);
        for (const QString& text : found.texts)
            print(text);
        return found.texts.isEmpty() ? NothingToUpdate : UpdatesFound;
    }
    // A signed list is judged and read from the same bytes; a signature met while it is
    // being replaced is looked at again for a moment.
    const UpdateListReading reading = readUpdateList(
        {settings.updateFolder + QStringLiteral("update.conf"), programs, UpdateListCheck::RetryFor, trusted});
    if (!reading.refusal.isEmpty()) {
        std::fprintf(stderr, "updater: %s\n", qPrintable(reading.refusal));
        return NotSignedByATrustedPublisher;
    }
    if (reading.failure)
        std::rethrow_exception(reading.failure);
    if (programs.empty())
        return NothingToUpdate;
    for (const FoundUpdate& update : reading.found)
        print(update.text);
    return reading.found.empty() ? NothingToUpdate : UpdatesFound;
}

int list()
{
    const QString folder = settingsFolderFor(applicationPathFrom(QCoreApplication::applicationFilePath()));
    std::vector<ProgramRecord> programs;
    loadPrograms(programs, folder);
    for (const ProgramRecord& program : programs)
        print(QStringList{QString::number(program.id), readText(program.name), readText(program.path),
                          readText(program.version)}
                  .join(u'\t'));
    return 0;
}

int history(const QString& countText)
{
    bool valid = true;
    const int count = countText.isEmpty() ? 20 : countText.toInt(&valid);
    if (!valid || count < 0)
        throw Refusal(QStringLiteral("--history takes a number of entries, not \"%1\".").arg(countText));
    const QString folder = settingsFolderFor(applicationPathFrom(QCoreApplication::applicationFilePath()));
    for (const QString& line : UpdateHistory(folder).lastLines(count))
        print(line);
    return 0;
}

} // namespace

std::optional<int> answerWithoutWindow(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Updater"));
    QCoreApplication::setApplicationVersion(QStringLiteral(UPDATER_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Keeps the installed programs up to date from a shared update folder.\n"
        "Without options it starts in the notification area. The options below answer\n"
        "without a window or a question, and work without a display.\n\n"
        "Exit codes of --check: 0 nothing to update, 1 updates found, 2 an error\n"
        "(said on standard error), 3 an update list not signed by a publisher this\n"
        "computer trusts. The other options exit with 0, or 2 on an error."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption checkOption(
        QStringLiteral("check"), QStringLiteral("Check the update folder and print the updates found, one per line."));
    const QCommandLineOption listOption(QStringLiteral("list"),
                                        QStringLiteral("Print the registered programs: id, name, folder, version."));
    const QCommandLineOption historyOption(
        QStringLiteral("history"), QStringLiteral("Print the last N entries of the update history (default 20)."));
    parser.addOptions({checkOption, listOption, historyOption});
    parser.addPositionalArgument(QStringLiteral("N"), QStringLiteral("How many history entries --history prints."),
                                 QStringLiteral("[N]"));
    // Options of Qt's own (-style, -platform …) are not ours to refuse.
    (void)parser.parse(QCoreApplication::arguments());
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        print(QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion());
        return 0;
    }
    try {
        if (parser.isSet(checkOption))
            return check();
        if (parser.isSet(listOption))
            return list();
        if (parser.isSet(historyOption))
            return history(parser.positionalArguments().value(0));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "updater: %s\n", error.what());
        return Failed;
    }
    return std::nullopt;
}
