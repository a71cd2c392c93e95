// The waiting times of the exchange with the data centre: the limit of one
// HTTP request and the interval of the document re-check. One setting, so
// tests can shorten both; the program keeps the defaults.
// Not a user setting: config.xml holds none of these.
#pragma once

struct kelqOVExchangeTiming {
    int requestTimeoutMs = 30000; // whole request, connection included
    int docRecheckMs = 60000;     // between two document checks while waiting
};

// The process's timing, the defaults unless a test changed them.
kelqOVExchangeTiming &kelq_ovExchangeTiming();
