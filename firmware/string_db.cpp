#include "string_db.h"

const char* LanguageCodes() { // built in S07
    return "";
}
