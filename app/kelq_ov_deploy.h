// The values that belong to a deployment rather than to the program: the data
// centre's transfer and portal addresses, its mail addresses (EW-Modus
// sender, where runs are mailed, its own domain, the upload's placeholder
// return address) and the maker's texts of the about box. They stand on reserved
// example domains until the deployment names its own.
// Not settings of the user: those live in config.xml.
#pragma once

// Program version shown in the about box and the application information.
inline constexpr const char *kelq_ovVersion = "2.0.88";

// Transfer address that older settings files still name; replaced by the
// current default when the settings are loaded.
inline constexpr const char *kelq_ovOldTransferUrl = "http://www.rechenzentrum.example/tz_scripts/ov_transfer.cgi";
// Current default transfer address written in its place.
inline constexpr const char *kelq_ovDefaultTransferUrl = "http://transfer.rechenzentrum.example/tz/scripts/ov_transfer.cgi";
// Transfer address used when the settings name none.
inline constexpr const char *kelq_ovBuiltinTransferUrl = "http://transfer.rechenzentrum.example/tz/scripts/ov_transfer.cgi";
// Sender address of the package written when an EW-Modus window closes.
inline constexpr const char *kelq_ovEWSender = "auswertung@rechenzentrum.example";
// Where the user mails a period package made with the way "E-Mail".
inline constexpr const char *kelq_ovRunMail = "daten@rechenzentrum.example";
// The data centre's own mail domain: its own addresses are not offered as
// the return address of its test company.
inline constexpr const char *kelq_ovOwnMailDomain = "rechenzentrum.example";
// Return address sent with a direct upload when the user gave none.
inline constexpr const char *kelq_ovUploadPlaceholderMail = "keine-adresse@rechenzentrum.example";
// Sender address written into the request of the settings' connection test.
inline constexpr const char *kelq_ovTestMail = "verbindungstest@rechenzentrum.example";
// The data centre's update directory and the folder of this platform's
// files in it ("linux": this build installs Linux programs; the other
// platform's folder is "win"); index and files come over verified TLS.
// What a data centre serves there: docs/updater.md.
inline constexpr const char *kelq_ovUpdateBaseUrl = "https://update.rechenzentrum.example/tz/update/ov2";
inline constexpr const char *kelq_ovUpdatePlatform = "linux";
// The data centre's document portal.
inline constexpr const char *kelq_ovPortalUrl = "https://portal.rechenzentrum.example/";

// About box: product, maker, first year of the copyright range and the two
// offices (postal address lines; web, telephone, fax, e-mail).
inline constexpr const char *kelq_ovAboutProduct = "k.e.l. Ovanta";
inline constexpr const char *kelq_ovAboutMaker = "k.e.l. Rechenzentrum GmbH";
inline constexpr int kelq_ovAboutFirstYear = 2002;
struct kelqOVOffice {
    const char *name;
    const char *street;
    const char *town;
    const char *web;
    const char *phone;
    const char *fax;
    const char *mail;
};
inline constexpr kelqOVOffice kelq_ovAboutOffices[2] = {
    {"k.e.l. Rechenzentrum GmbH", "Musterstraße 1", "12345 Musterstadt", "www.rechenzentrum.example",
     "Tel. 01234 56789-0", "Fax 01234 56789-99", "info@rechenzentrum.example"},
    {"k.e.l. Rechenzentrum GmbH, Niederlassung Nord", "Beispielweg 7", "54321 Beispielhausen",
     "nord.rechenzentrum.example", "Tel. 04321 9876-0", "Fax 04321 9876-99", "nord@rechenzentrum.example"},
};
