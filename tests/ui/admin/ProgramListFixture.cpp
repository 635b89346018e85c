/*
 * Gives the tests a program list kept in a temporary folder. The constructor points the state's
 * settings folder at that folder. loadPrograms writes the given records as programs.conf there and
 * then loads the file into the state. The remaining helpers read back the file bytes, the ids and
 * the decoded names in list order.
 */
#include "tests/ui/admin/ProgramListFixture.h"

#include "store/RecordStores.h"
#include "store/RecordText.h"
#include "tests/support/Fixtures.h"

#include <QtTest>

ProgramListFixture::ProgramListFixture()
{
    // The trailing slash is required because programsFile appends the file name directly to
    // settingsFolder.
    state.settingsFolder = folder.path() + QLatin1Char('/');
}

void ProgramListFixture::loadPrograms(const QList<QByteArray>& records)
{
    writeFile(programsFile(), records.join());
    ::loadPrograms(state.programs, state.settingsFolder);
}

QString ProgramListFixture::programsFile() const { return state.settingsFolder + QStringLiteral("programs.conf"); }

QByteArray ProgramListFixture::programsFileBytes() const { return readFile(programsFile()); }

QList<std::int32_t> ProgramListFixture::ids() const
{
    QList<std::int32_t> result;
    for (const ProgramRecord& program : state.programs)
        result << program.id;
    return result;
}

QStringList ProgramListFixture::names() const
{
    QStringList result;
    for (const ProgramRecord& program : state.programs)
        result << readText(program.name);
    return result;
}

QByteArray programRecord(std::int32_t id, const QByteArray& name, const QByteArray& version)
{
    // The folder is always /apps/<name>/, matching the rows that programRow in the dialog tests
    // expects the grid to show.
    return recordBytes(id, name, "/apps/" + name + "/", version);
}
