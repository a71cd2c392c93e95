// The application frame: options, environment and the process-wide stack.
// The toolkit and the application object's own options are handled there.
#include "ui/kelq_ew_app.h"

#include "base/kel_err.h"

#include <cstdlib>
#include <cstring>

kelqEWApplication *kelqEWApp = nullptr;

void kelq_takeEWOptions(int &argc, char **argv, kelqEWOptions &opts)
{
    // The lambda returns how many entries to remove: 0 keeps the argument, 1 removes it alone, 2
    // removes it with its value.
    kelq_removeArgs(argc, argv, [&opts](const char *arg, const char *value) {
        if (std::strcmp(arg, "-A") == 0) {
            opts.flags |= 0xb;
            return 1;
        }
        if (std::strcmp(arg, "-u") == 0 || std::strcmp(arg, "-H") == 0) {
            // arg[1] picks the field; a later occurrence overwrites an earlier one.
            if (value)
                (arg[1] == 'u' ? opts.login : opts.home) = value;
            return value ? 2 : 1;
        }
        return 0;
    });
}

kelqEWApplication::kelqEWApplication(int &argc, char **argv, const char *programName,
                                     const char *geometryName, int flags, int)
    : flags_(flags)
{
    app_ = std::make_unique<kelQApplication>(argc, argv);
    kel_el_estack *st = ew_estack_anchor_get();
    kel_err_set_text(st, argc > 0 ? argv[0] : nullptr);
    app_->useErrorStack(st);
    if (programName)
        app_->setName(programName);
    if (geometryName)
        app_->loadGeometryHints(geometryName);

    kelqEWOptions opts;
    kelq_takeEWOptions(argc, argv, opts);
    // The command-line flags are ORed onto the ones given, so they add bits and never clear them.
    flags_ |= opts.flags;
    if (opts.login) {
        login_ = opts.login;
        // setenv copies; the old putenv kept a pointer into a reused buffer.
        if (setenv("EW_LOGNAME", login_->c_str(), 1) != 0) {
            kel_err_push(st, -1, "%s: putenv() fails", KEL_LOC);
            // Each failure returns before kelqEWApp is set and ok_ becomes true.
            return;
        }
    }
    if (opts.home && setenv("EW_HOME", opts.home->c_str(), 1) != 0) {
        kel_err_push(st, -1, "%s: putenv() fails", KEL_LOC);
        return;
    }
    if (!ew_home()) {
        kel_err_push(st, -1, "%s: EW_HOME not set", KEL_LOC);
        return;
    }
    kelqEWApp = this;
    ok_ = true;
}

kelqEWApplication::~kelqEWApplication() = default;

void kelqEWApplication::exit(int status)
{
    // The login is dropped before the application object is told to exit.
    login_.reset();
    app_->exit(status);
}
