// JUnit XML for a run of scenario scripts: one test case per script.
#pragma once

#include <string>
#include <vector>

struct JUnitCase {
    std::string name; // the script as it was named
    std::string file; // its path
    double wall_seconds = 0;
    bool failed = false;
    std::string message; // the failing line
    std::string details; // what the run wrote on stderr (its end)
    std::string output;  // what it wrote on stdout (its end)
};

// The whole document; `suite` names the test suite.
std::string junit_xml(const std::string& suite, const std::vector<JUnitCase>& cases,
                      double wall_seconds, const std::string& timestamp);

// Text made safe for XML character data and attributes.
std::string xml_escape(const std::string& text);
