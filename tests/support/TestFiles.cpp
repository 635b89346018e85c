/*
 * Makes test data: two deterministic byte generators, and a function that lays out a Files map as
 * folders, files and symbolic links under a root. create fails the running test through QVERIFY
 * when a folder or link cannot be made.
 */
#include "tests/support/TestFiles.h"

#include "tests/support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

QByteArray pattern(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + seed * 13) % 251);
    return bytes;
}

QByteArray noise(qsizetype size, quint64 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint64 state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (char& byte : bytes) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Each byte is the top eight bits of a linear congruential state. The output therefore
        // depends only on seed and size.
        byte = char(state >> 56);
    }
    return bytes;
}

void create(const QString& root, const Files& files)
{
    for (auto file = files.begin(); file != files.end(); ++file) {
        const QString path = root + '/' + file.key();
        // The parent folder is made for every entry, links included, before the entry itself.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        if (file.key().endsWith('/'))
            QVERIFY(QDir().mkpath(path));
        else if (file.value().startsWith("->"))
            QVERIFY(QFile::link(QString::fromUtf8(file.value().mid(2)), path));
        else
            writeFile(path, file.value());
    }
}
