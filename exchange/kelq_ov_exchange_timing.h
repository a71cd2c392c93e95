// The waiting times of the exchange with the data centre: the limit of one
// HTTP request, the interval of the document re-check and how long the
// browser page's opener is given to say that it could not open it. One
// setting, so tests can shorten them; the program keeps the defaults.
// Not a user setting: config.xml holds none of these.
#pragma once

struct kelqOVExchangeTiming {
    int requestTimeoutMs = 30000; // whole request, connection included
    int docRecheckMs = 60000;     // between two document checks while waiting
    int openerVerdictMs = 5000;   // an opener still running then has started a browser
};

// The process's timing, the defaults unless a test changed them.
kelqOVExchangeTiming &kelq_ovExchangeTiming();
