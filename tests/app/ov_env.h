// A private XDG config and data home with the program's INI file, for tests
// of the installation values.
#pragma once

#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <string>

namespace ov_test {

// A fresh XDG config and data home without OV_HOME/OV_DAT_HOME in the
// environment; ini() writes the program's INI file.
class XdgHome {
public:
    XdgHome()
        : config_("XDG_CONFIG_HOME", dir_.file("config")), data_("XDG_DATA_HOME", dir_.file("data")),
          home_("OV_HOME", nullptr), datHome_("OV_DAT_HOME", nullptr)
    {
    }
    const TempDir &dir() const { return dir_; }
    std::string iniPath() const { return dir_.file("config/k.e.l. Rechenzentrum GmbH/Ovanta2.ini"); }
    void ini(const std::string &content) const { dir_.write("config/k.e.l. Rechenzentrum GmbH/Ovanta2.ini", content); }
    std::string dataFile(const std::string &name) const { return dir_.file("data/" + name); }

private:
    TempDir dir_;
    ScopedEnv config_, data_, home_, datHome_;
};

} // namespace ov_test
