#pragma once

#include "store/RecordText.h"
#include "store/Records.h"

#include <QString>

// The records the engine's update tests start from: a published update of the list, and the
// program registered on this computer that it is for.
inline UpdateRecord publishedUpdate(const char* name, const char* version, bool wholeFolder)
{
    UpdateRecord record = zeroRecord<UpdateRecord>();
    record.id = 1;
    storeText(record.name, QString::fromLatin1(name));
    storeText(record.version, QString::fromLatin1(version));
    record.complete = wholeFolder ? 1 : 0;
    return record;
}

inline ProgramRecord registeredProgram(const char* name, const QString& folder, const char* version = "1")
{
    ProgramRecord program = zeroRecord<ProgramRecord>();
    program.id = 1;
    storeText(program.name, QString::fromLatin1(name));
    storeText(program.path, folder);
    storeText(program.version, QString::fromLatin1(version));
    return program;
}
