// Environment scopes for tests of the installation values: a variable set or
// removed for a scope, and a private XDG config/data home with the INI file.
#pragma once

#include "support/temp_dir.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace ov_test {

// Sets (or with nullopt removes) an environment variable for the scope.
class EnvVar {
public:
    EnvVar(const char *name, std::optional<std::string> value) : name_(name)
    {
        if (const char *old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~EnvVar()
    {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    EnvVar(const EnvVar &) = delete;
    EnvVar &operator=(const EnvVar &) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// A fresh XDG config and data home without OV_HOME/OV_DAT_HOME in the
// environment; ini() writes the program's INI file.
class XdgHome {
public:
    XdgHome()
        : config_("XDG_CONFIG_HOME", dir_.file("config")), data_("XDG_DATA_HOME", dir_.file("data")),
          home_("OV_HOME", std::nullopt), datHome_("OV_DAT_HOME", std::nullopt)
    {
    }
    const TempDir &dir() const { return dir_; }
    std::string iniPath() const { return dir_.file("config/k.e.l. Rechenzentrum GmbH/Ovanta2.ini"); }
    void ini(const std::string &content) const { dir_.write("config/k.e.l. Rechenzentrum GmbH/Ovanta2.ini", content); }
    std::string dataFile(const std::string &name) const { return dir_.file("data/" + name); }

private:
    TempDir dir_;
    EnvVar config_, data_, home_, datHome_;
};

} // namespace ov_test
