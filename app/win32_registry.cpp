// The program's two installation values and its ".ov2" file type, kept where
// a Linux desktop keeps such things: an INI file under the user's config
// directory (environment variables win) and a MIME package with a desktop
// entry under the user's data directory. Every file is written through the
// safe-write helper; nothing here shows a dialog.
#include "app/win32_registry.h"

#include "base/kel_atomic_file.h"
#include "base/kel_system.h"

#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// $name when it is an absolute path, else $HOME/<fallback>.
std::string xdgDir(const char *name, const char *fallback)
{
    const char *v = std::getenv(name);
    if (v && v[0] == '/')
        return v;
    const char *home = std::getenv("HOME");
    return std::string(home ? home : "") + "/" + fallback;
}

std::string dataHome()
{
    return xdgDir("XDG_DATA_HOME", ".local/share");
}

// Creates dir and its missing parents (mode 0700 for new ones). 0 on
// success, else errno.
int makePath(const std::string &dir)
{
    std::string part;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = dir.find('/', pos + 1);
        part = dir.substr(0, pos);
        if (part.empty())
            continue;
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    struct stat sb;
    if (::stat(dir.c_str(), &sb) != 0)
        return errno;
    return S_ISDIR(sb.st_mode) ? 0 : ENOTDIR;
}

// Writes through the safe-write helper; on failure pushes one line in this
// function's frame with the helper's reason.
int writeFile(kel_el_estack *st, const char *loc, const std::string &path, const std::string &data)
{
    kel_el_estack *inner = kel_err_new();
    int rc = kel_write_file_atomic(path, data, inner, 0644);
    if (rc != 0) {
        std::string why;
        kel_err_pop(inner, &why, nullptr);
        kel_err_push(st, -1, "%s: %s; %s", loc, path.c_str(), why.c_str());
    }
    kel_err_free(inner);
    return rc;
}

// The program path as one argument of a desktop entry's Exec key: quoted,
// with the characters that the quoting rules name escaped, then escaped once
// more for the string value of the entry. None for a path a desktop entry
// cannot carry (control characters).
std::optional<std::string> execArgument(const std::string &path)
{
    std::string arg = "\"";
    for (char c : path) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return std::nullopt;
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            arg += '\\';
        if (c == '%')
            arg += '%';
        arg += c;
    }
    arg += '"';
    std::string value;
    for (char c : arg) {
        if (c == '\\')
            value += '\\';
        value += c;
    }
    return value;
}

std::string xmlEscape(const char *text)
{
    std::string out;
    for (const char *p = text; *p; ++p) {
        switch (*p) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += *p;
        }
    }
    return out;
}

constexpr const char *kMimeType = "application/ovanta2";
constexpr const char *kTypeName = "k.e.l. Ovanta2 Datei";

// Refreshes a desktop cache in the background; whether it works does not
// matter to the program.
void refreshCache(const char *tool, const std::string &dir)
{
    const QString exe = QStandardPaths::findExecutable(QString::fromLatin1(tool));
    if (!exe.isEmpty())
        QProcess::startDetached(exe, {QString::fromStdString(dir)});
}

QString iniQuoted(const QString &value)
{
    QString out = QStringLiteral("\"");
    for (QChar c : value) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

} // namespace

std::string win32RegIniPath()
{
    return xdgDir("XDG_CONFIG_HOME", ".config") + "/k.e.l. Rechenzentrum GmbH/Ovanta2.ini";
}

std::optional<std::string> win32RegVar(kel_el_estack *st, const char *name, bool optional)
{
    const char *env = std::getenv(name);
    if (env && *env)
        return std::string(env);

    const std::string path = win32RegIniPath();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        kel_err_push(st, -1, "%s: '%s'; %s", KEL_LOC, path.c_str(), kel_errno_text("open()").c_str());
        return std::nullopt;
    }
    ::close(fd);
    QSettings ini(QString::fromStdString(path), QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        kel_err_push(st, -1, "%s: '%s'; %s", KEL_LOC, path.c_str(), "ungültiges INI-Format");
        return std::nullopt;
    }
    const QVariant v = ini.value(QString::fromUtf8(name));
    if (!v.isValid()) {
        if (!optional)
            kel_err_push(st, -1, "%s: %s; %s; %d", KEL_LOC, name,
                         kel_win_error_text("QSettings::value()", ENOENT).c_str(), ENOENT);
        return std::nullopt;
    }
    return v.toString().toStdString();
}

std::optional<std::string> win32RegOvHome(kel_el_estack *st)
{
    return win32RegVar(st, "OV_HOME", false);
}

std::optional<std::string> win32RegOvDatHome(kel_el_estack *st)
{
    return win32RegVar(st, "OV_DAT_HOME", true);
}

int win32RegSetOvFiletype(kel_el_estack *st, const char *programPath, bool force)
{
    const std::string data = dataHome();
    const std::string mimeDir = data + "/mime";
    const std::string packages = mimeDir + "/packages";
    const std::string apps = data + "/applications";
    const std::string package = packages + "/ovanta2.xml";
    const std::string desktop = apps + "/KEL.Ovanta2File.desktop";

    struct stat sb;
    if (!force && ::lstat(package.c_str(), &sb) == 0)
        return 0;
    // A desktop that cannot take registrations is not an error.
    if (makePath(packages) != 0 || makePath(apps) != 0)
        return 0;

    const std::optional<std::string> exec = execArgument(programPath ? programPath : "");
    if (!exec) {
        kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, desktop.c_str(),
                     "der Programmpfad enthält Steuerzeichen");
        return 1;
    }
    const std::string entry = std::string("[Desktop Entry]\n"
                                          "Type=Application\n"
                                          "Name=") +
                              kTypeName + "\nExec=" + *exec + " %f\nMimeType=" + kMimeType +
                              ";\nNoDisplay=true\nTerminal=false\n";
    const std::string mime = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                         "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                                         "  <mime-type type=\"") +
                             kMimeType + "\">\n    <comment>" + xmlEscape(kTypeName) +
                             "</comment>\n    <glob pattern=\"*.ov2\"/>\n  </mime-type>\n</mime-info>\n";
    if (writeFile(st, KEL_LOC, desktop, entry) != 0)
        return 1;
    if (writeFile(st, KEL_LOC, package, mime) != 0)
        return 1;
    refreshCache("update-mime-database", mimeDir);
    refreshCache("update-desktop-database", apps);
    return 0;
}

int win32RegExtensionExist(const char *keyName, int *exists, kel_el_estack *st)
{
    const std::string package = dataHome() + "/mime/packages/" + (keyName ? keyName : "") + ".xml";
    struct stat sb;
    if (::stat(package.c_str(), &sb) == 0) {
        *exists = 1;
        return 0;
    }
    *exists = 0;
    if (errno == ENOENT || errno == ENOTDIR)
        return 0;
    kel_err_push(st, -1, "%s: '%s'; %s", KEL_LOC, package.c_str(), kel_errno_text("stat()").c_str());
    return 1;
}

int win32RegSetOvRegVal(kel_el_estack *st, const char *datHome)
{
    const std::string path = win32RegIniPath();
    const std::string dir = path.substr(0, path.rfind('/'));
    if (int err = makePath(dir); err != 0) {
        kel_err_push(st, -1, "%s: '%s'; %s", KEL_LOC, dir.c_str(), kel_win_error_text("mkdir()", err).c_str());
        return 1;
    }
    // Keys are kept by group; the file is written whole, never edited in place.
    std::map<QString, std::vector<std::pair<QString, QString>>> groups;
    {
        QSettings ini(QString::fromStdString(path), QSettings::IniFormat);
        for (const QString &key : ini.allKeys()) {
            if (key == QLatin1String("OV_DAT_HOME"))
                continue;
            const qsizetype slash = key.indexOf(QLatin1Char('/'));
            const QString group = slash < 0 ? QStringLiteral("General") : key.left(slash);
            groups[group].emplace_back(slash < 0 ? key : key.mid(slash + 1), ini.value(key).toString());
        }
    }
    groups[QStringLiteral("General")].emplace_back(QStringLiteral("OV_DAT_HOME"),
                                                   QString::fromUtf8(datHome ? datHome : ""));
    QString text;
    for (const auto &[group, keys] : groups) {
        text += QLatin1Char('[') + group + QStringLiteral("]\n");
        for (const auto &[key, value] : keys)
            text += key + QLatin1Char('=') + iniQuoted(value) + QLatin1Char('\n');
        text += QLatin1Char('\n');
    }
    return writeFile(st, KEL_LOC, path, text.toStdString());
}
