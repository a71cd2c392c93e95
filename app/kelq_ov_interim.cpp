// Stand-ins for the members of kelqOV that the start-up sequence and the
// working state define (kelq_ov_startup.cpp, kelq_ov_state.cpp). They give a
// window without company or period. This file goes when those files come.
#include "app/kelq_ov.h"

int kelqOV::fkn() const { return 0; }
int kelqOV::zrVon() const { return 0; }
int kelqOV::zrBis() const { return 0; }
int kelqOV::zrJahr() const { return 0; }
void kelqOV::setZR(int, int, int, int) {}
QString kelqOV::zrPath() const { return QString(); }
const char *kelqOV::password() const { return "xj"; }
ov_xml_user *kelqOV::user() const { return nullptr; }
int kelqOV::checkIntegrity() { return 0; }
int kelqOV::createDefaultUser() { return 0; }
int kelqOV::getPassword() { return 0; }
bool kelqOV::passwordOk(const char *) { return false; }
bool kelqOV::isReadyForNewZR(int) { return true; }
bool kelqOV::isImported(int) { return false; }
int kelqOV::firmaCount() const { return 0; }
int kelqOV::zrCount(int) const { return 0; }
bool kelqOV::hasBuchungen() { return false; }
bool kelqOV::hasImportedBuchungen() { return false; }
int kelqOV::countUncheckedBuchungen() { return 0; }
void kelqOV::initState() {}
void kelqOV::freeState() {}
void kelqOV::init() {}
void kelqOV::onChangePassword() {}
void kelqOV::onDatenImport() {}
