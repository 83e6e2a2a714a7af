#include "SimEepromCommands.h"

#include "SimConsole.h"
#include "SimI2C.h"

#include <string>
#include <vector>

void SimAddEepromCommands(SimConsole& console, std::ostream& out) {
    console.addCommand("save-eeprom", "save-eeprom FILE  write the device memory (0xA0) to FILE",
                       [&out](const std::vector<std::string>& a, std::string& error) {
                           if (a.size() != 2 || a[1].empty()) {
                               error = "Usage: save-eeprom FILE";
                               return false;
                           }
                           if (!eep_int) {
                               error = "No device memory";
                               return false;
                           }
                           // The file is replaced whole or not at all.
                           if (eep_int->saveToFile(a[1].c_str()) != 0) {
                               error = "Cannot write " + a[1];
                               return false;
                           }
                           out << "EEPROM saved to " << a[1] << std::endl;
                           return true;
                       });
}
