/*
 * Gates the admin console behind a password and runs it modally. adminConsoleLogin compares the
 * SHA-256 digest of the typed entry with a stored digest. openAdminConsole builds the console over
 * the shared updater state, registers it as the open instance for its lifetime, fills it, places
 * it beside the opener and runs it.
 */
#include "ui/admin/AdminConsoleOpener.h"

#include "ui/admin/AdminConsole.h"
#include "ui/common/BesideOpener.h"
#include "ui/common/OpenInstance.h"
#include "ui/common/Prompts.h"

#include <QCryptographicHash>

#include <memory>

namespace {

// The password is kept as its SHA-256 digest, so the executable does not give it away.
bool isAdministratorPassword(const QString& entry)
{
    static const QByteArray digest =
        QByteArray::fromHex("e474235bb2b2bcff9e3e9f29abb860a49b136673de27afa9d215fabb9d0c9c2c");
    // The entry is hashed as UTF-8 bytes, and all 32 bytes of the digest must be equal.
    return QCryptographicHash::hash(entry.toUtf8(), QCryptographicHash::Sha256) == digest;
}

} // namespace

bool adminConsoleLogin()
{
    const QString entry = prompts().passwordBox(QStringLiteral("Admin Console Login"), QStringLiteral("Enter Password"));
    if (!isAdministratorPassword(entry))
        return false;
    prompts().message(QStringLiteral(
        "If your name isn't Torvin. Please don't use this feature! In this case please Select Close Button!"),
                      MessageKind::Warning);
    return true;
}

void openAdminConsole(UpdaterState& state, QWidget* opener)
{
    const auto console = std::make_unique<AdminConsole>(state);
    // Declared after `console`, so it is destroyed first: shownAdminConsole is let go before the
    // console is deleted.
    const OpenInstance<AdminConsole> open(shownAdminConsole, *console);
    console->fillFromState();
    if (opener)
        moveBesideOpener(*console, *opener);
    console->exec();
}
