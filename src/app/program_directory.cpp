/*
 * Chooses writable folders by trying to create a file in the executable's folder. When that fails,
 * the help page and version copy go to a per-user cache folder, while the list requester starts in
 * the home folder. Both results are UTF-8 and end in a slash.
 */
#include "app/program_directory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace dumfr {

namespace {

QString WithSeparator(QString folder) {
    if (!folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    return folder;
}

// Asks by trying: permission bits alone do not tell about read-only mounts.
bool CanCreateFilesIn(const QString& folder) {
    if (!QFileInfo(folder).isDir()) {
        return false;
    }
    // The probe file is deleted again when it goes out of scope.
    QTemporaryFile probe(WithSeparator(folder) + QStringLiteral(".dumfr-XXXXXX"));
    return probe.open();
}

QString PrivateFolder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty()) {
        base = QDir::homePath() + QStringLiteral("/.cache");
    }
    const QString folder = base + QStringLiteral("/datenumformer");
    QDir().mkpath(folder);
    // mkpath leaves the permissions of an existing folder alone, so they are narrowed to the owner
    // here whether or not it was just made.
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

}  // namespace

std::string WritableProgramDirectory(const std::string& executableFolder) {
    const QString folder =
        QString::fromUtf8(executableFolder.data(), static_cast<qsizetype>(executableFolder.size()));
    // PrivateFolder creates its folder, so it runs only when the executable's folder is refused.
    const QString chosen = CanCreateFilesIn(folder) ? folder : PrivateFolder();
    return WithSeparator(chosen).toUtf8().toStdString();
}

std::string ListSaveStartFolder() {
    const QString folder = QCoreApplication::applicationDirPath();
    return WithSeparator(CanCreateFilesIn(folder) ? folder : QDir::homePath())
        .toUtf8()
        .toStdString();
}

std::string ProgramDirectory() {
    return WritableProgramDirectory(QCoreApplication::applicationDirPath().toUtf8().toStdString());
}

}  // namespace dumfr
