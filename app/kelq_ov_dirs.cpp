// Company and period directories: names, recognition, counts, creation.
#include "app/kelq_ov_dirs.h"

#include "base/kel_err.h"
#include "base/kel_format.h"
#include "base/kel_string.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

std::string kelq_ov_periodName(int jahr, int von, int bis)
{
    return kel_format("%04d%02d%02d", jahr, von, bis == von ? 0 : bis);
}

std::string kelq_ov_firmaDir(const std::string &datHome, int fkn)
{
    return datHome + kel_format("/spool/%06d", fkn);
}

std::string kelq_ov_zrDir(const std::string &datHome, int fkn, int jahr, int von, int bis)
{
    return kelq_ov_firmaDir(datHome, fkn) + "/" + kelq_ov_periodName(jahr, von, bis);
}

bool kelq_ov_isFile(const std::string &path)
{
    struct stat sb;
    return ::stat(path.c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
}

bool kelq_ov_isDir(const std::string &path)
{
    struct stat sb;
    return ::stat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

std::vector<std::string> kelq_ov_digitDirs(const std::string &dir, size_t digits)
{
    std::vector<std::string> out;
    DIR *d = ::opendir(dir.c_str());
    if (!d)
        return out;
    while (struct dirent *e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.size() != digits || !kel_str_isdigit(name.c_str()))
            continue;
        if (kelq_ov_isDir(dir + "/" + name))
            out.push_back(std::move(name));
    }
    ::closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> kelq_ov_firmaDirs(const std::string &datHome)
{
    return kelq_ov_digitDirs(datHome + "/spool", 6);
}

std::vector<std::string> kelq_ov_zrDirs(const std::string &datHome, int fkn)
{
    return kelq_ov_digitDirs(kelq_ov_firmaDir(datHome, fkn), 8);
}

int kelq_ov_firmaCount(const std::string &datHome)
{
    return static_cast<int>(kelq_ov_firmaDirs(datHome).size());
}

int kelq_ov_zrCount(const std::string &datHome, int fkn)
{
    return static_cast<int>(kelq_ov_zrDirs(datHome, fkn).size());
}

int kelq_ov_zrCreate(const std::string &datHome, int fkn, int von, int bis, int jahr, kel_el_estack *st)
{
    const std::string firma = kelq_ov_firmaDir(datHome, fkn);
    if (::mkdir(firma.c_str(), 0755) != 0 && errno != EEXIST) {
        kel_err_push(st, -1, "%s: %s; %s", KEL_LOC_FN("kelqOV:zrCreate"), firma.c_str(),
                     kel_errno_text("mkdir()").c_str());
        return 1;
    }
    // mkdir decides "exists" in one step, for any kind of entry of that name.
    const std::string zr = firma + "/" + kelq_ov_periodName(jahr, von, bis);
    if (::mkdir(zr.c_str(), 0755) != 0) {
        if (errno == EEXIST)
            kel_err_push(st, -1, "%s: Das Verzeichnis %s existiert bereits!", KEL_LOC_FN("kelqOV:zrCreate"),
                         zr.c_str());
        else
            kel_err_push(st, -1, "%s: %s; %s", KEL_LOC_FN("kelqOV:zrCreate"), zr.c_str(),
                         kel_errno_text("mkdir()").c_str());
        return 1;
    }
    return 0;
}

bool kelq_ov_ewZrIsNewer(int zJahr, int zVon, int zBis, int jahr, int von, int bis)
{
    auto number = [](int j, int v, int b) { return (static_cast<long long>(j) * 100 + v) * 100 + (b == v ? 0 : b); };
    return number(zJahr, zVon, zBis) > number(jahr, von, bis);
}
