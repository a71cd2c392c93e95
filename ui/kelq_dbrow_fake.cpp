// The warning stubs behind the row binding; no form of this program binds a
// row, so reaching one of them means a binding was made by mistake.
#include "ui/kelq_dbrow_fake.h"

#include "base/kel_err.h"

#include <cstdio>
#include <string>

namespace {

void warn(const std::string &loc)
{
    std::fprintf(stderr, "Warning: %s called\n", loc.c_str());
}

// Located under the row layer's call names, not the class's.
#define WARN(fn) warn(kel_err_location(fn, __LINE__, __FILE_NAME__))

class FakeLayer : public DbRowLayer {
public:
    int tabFree(dbrow_tab *tab) override
    {
        WARN("dbrow_tab_free");
        delete tab;
        return 0;
    }
    int tabQuery(dbrow_tab *, int, int) override
    {
        WARN("dbrow_tab_query");
        return 0;
    }
    void rowcacheMarkChanged(dbrow_rowcache *, const dbrow_col *) override { WARN("dbrow_rowcache_mark_changed"); }
    void rowcacheSetNull(dbrow_rowcache *, const dbrow_col *, bool) override { WARN("dbrow_rowcache_set_null"); }
    int rowcacheDel(dbrow_tab *, dbrow_rowcache *) override
    {
        WARN("dbrow_rowcache_del");
        return 0;
    }
    int rowcacheLock(dbrow_rowcache *) override
    {
        WARN("dbrow_rowcache_lock");
        return 0;
    }
};

} // namespace

DbRowLayer *dbrow_win_fake()
{
    static FakeLayer layer;
    return &layer;
}
