// Defines the constructor and destructor pair every data-file record type
// has: NAME_new returns an empty record owned by the caller, NAME_free
// frees its fields and the record (NULL is ignored). For the .cpp files of
// the data files only; the declarations stay in each file's header.
#pragma once

#include <memory>

#define OV_XML_RECORD_NEW_FREE(NAME, TYPE)                                                                             \
    std::unique_ptr<TYPE> NAME##_new()                                                                                 \
    {                                                                                                                  \
        return std::make_unique<TYPE>();                                                                               \
    }                                                                                                                  \
    void NAME##_free(TYPE *rec)                                                                                        \
    {                                                                                                                  \
        delete rec;                                                                                                    \
    }
