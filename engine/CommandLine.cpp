/*
 * Answers command-line options without a window. The options are parsed with QCommandLineParser,
 * at most one command among check, list, history, fleet, resign, cosign and update-all runs,
 * results go to standard output and problems to standard error, and an exit code is returned. When
 * no command option is set, answerWithoutWindow() returns nothing. Any exception a command throws
 * becomes one line on standard error and exit code 2.
 */
#include "engine/CommandLine.h"

#include "engine/CommandLineSettings.h"
#include "engine/CommandLineUpdateAll.h"
#include "engine/FleetLocation.h"
#include "engine/KeyExpiryWarnings.h"
#include "engine/KeyListPublishing.h"
#include "engine/ListFreshness.h"
#include "engine/PublicationCosigning.h"
#include "engine/PublicationResigning.h"
#include "engine/PublicationSigning.h"
#include "engine/SignedText.h"
#include "engine/UpdateError.h"
#include "engine/StatusReporting.h"
#include "engine/UpdateCheck.h"
#include "engine/UpdateListCheck.h"
#include "engine/WebLocationOptions.h"
#include "store/UpdateLocation.h"
#include "platform/FileAccess.h"
#include "store/PathRules.h"
#include "store/RecordStores.h"
#include "store/RecordText.h"
#include "store/FleetSettings.h"
#include "store/Settings.h"
#include "store/TrustedKeys.h"
#include "store/SettingsFolder.h"
#include "store/SigningKeyFile.h"
#include "store/SigningSettings.h"
#include "store/UpdateHistory.h"
#include "store/VisibleText.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <exception>

namespace {

// Exit codes for scripts.
constexpr int NothingToUpdate = 0;
// As the help text tells it, 1 means updates found under --check but a program not updated under
// --update-all.
constexpr int UpdatesFound = 1;
constexpr int Failed = 2;
constexpr int NotSignedByATrustedPublisher = 4;
constexpr int MachinesBehind = 5;

// qPrintable() converts to the local 8-bit encoding; each call prints one line.
void print(const QString& line) { std::printf("%s\n", qPrintable(line)); }

// Fields separated by tabs, each shown with its control characters written out.
void printFields(const QStringList& fields)
{
    // Writing control characters out keeps a tab or line feed inside a field from adding columns
    // or lines to the output scripts read.
    QStringList shown;
    for (const QString& field : fields)
        shown << visibleText(field);
    print(shown.join(u'\t'));
}

// Messages get the "updater: " prefix and pass through visibleText() too, so a quoted name cannot
// start a new line on standard error.
void printProblem(const QString& text) { std::fprintf(stderr, "updater: %s\n", qPrintable(visibleText(text))); }

// The found entries as the window lists them.
class PrintedList final : public FoundUpdatesList {
public:
    bool shows(const FoundUpdates& entries) const override { return entries == shown; }
    // The texts are rebuilt with the entries, so after any show() they hold exactly the last list
    // shown, which check() prints.
    void show(const FoundUpdates& entries) override
    {
        shown = entries;
        texts.clear();
        for (const FoundUpdate& entry : entries)
            texts.append(entry.text);
    }
    int count() const override { return static_cast<int>(shown.size()); }
    // A printed list has no check boxes, so there is nothing to uncheck.
    void uncheckAll() override {}

    FoundUpdates shown;
    QStringList texts;
};

int check()
{
    const CommandLineSettings settings = loadReachableSettings();
    std::vector<ProgramRecord> programs;
    loadPrograms(programs, settings.folder);
    const TrustedKeys trusted = loadTrustedKeys(trustedKeyFolders(settings.folder));
    // Only an unsigned folder location takes this path; required trusted keys or a web location
    // send the check through readUpdateList() below.
    if (!trusted.required && !isWebLocation(settings.updateFolder)) {
        std::vector<UpdateRecord> updates;
        PrintedList found;
        findUpdates(!programs.empty(), true, programs, updates, settings.updateFolder, found);
        // Status is reported only when the folder holds an update.conf.
        if (platform::fileExists(systemPath(settings.updateFolder + QStringLiteral("update.conf"))))
            reportStatus({settings.updateFolder, settings.folder, programs, true, {}});
        for (const QString& text : found.texts)
            print(visibleText(text));
        // 0 when nothing was found, 1 otherwise.
        return found.texts.isEmpty() ? NothingToUpdate : UpdatesFound;
    }
    // A list on a web server is read as the window's check reads it. A signed list is judged
    // and read from the same bytes; a signature met while it is being replaced is looked at
    // again for a moment.
    const UpdateListReading reading = readUpdateList(
        {settings.updateFolder + QStringLiteral("update.conf"), programs, UpdateListCheck::RetryFor, trusted,
         webOptionsFor(settings.folder)});
    // Status is reported when the list was read or refused; it counts as a success only when it
    // was read without failure, and a refusal goes along as the reason.
    if (reading.fileRead || !reading.refusal.isEmpty())
        reportStatus({settings.updateFolder, settings.folder, programs, reading.fileRead && !reading.failure,
                      reading.refusal});
    // A refusal is checked before a failure and ends with exit code 4 without throwing.
    if (!reading.refusal.isEmpty()) {
        printProblem(reading.refusal);
        return NotSignedByATrustedPublisher;
    }
    // Rethrown so the handler in answerWithoutWindow() prints it and returns 2.
    if (reading.failure)
        std::rethrow_exception(reading.failure);
    // With no registered programs the exit code is 0 and nothing is printed, even if the list
    // names updates.
    if (programs.empty())
        return NothingToUpdate;
    for (const FoundUpdate& update : reading.found)
        print(visibleText(update.text));
    return reading.found.empty() ? NothingToUpdate : UpdatesFound;
}

int list()
{
    // The settings folder comes from the executable's own path.
    const QString folder = settingsFolderFor(applicationPathFrom(QCoreApplication::applicationFilePath()));
    std::vector<ProgramRecord> programs;
    loadPrograms(programs, folder);
    for (const ProgramRecord& program : programs)
        printFields({QString::number(program.id), readText(program.name), readText(program.path),
                     readText(program.version)});
    return 0;
}

int history(const QString& countText)
{
    bool valid = true;
    // An empty argument means 20; toInt() clears `valid` for text that is no number, and negatives
    // are refused as well, so "abc" and "-3" both throw Refusal.
    const int count = countText.isEmpty() ? 20 : countText.toInt(&valid);
    if (!valid || count < 0)
        throw Refusal(QStringLiteral("--history takes a number of entries, not \"%1\".").arg(countText));
    const QString folder = settingsFolderFor(applicationPathFrom(QCoreApplication::applicationFilePath()));
    // Lines written before names were shown safely may hold them raw.
    for (const QString& line : UpdateHistory(folder).lastLines(count))
        printFields(line.split(u'\t'));
    return 0;
}

// The fleet as its clients report it into the update location's "reports/".
// Machines silent for longer than the days given, or than the console's setting, are marked.
int fleet(const QString& location, const std::optional<QString>& silentDaysText)
{
    const QString settingsFolder = settingsFolderFor(applicationPathFrom(QCoreApplication::applicationFilePath()));
    // The console's saved setting is the default; a valid --silent-days replaces it, and an
    // invalid one is refused with the allowed range.
    int silentDays = loadSilentDays(settingsFolder);
    if (silentDaysText) {
        const std::optional<int> days = silentDaysFrom(*silentDaysText);
        if (!days)
            throw Refusal(QStringLiteral("--silent-days takes a number of days from %1 to %2, not \"%3\".")
                              .arg(SilentDays::Fewest)
                              .arg(SilentDays::Most)
                              .arg(visibleText(*silentDaysText)));
        silentDays = *days;
    }
    const Fleet machines = readFleetAt(location, webOptionsFor(settingsFolder));
    // The cutoff is now minus silentDays: with 7 days, a machine whose last read lies more than a
    // week back counts as silent.
    for (const QString& line : fleetLines(machines, QDateTime::currentDateTime().addDays(-silentDays)))
        print(line);
    // Passed-over files and lines go to standard error, so standard output holds only machine
    // lines.
    for (const QString& skipped : machines.skippedFiles)
        printProblem(QStringLiteral("passed over ") + skipped);
    if (machines.skippedLines > 0)
        printProblem(QStringLiteral("%1 lines of the status files were passed over").arg(machines.skippedLines));
    // Skipped files do not change the code: 5 only when a machine is behind.
    return machines.everyMachineUpToDate() ? NothingToUpdate : MachinesBehind;
}

// A key about to expire is told to whoever signs, whatever becomes of the signing.
void warnOfExpiringKeys(const QString& folder, const QByteArray& ownKey, std::int64_t now)
{
    // Any exception from reading the key list or making the warnings becomes one warning line, so
    // resign and cosign still go on to sign.
    try {
        for (const QString& warning : keyExpiryWarnings(publishedKeyList(folder), ownKey, now))
            printProblem(warning);
    } catch (const std::exception& error) {
        printProblem(QStringLiteral("Warning: ") + QString::fromUtf8(error.what()));
    }
}

// A missing key is a Refusal, which ends with exit code 2.
ed25519::KeyPair requiredSigningKey(const QString& keyFile)
{
    const std::optional<ed25519::KeyPair> key = loadSigningKey(keyFile);
    if (!key)
        throw Refusal(QStringLiteral("There is no signing key \"%1\" to sign with.").arg(keyFile));
    return *key;
}

// The unchanged publication in `folderText`, signed again with this user's signing key.
int resign(const QString& folderText)
{
    const QString keyFile = signingKeyFileName();
    const ed25519::KeyPair key = requiredSigningKey(keyFile);
    const std::int64_t now = secondsNow();
    // The expiry printed is now plus that many days: 30 days add 2,592,000 seconds.
    const int days = listExpiryDays(userSettingsFolder());
    const QString folder = withTrailingSeparator(folderText);
    warnOfExpiringKeys(folder, key.publicKey, now);
    try {
        const QString signedSerials = signedSerialsFolder(keyFile);
        // The serial this key last signed for this folder goes in, and the new one is remembered
        // only after resignPublication() returns, so a failed signing leaves the record as it was.
        const std::int64_t serial = resignPublication(folder, key, now, days, signedSerial(signedSerials, folder));
        rememberSignedSerial(signedSerials, folder, serial);
        print(QStringLiteral("serial %1, expires %2").arg(serial).arg(shownTime(now + std::int64_t(days) * 24 * 3600)));
        return 0;
    } catch (const UntrustedPublication& refusal) {
        printProblem(QString::fromUtf8(refusal.what()));
        return NotSignedByATrustedPublisher;
    }
}

// This user's signature added to the publication another signer exported in `folderText`.
int cosign(const QString& folderText)
{
    // Unlike resign, no serial is remembered and no expiry computed here: serial, expiry and
    // signer count come from the publication cosignPublication() returns.
    const ed25519::KeyPair key = requiredSigningKey(signingKeyFileName());
    const std::int64_t now = secondsNow();
    const QString folder = withTrailingSeparator(folderText);
    warnOfExpiringKeys(folder, key.publicKey, now);
    try {
        const Cosigning done = cosignPublication(folder, key, now);
        print(QStringLiteral("serial %1, expires %2, signatures %3 of %4")
                  .arg(done.publication.serial)
                  .arg(shownTime(done.publication.expires))
                  .arg(done.publication.signers.size())
                  .arg(done.threshold));
        return 0;
    } catch (const UntrustedPublication& refusal) {
        printProblem(QString::fromUtf8(refusal.what()));
        return NotSignedByATrustedPublisher;
    }
}

} // namespace

std::optional<int> answerWithoutWindow(int argc, char* argv[])
{
    // Needed for applicationFilePath() and arguments(); it is destroyed when this call returns.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Updater"));
    QCoreApplication::setApplicationVersion(QStringLiteral(UPDATER_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Keeps the installed programs up to date from a shared update folder.\n"
        "Without options it starts in the notification area. The options below answer\n"
        "without a window or a question, and work without a display.\n\n"
        "Exit codes of --check: 0 nothing to update, 1 updates found, 2 an error\n"
        "(said on standard error), 4 an update list not signed by a publisher this\n"
        "computer trusts, older than one it has seen, or expired.\n"
        "--update-all prints one line per program: NAME<TAB>updated<TAB>OLD -> NEW, or\n"
        "NAME<TAB>not updated<TAB>REASON. A running program is passed over unless\n"
        "--close-running is given. When Updater runs in the notification area, the\n"
        "request is handed to it and its result printed here. Exit codes: 0 every\n"
        "update applied or nothing to update, 1 a program not updated, 2 an error,\n"
        "3 another update is in progress (nothing was done), 4 the update list, or\n"
        "the files of an update, not as a publisher this computer trusts signed them\n"
        "(those updates were not applied).\n"
        "--fleet prints one line per machine and program as the clients report them\n"
        "in the folder's reports/: machine, user, program, installed version,\n"
        "published version, last result, last check, and \"silent\" for a machine that\n"
        "has not read the update list for more than --silent-days days (by default\n"
        "as set in the admin console's Fleet view, else 7), separated by tabs. Exit codes:\n"
        "0 every machine up to date, 5 a machine behind the published version,\n"
        "2 an error.\n"
        "--resign signs the publication in FOLDER again with this user's signing key,\n"
        "unchanged, with a higher serial and a later expiry. Exit codes: 0 signed,\n"
        "4 a published file or the list is not what this key signed (nothing signed),\n"
        "2 an error.\n"
        "--cosign adds this user's signature to the publication in FOLDER, where the\n"
        "key list asks for more than one; the rest stays byte for byte. Exit codes:\n"
        "0 signed, 4 the publication, its files or this key not fit to sign (nothing\n"
        "signed), 2 an error.\n"
        "The other options exit with 0, or 2 on an error."));
    // Help and version come from Qt and are answered before any command.
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption checkOption(
        QStringLiteral("check"), QStringLiteral("Check the update folder and print the updates found, one per line."));
    const QCommandLineOption listOption(QStringLiteral("list"),
                                        QStringLiteral("Print the registered programs: id, name, folder, version."));
    const QCommandLineOption historyOption(
        QStringLiteral("history"), QStringLiteral("Print the last N entries of the update history (default 20)."));
    const QCommandLineOption updateAllOption(
        QStringLiteral("update-all"),
        QStringLiteral("Apply every update found, without questions, and print what became of each program."));
    const QCommandLineOption closeRunningOption(
        QStringLiteral("close-running"),
        QStringLiteral("With --update-all: close a program that is running instead of passing it over."));
    const QCommandLineOption fleetOption(
        QStringLiteral("fleet"),
        QStringLiteral("Print the state every client reports in the update folder or web location FOLDER, one line "
                       "per machine and program."),
        QStringLiteral("FOLDER"));
    const QCommandLineOption silentDaysOption(
        QStringLiteral("silent-days"),
        QStringLiteral("With --fleet: mark the machines that have not read the update list for more than DAYS days."),
        QStringLiteral("DAYS"));
    const QCommandLineOption resignOption(
        QStringLiteral("resign"),
        QStringLiteral("Sign the unchanged publication in the update folder FOLDER again: a higher serial and a later "
                       "expiry, for a scheduled job."),
        QStringLiteral("FOLDER"));
    const QCommandLineOption cosignOption(
        QStringLiteral("cosign"),
        QStringLiteral("Add this user's signature to the publication in the update folder FOLDER, leaving the "
                       "others as they are."),
        QStringLiteral("FOLDER"));
    parser.addOptions({checkOption, listOption, historyOption, updateAllOption, closeRunningOption, fleetOption,
                       silentDaysOption, resignOption, cosignOption});
    parser.addPositionalArgument(QStringLiteral("N"), QStringLiteral("How many history entries --history prints."),
                                 QStringLiteral("[N]"));
    // Options of Qt's own (-style, -platform …) are not ours to refuse.
    (void)parser.parse(QCoreApplication::arguments());
    // Checked first, so --help with any other option prints only the help.
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        print(QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion());
        return 0;
    }
    // Commands are tried in this fixed order and only the first one set runs: --check with --list
    // runs only the check.
    try {
        if (parser.isSet(checkOption))
            return check();
        if (parser.isSet(listOption))
            return list();
        if (parser.isSet(historyOption))
            return history(parser.positionalArguments().value(0));
        if (parser.isSet(fleetOption))
            return fleet(parser.value(fleetOption), parser.isSet(silentDaysOption)
                                                        ? std::optional<QString>(parser.value(silentDaysOption))
                                                        : std::nullopt);
        if (parser.isSet(resignOption))
            return resign(parser.value(resignOption));
        if (parser.isSet(cosignOption))
            return cosign(parser.value(cosignOption));
        // --close-running only matters here; on its own it is refused below.
        if (parser.isSet(updateAllOption))
            return updateAllFromCommandLine(parser.isSet(closeRunningOption));
        // An option without its command is refused with exit code 2 rather than passed over.
        if (parser.isSet(closeRunningOption))
            throw Refusal(QStringLiteral("--close-running goes with --update-all."));
        if (parser.isSet(silentDaysOption))
            throw Refusal(QStringLiteral("--silent-days goes with --fleet."));
    } catch (const std::exception& error) {
        printProblem(QString::fromUtf8(error.what()));
        return Failed;
    }
    // No command option was given; as the help text says, without options Updater starts in the
    // notification area.
    return std::nullopt;
}
