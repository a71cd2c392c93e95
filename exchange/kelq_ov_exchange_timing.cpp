// The process's one timing record.
#include "exchange/kelq_ov_exchange_timing.h"

kelqOVExchangeTiming &kelq_ovExchangeTiming()
{
    static kelqOVExchangeTiming timing;
    return timing;
}
