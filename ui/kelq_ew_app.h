// The application frame: the first object main() creates. It builds the
// application object, gives it the process-wide error stack and the program
// name, takes the frame's own options ("-u", "-A", "-H") off the command line
// and checks that the frame home is known. Not the place for program options:
// main() parses what is left.
#pragma once

#include "ui/kelq_application.h"

#include <memory>
#include <optional>
#include <string>

// What the frame takes off the command line.
struct kelqEWOptions {
    std::optional<std::string> login; // "-u <name>": becomes EW_LOGNAME
    std::optional<std::string> home;  // "-H <dir>": becomes EW_HOME
    int flags = 0;                    // "-A" ORs 0xb into it
};

// Removes "-u <name>", "-A" and "-H <dir>" (the last of each wins) into opts.
// "-u" or "-H" standing last, without its value, is dropped alone. Anything
// else stays (kelq_removeArgs rules). Changes no environment variable.
void kelq_takeEWOptions(int &argc, char **argv, kelqEWOptions &opts);

class kelqEWApplication {
public:
    // Creates the application object from argc/argv (see kelQApplication),
    // installs the process-wide error stack titled argv[0], sets the program
    // name when given and loads geometry hints when a name is given. Then
    // takes the frame options: a login name is put into the environment as
    // EW_LOGNAME, a home as EW_HOME; when that fails "%s: putenv() fails" is
    // pushed and the object stays not ok. Finally "%s: EW_HOME not set" is
    // pushed unless the frame home is known. The last argument is unused.
    kelqEWApplication(int &argc, char **argv, const char *programName, const char *geometryName,
                      int flags, int unused);
    ~kelqEWApplication();
    kelqEWApplication(const kelqEWApplication &) = delete;
    kelqEWApplication &operator=(const kelqEWApplication &) = delete;

    // False after a failed construction; main() then reports and exits 1.
    bool isOk() const { return ok_; }
    // Ends the process through kelQApplication::exit.
    [[noreturn]] void exit(int status);

    kelQApplication *application() const { return app_.get(); }
    const char *login() const { return login_ ? login_->c_str() : nullptr; }
    int flags() const { return flags_; }

private:
    std::unique_ptr<kelQApplication> app_;
    std::optional<std::string> login_;
    int flags_ = 0;
    bool ok_ = false;
};

// The frame object; set only when its construction succeeded.
extern kelqEWApplication *kelqEWApp;
